// Scan handling: the folder watcher's reports, targets, measurements, the job's OK sheet and
// status.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "app/app_qxcockpit.h"
#include "app/helpers.h"
#include "database/design_doc.h"
#include "database/job_database.h"
#include "import/measurement.h"
#include "import/provider_xrite.h"
#include "import/scan_conversion.h"
#include "job/job_status.h"
#include "job/measurement_placement.h"
#include "job/ok_sheet.h"
#include "page/page_protocol.h"
#include "report/report_source.h"
#include "runtime/platform_paths.h"
#include "text/helpers.h"

namespace qx {

namespace {
// A new ScanDebugLog file: two reports within one second get distinct names.
std::string NewScanDebugLogName(const std::string& logFolder) {
  std::string name = LogFileName(logFolder, "debug", ".json");
  for (int n = 2; std::filesystem::exists(name); ++n)
    name = LogFileName(logFolder, "debug-" + std::to_string(n), ".json");
  return name;
}

// A scan is given up only for a reason in the scan itself. These failures say nothing about it:
// the server is away or not answering, answered with an error of its own (5xx), or another
// writer got in between (409); the scan is kept and handled again.
bool ScanMustWait(const std::exception& e) {
  if (dynamic_cast<const ECouchError_ServerOff*>(&e) || dynamic_cast<const EScanWaits*>(&e) ||
      dynamic_cast<const ECouchError_Conflict*>(&e))
    return true;
  const auto* http = dynamic_cast<const EHttpError*>(&e);
  return http && http->Status() >= 500;
}

[[noreturn]] void RaiseWithPrefix(const char* prefix, const std::exception& e) {
  // An unreachable server stays recognisable: the scan is then handled again later.
  if (dynamic_cast<const ECouchError_ServerOff*>(&e))
    throw ECouchError_ServerOff(prefix + std::string(e.what()));
  if (ScanMustWait(e)) throw EScanWaits(prefix + std::string(e.what()));
  throw std::runtime_error(prefix + std::string(e.what()));
}

// One step of a measurement: a failure other than one the scan waits out is logged and raised
// again with `prefix`, which ends the measurement.
template <class Step>
void RunMeasurementStep(IBrowser& browser, const char* prefix, Step step) {
  try {
    step();
  } catch (const ECouchError_ServerOff&) {
    throw;
  } catch (const std::exception& e) {
    std::string text = prefix + std::string(e.what());
    browser.ConsoleLog(text);
    if (ScanMustWait(e)) throw EScanWaits(text);
    throw std::runtime_error(text);
  }
}

// A measurement's work: a failure the scan waits out is raised (as EScanWaits with the text
// "Error processing measurement: ..."); any other ends the measurement with that message box.
template <class Work>
void RunMeasurement(TApp& app, Work work) {
  try {
    work();
  } catch (const ECouchError_ServerOff&) {
    throw;
  } catch (const std::exception& e) {
    if (ScanMustWait(e)) throw EScanWaits(std::string("Error processing measurement: ") + e.what());
    app.ShowMessage(std::string("Error processing measurement: ") + e.what());
  }
}

// How often a job document is read again and the change applied anew when another writer saved
// it in between.
constexpr int kConflictRounds = 8;

// The pending entry's notes: the stamp "ScanReceived" went out with, the sheet number given to
// a scan without one.
constexpr const char* kAnnouncedNote = "ScanReceived";
constexpr const char* kNumberNote = "Number";
}  // namespace

void TAppQXCockpit::StartWatching() {
  FScanFetch->StartFolderWatch(FConfigDoc.folders, LogFolder());
  const std::string data = ProgramDataFolder();
  FBrowser->ConsoleLog("Watching ITX2 folder: " + data + "/X-Rite/IntelliTrax/LogFiles/");
  FBrowser->ConsoleLog("Watching ITX1 folder: " + data +
                       "/X-Rite/IntelliTrax/LogFiles/LOGGING_OFF-CURRENT_JOB/");
  FBrowser->ConsoleLog("Watching eXact folder: " + data + "/X-Rite/eXact InkKeyControl/LogFiles/");
  std::filesystem::create_directories(LogFolder());
  TAppHelpers::ClearLogs(LogFolder() + "/*", 15, false, 0);
}

void TAppQXCockpit::HandleScanFetchCallback(const JsonValue& newScan,
                                            std::shared_ptr<TPendingClaim> scan) {
  serialWork_.Run([this, newScan, scan = std::move(scan)] {
    // An older scan could not be stored meanwhile: this one waits for it.
    if (scan && scan->Superseded()) return;
    const TScanReport report = ReadScanReport(newScan);
    if (!JoinsRound(report)) SaveRound();
    scanMayBeStored_ = scan && scan->OfferedBefore();
    scanClaim_ = scan;
    const std::size_t roundBefore = round_.Size();
    const bool handled = HandleScanReport(report);
    scanMayBeStored_ = false;
    scanClaim_ = nullptr;
    const bool joined = round_.Size() > roundBefore;
    if (joined && scan) scan->Hold();
    if (handled && !joined && scanHandled_) scanHandled_();
    if (handled && scan && !joined) scan->Done();
    // The round goes on while the next scan is in hand already, within its bounds.
    if (!handled || !joined || !scan || !scan->OthersInHand() || round_.Size() >= kRoundScans ||
        round_.Age() >= kRoundTime)
      SaveRound();
    else
      roundEnd_->Start();
  });
}

bool TAppQXCockpit::HandleScanReport(const TScanReport& report) {
  return RunScanWork([&] { HandleScanReportOnce(report); });
}

bool TAppQXCockpit::RunScanWork(const std::function<void()>& work) {
  try {
    work();
    notices_->Set({kDatabaseNotice, ""});
    return true;
  } catch (const ECouchError_ServerOff& e) {
    FBrowser->ConsoleLog(
        std::string("The database cannot be reached; the scan is kept and handled again: ") +
        e.what());
    notices_->Set({kDatabaseNotice, dynamic_cast<const ECouchError_NoAnswer*>(&e)
                                        ? "The database server is not answering; scans wait "
                                          "in the pending folder."
                                        : "The database server cannot be reached; scans wait "
                                          "in the pending folder."});
    return false;
  } catch (const EScanWaits& e) {
    FBrowser->ConsoleLog(
        std::string("The database could not store the scan; it is kept and handled again: ") +
        e.what());
    notices_->Set({kDatabaseNotice, std::string("The database server fails to store scans; "
                                                "they wait in the pending folder: ") +
                                        e.what()});
    return false;
  }
}

bool TAppQXCockpit::JoinsRound(const TScanReport& report) const {
  return report.kind == TScanReport::TKind::Measurement && report.document.is_object() &&
         !report.namesError && !IsRenamedJob(report.measurement.JobName);
}

// In loop mode, a measurement of another job than the press's current one renames the job.
bool TAppQXCockpit::IsRenamedJob(const std::string& measurementJobName) const {
  const std::string pressJob = GetText(FPressDoc, "currentjob_name");
  return FIsLoopMode && !pressJob.empty() && pressJob != measurementJobName;
}

void TAppQXCockpit::SaveRound() {
  if (roundEnd_) roundEnd_->Stop();
  if (round_.Empty()) return;
  const TScanRound round = std::move(round_);
  round_ = TScanRound();
  // On a failure the round's claims end unfinished with `round`: every scan is offered again.
  const bool saved =
      RunScanWork([&] { RunMeasurement(*this, [&] { SaveRoundDocuments(round); }); });
  if (!saved) return;
  if (scanHandled_) scanHandled_();
  for (const TRoundScan& scan : round.Scans())
    if (scan.claim) scan.claim->Done();
}

void TAppQXCockpit::SaveRoundDocuments(const TScanRound& round) {
  // The documents in memory hold the round's changes; read anew after a conflict, they get them
  // again.
  bool reread = false;
  RunMeasurementStep(*FBrowser, "Error processing oksheet: ", [&] {
    UpdateJobDocument(FOKSheetDoc, kOKSheetId, [&] {
      if (reread) round.ApplyToOKSheet(FOKSheetDoc);
      reread = true;
      SaveOKSheet("ReceiveMeasurement");
    });
  });
  reread = false;
  RunMeasurementStep(*FBrowser, "Error processing status document: ", [&] {
    UpdateJobDocument(FStatusDoc, kStatusId, [&] {
      if (reread) round.ApplyToStatus(FStatusDoc, NowText());
      reread = true;
      SaveStatus();
    });
  });
  FBrowser->CommitState(page::kCommitLoadStatus, RecordToJson(FStatusDoc));
  CommitOKSheetIfChanged();  // the targets the page measures the new sheet against
  for (const auto& [side, measurement] : round.Latest()) {
    LoadMeasurements(measurement);
    RestartTimer(*Side(side == "Back" ? TSide::Back : TSide::Front).loopTimeout);
    JsonValue flash = JsonValue::object();
    flash["side"] = side;
    FBrowser->DispatchAction(page::kActionFlashNewData, flash);
    // The units with problems of that side, as its last measurement left the OK sheet.
    JsonValue okSheet = RecordToJson(FOKSheetDoc);
    okSheet["side"] = LowerAscii(NormalizeSide(side));
    NotifyProblemUnits(okSheet);
  }
  KeepTrendCurrent();
  for (const TRoundScan& scan : round.Scans())
    AnnounceMeasurement(scan);
}

void TAppQXCockpit::HandleScanReportOnce(const TScanReport& report) {
  using TKind = TScanReport::TKind;
  if (report.kind == TKind::None) return;
  try {
    std::filesystem::create_directories(LogFolder());
    WriteTextFile(NewScanDebugLogName(LogFolder()), PrintJson(report.document));
  } catch (const std::exception& e) {
    FBrowser->ConsoleLog(std::string("Error writing scan log: ") + e.what());
  }
  if (report.kind == TKind::Error) {
    if (!FApplicationWillClose) FBrowser->ConsoleLog("Error processing scan: " + report.error);
    return;
  }
  try {
    FScanDoc = report.measurement;
    // Within a round the documents in memory are the job's as stored, with the round's changes.
    if (round_.Empty()) ReadJobState();
    if (report.kind == TKind::Targets) {
      ProcessTargets(report.document);
      return;
    }
    if (report.kind == TKind::StartDetected) {
      if (FConfigDoc.enable_press_sync) qxLoopCommands_->Synchronize();
      FBrowser->Broadcast(page::kEventMeasurementStartDetected);
      return;
    }
  } catch (const ECouchError_ServerOff&) {
    throw;
  } catch (const std::exception& e) {
    if (ScanMustWait(e)) throw EScanWaits(std::string("Error processing scan: ") + e.what());
    // The report is lost for the job but its text stays in the log folder.
    FBrowser->ConsoleLog(std::string("Error processing scan: ") + e.what());
    return;
  }
  if (report.kind != TKind::Measurement) return;
  RunMeasurement(*this, [&] { ProcessMeasurement(); });
}

// "ScanReceived" once per stored scan: its stamp is noted with the pending entry before the
// command is written, so the scan handled again after a kill at any point announces itself
// under the same id, which is then found written already.
void TAppQXCockpit::AnnounceMeasurement(const TRoundScan& scan) {
  std::string stamp;
  try {
    if (auto noted = scan.claim ? scan.claim->Note(kAnnouncedNote) : std::nullopt) {
      stamp = *noted;
    } else {
      stamp = qxLoopCommands_->NewStamp();
      if (scan.claim) scan.claim->SetNote(kAnnouncedNote, stamp);
    }
  } catch (const std::system_error& e) {
    throw EScanWaits(std::string("Cannot note the announcement: ") + e.what());
  }
  qxLoopCommands_->ScanReceivedOnce(stamp, kScansDatabase, scan.measurementId, scan.side);
}

std::string TAppQXCockpit::NormalizeSide(const std::string& side) const {
  std::string result = LowerAscii(side);
  if (IsReversePerfecting()) result = result == "front" ? "back" : "front";
  if (result.empty()) result = "front";
  if (result[0] >= 'a' && result[0] <= 'z') result[0] = static_cast<char>(result[0] - 'a' + 'A');
  return result;
}

void TAppQXCockpit::ProcessTargets(const JsonValue& report) {
  const JsonValue* sheet = FindMember(report, "SheetInformation");
  const std::string scanSide = sheet ? LowerAscii(GetText(*sheet, "Scanside")) : std::string();
  const std::string side =
      NormalizeSide(scanSide == "bottom" || scanSide == "back" ? "back" : "front");
  const std::string lowerSide = LowerAscii(side);
  std::optional<JsonValue> missingSpots;
  if (FIsLoopMode) {
    const std::string jobName = sheet ? GetText(*sheet, "JobName") : std::string();
    if (jobName == FOKSheetDoc.name)
      missingSpots = job::MissingSpotsToKeep(FOKSheetDoc, report, lowerSide);
    else
      StartJobFromTargets(jobName);
  }
  try {
    const auto targets = RecordFromJson<TBaseTargetsXRite>(report);
    // The import merges the targets into the document; the record reads it back as it is.
    JsonValue okSheet = RecordToJson(FOKSheetDoc);
    TProviderXRite::ConvertToOKSheet(targets, okSheet, missingSpots ? &*missingSpots : nullptr,
                                     side, &FPressDoc);
    FOKSheetDoc = RecordFromJson<TOKSheetDoc>(okSheet);
    SaveOKSheet("ReceiveNewTargets");
    const auto okSheetNumber =
        job::OKSheetNumberAfterTargets(FOKSheetDoc.xrite_mode, targets.SheetInformation.SheetNumber,
                                       job::SideNumber(FStatusDoc, job::kSheetCounter, lowerSide));
    if (okSheetNumber) {
      job::SetSideNumber(FStatusDoc, job::kOKSheetNumber, lowerSide, *okSheetNumber);
      SaveStatus();
    }
    for (TSide s : kSides) {
      if (lowerSide != LowerAscii(SideName(s))) continue;
      SetLoopStatus(SideStatusCommit(SideName(s)), "");
      Side(s).pending = true;
    }
    CommitOKSheet();
  } catch (const std::exception& e) {
    RaiseWithPrefix("Error settings new targets after job clear: ", e);
  }
  qxLoopCommands_->TargetChanged(side);
  NotifyProblemUnits(RecordToJson(FOKSheetDoc));
}

void TAppQXCockpit::StartJobFromTargets(const std::string& jobName) {
  try {
    ResetJob(jobName);
  } catch (const std::exception& e) {
    RaiseWithPrefix("Error resetting job after job clear: ", e);
  }
  SetLoopStatus(page::kCommitSetStatusFront, "");
  SetLoopStatus(page::kCommitSetStatusBack, "");
  try {
    TJobStatusDoc status = job::NewJobStatusRecord(jobName);
    if (FCouch->IsDocumentAvailable(kScansDatabase, kStatusId))
      SetField(status, &TJobStatusDoc::rev, FCouch->GetDocumentRevision(kScansDatabase, kStatusId));
    SetField(status, &TJobStatusDoc::rev,
             FCouch->SaveDocumentRev(kScansDatabase, RecordToJson(status)));
    FStatusDoc = std::move(status);
  } catch (const std::exception& e) {
    RaiseWithPrefix("Error generating status doc after job clear: ", e);
  }
  FOKSheetDoc = job::NewOKSheetRecord(FStatusDoc.name);
}

namespace {
// The measurement's "Patches" as an array member, created empty when it is missing or null (as
// the rules have always read it).
void EnsurePatchesMember(TMeasurementDoc& measurement) {
  const JsonValue* patches = KeptMember(measurement, "Patches");
  if (!patches || patches->is_null()) SetKeptMember(measurement, "Patches", JsonValue::array());
}
}  // namespace

void TAppQXCockpit::ProcessMeasurement() {
  try {
    WriteTextFile(LogFolder() + "/last_scan.json", PrintJson(RecordToJson(FScanDoc)));
  } catch (const std::exception&) {
    std::error_code ignored;
    std::filesystem::remove(LogFolder() + "/last_scan.json", ignored);
  }
  const std::string side = NormalizeSide(FScanDoc.Side);
  if ((side == "Front" && FConfigDoc.reverse_front) ||
      (side == "Back" && FConfigDoc.reverse_back)) {
    EnsurePatchesMember(FScanDoc);
    FScanDoc.Patches = job::ReverseKeyOrder(FScanDoc.Patches);
  }
  // The page shows "Pending" while the rest runs; the bridges deliver messages in order, so no
  // nested loop is run here (it would let other work run inside this measurement).
  SetLoopStatus(SideStatusCommit(FScanDoc.Side), "Pending");

  if (IsRenamedJob(FScanDoc.JobName)) {
    FBrowser->ConsoleLog("Processing renamed job: " + FScanDoc.JobName +
                         " existing name: " + GetText(FPressDoc, "currentjob_name"));
    RunMeasurementStep(*FBrowser,
                       "Error processing renamed job: ", [&] { UpdateRenamedJob(FScanDoc); });
  }
  StoreMeasurement();
  EnsurePatchesMember(FScanDoc);
  FBrowser->ConsoleLog("Measurement saved, total patches " +
                       std::to_string(FScanDoc.Patches.size()));

  // The OK sheet's per-key targets and the status change in memory; they are saved with the
  // storing round, and the press told of the scan after that.
  const std::string lowerSide = LowerAscii(side);
  TRoundScan stored{
      scanClaim_,
      MeasurementId(FScanDoc.Number),
      side,
      {lowerSide, LowerAscii(FScanDoc.Mode), FScanDoc.Number, FScanDoc.JobName, FScanDoc.Timestamp},
      false,
      JsonValue()};
  JsonValue measurement = RecordToJson(FScanDoc);
  stored.keywise = job::FillTargets(FOKSheetDoc, MemberArray(measurement, "Patches"),
                                    GetInteger(FPressDoc, "keys"), lowerSide);
  stored.densityTargets = job::SideTargets(FOKSheetDoc, lowerSide);
  FBrowser->ConsoleLog("Finished updating oksheet with targets");
  job::ApplyStoredScan(FStatusDoc, stored.stored, stored.keywise, NowText());
  FScanDoc = TMeasurementDoc();
  round_.Add(std::move(stored), std::move(measurement));
}

// The job's OK sheet and status as stored; a job database without an OK sheet is started anew.
void TAppQXCockpit::ReadJobState() {
  auto [okSheet, status] = ReadJobDocuments();
  if (okSheet) {
    FOKSheetDoc = RecordFromJson<TOKSheetDoc>(*okSheet);
  } else {
    ResetJob();
    FOKSheetDoc = RecordFromJson<TOKSheetDoc>(JsonValue::object());
    SetField(FOKSheetDoc, &TOKSheetDoc::id, std::string(kOKSheetId));
    status.reset();  // the job's database is new
  }
  if (status) {
    FStatusDoc = RecordFromJson<TJobStatusDoc>(*status);
  } else {
    JsonValue empty = EmptyStatusJson();
    RemoveMember(empty, "_rev");
    FStatusDoc = RecordFromJson<TJobStatusDoc>(empty);
    try {
      SetField(FStatusDoc, &TJobStatusDoc::rev,
               FCouch->SaveDocumentRev(kScansDatabase, RecordToJson(FStatusDoc)));
    } catch (const ECouchError_Conflict&) {
      // another writer made it
      FStatusDoc = RecordFromJson<TJobStatusDoc>(FCouch->GetDocument(kScansDatabase, kStatusId));
    }
  }
}

// The OK sheet and the status as stored, read in one request; a missing one (or a missing
// database) is empty.
std::pair<std::optional<JsonValue>, std::optional<JsonValue>> TAppQXCockpit::ReadJobDocuments() {
  JsonValue keys = JsonValue::object();
  keys["keys"] = JsonValue::array({kOKSheetId, kStatusId});
  JsonValue rows = JsonValue::array();
  try {
    rows = FCouch->PostAllDocs(kScansDatabase, keys, {{"include_docs", "true"}});
  } catch (const ECouchError_NotFound&) {
    return {};
  }
  std::optional<JsonValue> found[2];
  for (const JsonValue& row : rows) {
    const JsonValue* doc = FindMember(row, "doc");
    if (!doc || !doc->is_object()) continue;  // missing or deleted
    const std::string key = GetText(row, "key");
    if (key == kOKSheetId) found[0] = *doc;
    if (key == kStatusId) found[1] = *doc;
  }
  return {std::move(found[0]), std::move(found[1])};
}

void TAppQXCockpit::StoreMeasurement() {
  // A scan without a sheet number gets the next one; the number is noted with its pending entry,
  // so that the scan handled again after a kill is the same measurement, not the next.
  const bool numbered = FScanDoc.Number != 0;
  std::optional<std::string> noted;
  if (!numbered && scanClaim_) noted = scanClaim_->Note(kNumberNote);
  if (noted) {
    SetField(FScanDoc, &TBaseMeasurement::Number, static_cast<int>(std::stoll(*noted)));
    SetField(FScanDoc, &TBaseMeasurement::_id, MeasurementId(FScanDoc.Number));
  }
  job::AssignMeasurementId(FScanDoc, FStatusDoc.most_recent_sheet);
  if (!numbered && !noted && scanClaim_) {
    try {
      scanClaim_->SetNote(kNumberNote, std::to_string(FScanDoc.Number));
    } catch (const std::system_error& e) {
      throw EScanWaits(std::string("Cannot note the sheet number: ") + e.what());
    }
  }
  const std::string id = FScanDoc._id;
  RemoveField(FScanDoc, &TBaseMeasurement::_rev);
  // Most scans are sheets not stored yet: saved at once. A conflict says the number is taken.
  bool taken = false;
  RunMeasurementStep(*FBrowser, "Error saving measurement: ", [&] {
    try {
      SaveMeasurementDocument();
    } catch (const ECouchError_Conflict&) {
      taken = true;
    }
  });
  if (!taken) return;
  // A scan offered again after an interruption may find itself already stored: it is not stored
  // a second time.
  bool stored = false;
  {
    FBrowser->ConsoleLog("Measurement number already exists, get revision");
    JsonValue existing;
    try {
      existing = FCouch->GetDocument(kScansDatabase, id);
    } catch (const ECouchError_NotFound&) {
      throw EScanWaits("Error saving measurement: a conflict on " + id + ", which is not there");
    }
    if (GetText(existing, "Side") != FScanDoc.Side) {
      job::MoveToOtherSideNumber(FScanDoc);
      const std::string otherId = FScanDoc._id;
      if (FCouch->IsDocumentAvailable(kScansDatabase, otherId)) {
        JsonValue previous = FCouch->GetDocument(kScansDatabase, otherId);
        stored = scanMayBeStored_ && SameDocument(previous, RecordToJson(FScanDoc));
        SetField(FScanDoc, &TBaseMeasurement::_rev, GetText(previous, "_rev"));
      }
    } else {
      stored = scanMayBeStored_ && SameDocument(existing, RecordToJson(FScanDoc));
      SetField(FScanDoc, &TBaseMeasurement::_rev, GetText(existing, "_rev"));
    }
  }
  if (stored) return;
  RunMeasurementStep(*FBrowser, "Error saving measurement: ", [&] { SaveMeasurementDocument(); });
}

void TAppQXCockpit::SaveMeasurementDocument() {
  JsonValue answer = FCouch->SaveDocument(kScansDatabase, RecordToJson(FScanDoc));
  if (HasMember(answer, "rev")) SetField(FScanDoc, &TBaseMeasurement::_rev, GetText(answer, "rev"));
}

void TAppQXCockpit::UpdateRenamedJob(const TMeasurementDoc& measurement) {
  // The job under its old name ends here for the archive; the renamed one begins below.
  EndArchivedJob();
  SetField(FStatusDoc, &TJobStatusDoc::name, measurement.JobName);
  SetField(FStatusDoc, &TJobStatusDoc::created, measurement.Timestamp);
  SaveStatus();
  const TQuery measurements{
      {"startkey", PrintJson(JsonValue(kMeasurementIdPrefix))},
      {"endkey", PrintJson(JsonValue(std::string(kMeasurementIdPrefix) + "\xEF\xBF\xBF"))}};
  JsonValue rows = FCouch->GetAllDocs(kScansDatabase, measurements);
  JsonValue deletions = JsonValue::array();
  if (rows.is_array()) {
    for (const JsonValue& row : rows) {
      JsonValue deletion = JsonValue::object();
      deletion["_id"] = GetText(row, "id");
      const JsonValue* value = FindMember(row, "value");
      deletion["_rev"] = value ? GetText(*value, "rev") : std::string();
      deletion["_deleted"] = true;
      deletions.push_back(std::move(deletion));
    }
  }
  FCouch->SaveBulk(kScansDatabase, deletions);
  if (FIsLoopMode) {
    FPressDoc["currentjob_name"] = measurement.JobName;
    FBrowser->CommitState(page::kCommitLoadPress, FPressDoc);
  }
  job::ClearForRenamedJob(FOKSheetDoc, measurement.Side);
  SaveOKSheet("UpdateRenamedJobFromThirdParty");
  BeginArchivedJob(measurement.JobName);
}

void TAppQXCockpit::ResetJob(const std::string& jobName) {
  // Nothing of the old job goes before its archive holds it (or a file does).
  EndArchivedJob();
  try {
    FCouch->DeleteDatabase(kScansDatabase);
  } catch (const std::exception&) {
    // a missing database is what a reset wants anyway
  }
  FCouch->CreateDatabase(kScansDatabase);
  LimitJobRevisions(*FCouch);
  InstallDesignDoc(*FCouch, kScansDatabase, JobDesignDoc());
  InstallReportViews(*FCouch, kScansDatabase);
  BeginArchivedJob(jobName);
  if (FSheetCounter) FSheetCounter->ResetCounter();
  FBrowser->CommitState(page::kCommitLoadReport, JsonValue::object());
}

void TAppQXCockpit::SaveOKSheet(const std::string& savedBy) {
  SetField(FOKSheetDoc, &TOKSheetDoc::saved_by, savedBy);
  SetField(FOKSheetDoc, &TOKSheetDoc::timestamp, NowText());
  SetField(FOKSheetDoc, &TOKSheetDoc::id, std::string(kOKSheetId));
  SetField(FOKSheetDoc, &TOKSheetDoc::rev,
           FCouch->SaveDocumentRev(kScansDatabase, RecordToJson(FOKSheetDoc)));
}

namespace {
// A job document's record as read, and without its revision.
void ReadInto(TJobStatusDoc& doc, const JsonValue& json) {
  doc = RecordFromJson<TJobStatusDoc>(json);
}
void ReadInto(TOKSheetDoc& doc, const JsonValue& json) {
  doc = RecordFromJson<TOKSheetDoc>(json);
}
void WithoutRevision(TJobStatusDoc& doc) {
  RemoveField(doc, &TJobStatusDoc::rev);
}
void WithoutRevision(TOKSheetDoc& doc) {
  RemoveField(doc, &TOKSheetDoc::rev);
}
}  // namespace

// `changeAndSave` changes `doc` and saves it. When another writer saved the document since it
// was read (409), the current revision is read and the change applied to it again.
template <class Doc>
void TAppQXCockpit::UpdateJobDocument(Doc& doc, const char* id,
                                      const std::function<void()>& changeAndSave) {
  const Doc before = doc;
  for (int round = 1;; ++round) {
    try {
      changeAndSave();
      return;
    } catch (const ECouchError_Conflict&) {
      if (round == kConflictRounds) throw;
      FBrowser->ConsoleLog(std::string("Another writer changed \"") + id +
                           "\" meanwhile; the change is applied to its current revision");
      try {
        ReadInto(doc, FCouch->GetDocument(kScansDatabase, id));
      } catch (const ECouchError_NotFound&) {
        doc = before;  // removed meanwhile: created anew
        WithoutRevision(doc);
      }
    }
  }
}

void TAppQXCockpit::SaveStatus() {
  SetField(FStatusDoc, &TJobStatusDoc::rev,
           FCouch->SaveDocumentRev(kScansDatabase, RecordToJson(FStatusDoc)));
}

void TAppQXCockpit::NotifyProblemUnits(const JsonValue& okSheet) {
  JsonValue units = NewScanConversion()->CheckMeasurementProblems(FPressDoc, okSheet);
  JsonValue payload = JsonValue::object();
  payload["side"] = GetText(okSheet, "side");
  const std::size_t count = units.is_array() ? units.size() : 0;
  payload["units"] = (FIsLoopMode ? count > 1 : count > 0) ? units : JsonValue::array();
  FBrowser->DispatchAction(page::kActionNotifyProblemUnits, payload);
}

}  // namespace qx
