// Scan handling: the folder watcher's reports, targets, measurements, the job's OK sheet and
// status.
#include <filesystem>
#include <stdexcept>

#include "app/app_internal.h"
#include "app/app_qxcockpit.h"
#include "app/helpers.h"
#include "database/design_doc.h"
#include "import/measurement.h"
#include "import/provider_xrite.h"
#include "import/scan_conversion.h"
#include "tasks/platform_paths.h"
#include "text/helpers.h"

namespace qx {

using app_detail::Lower;

namespace {
// A new ScanDebugLog file: two reports within one second get distinct names.
std::string NewScanDebugLogName(const std::string& logFolder) {
  std::string name = LogFileName(logFolder, "debug", ".json");
  for (int n = 2; std::filesystem::exists(name); ++n)
    name = LogFileName(logFolder, "debug-" + std::to_string(n), ".json");
  return name;
}

[[noreturn]] void RaiseWithPrefix(const char* prefix, const std::exception& e) {
  // An unreachable server stays recognisable: the scan is then handled again later.
  if (dynamic_cast<const ECouchError_ServerOff*>(&e))
    throw ECouchError_ServerOff(prefix + std::string(e.what()));
  throw std::runtime_error(prefix + std::string(e.what()));
}

// The same document apart from its revision, whatever the order of the members.
bool SameDocument(const JsonValue& stored, const JsonValue& candidate) {
  auto canonical = [](const JsonValue& doc) {
    JsonValue copy = doc;
    RemoveMember(copy, "_rev");
    return nlohmann::json::parse(PrintJson(copy));
  };
  return canonical(stored) == canonical(candidate);
}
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
  RunSerialised([this, newScan, scan] {
    scanMayBeStored_ = scan && scan->OfferedBefore();
    const bool handled = HandleScanReport(newScan);
    scanMayBeStored_ = false;
    if (handled && scan) scan->Done();
  });
}

bool TAppQXCockpit::HandleScanReport(const JsonValue& newScan) {
  try {
    HandleScanReportOnce(newScan);
    return true;
  } catch (const ECouchError_ServerOff& e) {
    FBrowser->ConsoleLog(
        std::string("The database cannot be reached; the scan is kept and handled again: ") +
        e.what());
    return false;
  }
}

void TAppQXCockpit::HandleScanReportOnce(const JsonValue& newScan) {
  if (newScan.is_null() || (newScan.is_object() && newScan.empty())) return;
  try {
    std::filesystem::create_directories(LogFolder());
    WriteTextFile(NewScanDebugLogName(LogFolder()), PrintJson(newScan));
  } catch (const std::exception& e) {
    FBrowser->ConsoleLog(std::string("Error writing scan log: ") + e.what());
  }
  std::string error = GetText(newScan, "error");
  if (!error.empty()) {
    if (!FApplicationWillClose) FBrowser->ConsoleLog("Error processing scan: " + error);
    return;
  }
  try {
    FScanDoc = newScan;
    try {
      FOKSheetDoc = FCouch->GetDocument(kScansDatabase, kOKSheetId);
    } catch (const ECouchError_NotFound&) {
      ResetJob();
      FOKSheetDoc = JsonValue::object();
      FOKSheetDoc["_id"] = kOKSheetId;
    }
    try {
      FStatusDoc = FCouch->GetDocument(kScansDatabase, kStatusId);
    } catch (const std::exception&) {
      FStatusDoc = EmptyStatusJson();
      RemoveMember(FStatusDoc, "_rev");
      FStatusDoc["_rev"] = FCouch->SaveDocumentRev(kScansDatabase, FStatusDoc);
    }
    if (GetBool(newScan, "Targets")) {
      ProcessTargets(newScan);
      return;
    }
    if (GetText(newScan, "_id") == "scan-detected") {
      if (FConfigDoc.enable_press_sync) qxLoopCommands->Synchronize();
      FBrowser->Broadcast("MeasurementStartDetected");
      return;
    }
  } catch (const ECouchError_ServerOff&) {
    throw;
  } catch (const std::exception& e) {
    // The report is lost for the job but its text stays in the log folder.
    FBrowser->ConsoleLog(std::string("Error processing scan: ") + e.what());
    return;
  }
  if (GetText(newScan, "type") != "measurement") return;
  try {
    ProcessMeasurement();
    NotifyProblemUnits(FOKSheetDoc);
    qxLoopCommands->ScanReceived(kScansDatabase, MeasurementId(GetInteger(FScanDoc, "Number")),
                                 NormalizeSide(GetText(newScan, "Side")), JsonValue::object(),
                                 false, 0);
  } catch (const ECouchError_ServerOff&) {
    throw;
  } catch (const std::exception& e) {
    ShowMessage(std::string("Error processing measurement: ") + e.what());
  }
}

std::string TAppQXCockpit::NormalizeSide(const std::string& side) const {
  std::string result = Lower(side);
  if (IsReversePerfecting()) result = result == "front" ? "back" : "front";
  if (result.empty()) result = "front";
  if (result[0] >= 'a' && result[0] <= 'z') result[0] = static_cast<char>(result[0] - 'a' + 'A');
  return result;
}

std::string TAppQXCockpit::TargetsSide(const JsonValue& report) {
  const JsonValue* sheet = FindMember(report, "SheetInformation");
  std::string side = sheet ? Lower(GetText(*sheet, "Scanside")) : std::string();
  return side == "bottom" || side == "back" ? "back" : "front";
}

void TAppQXCockpit::ProcessTargets(const JsonValue& report) {
  const std::string side = NormalizeSide(TargetsSide(report));
  const std::string lowerSide = Lower(side);
  JsonValue existingMissingSpots;
  bool haveMissingSpots = false;
  if (FIsLoopMode) {
    const JsonValue* sheet = FindMember(report, "SheetInformation");
    std::string jobName = sheet ? GetText(*sheet, "JobName") : std::string();
    if (jobName == GetText(FOKSheetDoc, "name")) {
      const JsonValue* names = FindMember(FOKSheetDoc, "density_names");
      const JsonValue* sideInks = names ? FindMember(*names, lowerSide) : nullptr;
      const JsonValue* inks = FindMember(report, "Inks");
      if (sideInks && sideInks->is_object() && !sideInks->empty() && inks && inks->is_array()) {
        for (const JsonValue& ink : *inks) {
          if (!HasMember(*sideInks, GetText(ink, "InkName"))) {
            const JsonValue* missing = FindMember(FOKSheetDoc, "missing_spots");
            existingMissingSpots = missing ? *missing : JsonValue::array();
            haveMissingSpots = true;
            break;
          }
        }
      }
    } else {
      try {
        ResetJob();
      } catch (const std::exception& e) {
        RaiseWithPrefix("Error resetting job after job clear: ", e);
      }
      FBrowser->CommitState("cockpit/SetStatusFront", "");
      FBrowser->CommitState("cockpit/SetStatusBack", "");
      try {
        JsonValue status = EmptyStatusJson();
        status["name"] = jobName;
        for (const char* member :
             {"most_recent_sheet", "sheet_counter_front", "ok_sheet_number_front",
              "sheet_counter_back", "ok_sheet_number_back"})
          status[member] = 0;
        RemoveMember(status, "_rev");
        if (FCouch->IsDocumentAvailable(kScansDatabase, kStatusId))
          status["_rev"] = FCouch->GetDocumentRevision(kScansDatabase, kStatusId);
        status["_rev"] = FCouch->SaveDocumentRev(kScansDatabase, status);
        FStatusDoc = std::move(status);
      } catch (const std::exception& e) {
        RaiseWithPrefix("Error generating status doc after job clear: ", e);
      }
      FOKSheetDoc = JsonValue::object();
      FOKSheetDoc["_id"] = kOKSheetId;
      FOKSheetDoc["name"] = GetText(FStatusDoc, "name");
      JsonValue& names = MemberObject(FOKSheetDoc, "density_names");
      names["front"] = JsonValue::object();
      names["back"] = JsonValue::object();
    }
  }
  try {
    const auto targets = RecordFromJson<TBaseTargetsXRite>(report);
    TProviderXRite::ConvertToOKSheet(
        targets, FOKSheetDoc, haveMissingSpots ? &existingMissingSpots : nullptr, side, &FPressDoc);
    SaveOKSheet("ReceiveNewTargets");
    const std::string mode = GetText(FOKSheetDoc, "xrite_mode");
    const std::string okMember = "ok_sheet_number_" + lowerSide;
    if (mode == "Target") {
      std::int64_t n = GetInteger(FStatusDoc, "sheet_counter_" + lowerSide);
      const std::string sheetNumber = targets.SheetInformation.SheetNumber;
      if (sheetNumber != "--") {
        try {
          std::size_t used = 0;
          std::int64_t parsed = std::stoll(sheetNumber, &used);
          if (used == sheetNumber.size()) n = parsed;
        } catch (const std::exception&) {
          // not an integer: the side's current sheet stays
        }
      }
      FStatusDoc[okMember] = n;
      SaveStatus();
    }
    if (mode == "Retarget3") {
      FStatusDoc[okMember] = 0;
      SaveStatus();
    }
    if (lowerSide == "front") {
      FBrowser->CommitState("cockpit/SetStatusFront", "");
      FPendingFront = true;
    }
    if (lowerSide == "back") {
      FBrowser->CommitState("cockpit/SetStatusBack", "");
      FPendingBack = true;
    }
    FBrowser->CommitState("cockpit/LoadOKSheet", FOKSheetDoc);
  } catch (const std::exception& e) {
    RaiseWithPrefix("Error settings new targets after job clear: ", e);
  }
  qxLoopCommands->TargetChanged(side);
  NotifyProblemUnits(FOKSheetDoc);
}

void TAppQXCockpit::ProcessMeasurement() {
  try {
    WriteTextFile(LogFolder() + "/last_scan.json", PrintJson(FScanDoc));
  } catch (const std::exception&) {
    std::error_code ignored;
    std::filesystem::remove(LogFolder() + "/last_scan.json", ignored);
  }
  const std::string side = NormalizeSide(GetText(FScanDoc, "Side"));
  if ((side == "Front" && FConfigDoc.reverse_front) || (side == "Back" && FConfigDoc.reverse_back))
    FScanDoc["Patches"] = ReverseKeyOrder(MemberArray(FScanDoc, "Patches"));
  // The page shows "Pending" while the rest runs; the bridges deliver messages in order, so no
  // nested loop is run here (it would let other work run inside this measurement).
  FBrowser->CommitState("cockpit/SetStatus" + GetText(FScanDoc, "Side"), "Pending");

  const std::string jobName = GetText(FScanDoc, "JobName");
  const std::string pressJob = GetText(FPressDoc, "currentjob_name");
  if (FIsLoopMode && !pressJob.empty() && pressJob != jobName) {
    FBrowser->ConsoleLog("Processing renamed job: " + jobName + " existing name: " + pressJob);
    try {
      UpdateRenamedJob(FScanDoc);
    } catch (const ECouchError_ServerOff&) {
      throw;
    } catch (const std::exception& e) {
      std::string text = std::string("Error processing renamed job: ") + e.what();
      FBrowser->ConsoleLog(text);
      throw std::runtime_error(text);
    }
  }

  // A document without id is filed under its number like every other.
  if (GetText(FScanDoc, "_id").empty())
    FScanDoc["_id"] = MeasurementId(GetInteger(FScanDoc, "Number"));
  if (GetText(FScanDoc, "_id") == MeasurementId(0)) {
    std::int64_t n = GetInteger(FStatusDoc, "most_recent_sheet") + 1;
    FScanDoc["_id"] = MeasurementId(n);
    FScanDoc["Number"] = n;
  }
  std::string id = GetText(FScanDoc, "_id");
  RemoveMember(FScanDoc, "_rev");
  // A scan offered again after an interruption may find itself already stored: it is not stored
  // a second time.
  bool stored = false;
  if (FCouch->IsDocumentAvailable(kScansDatabase, id)) {
    FBrowser->ConsoleLog("Measurement number already exists, get revision");
    JsonValue existing = FCouch->GetDocument(kScansDatabase, id);
    if (GetText(existing, "Side") != GetText(FScanDoc, "Side")) {
      std::int64_t number = GetInteger(FScanDoc, "Number");
      FScanDoc["_id"] = MeasurementId(number + 10000);
      FScanDoc["RealNumber"] = number;
      FScanDoc["Number"] = number + 10000;
      if (FCouch->IsDocumentAvailable(kScansDatabase, MeasurementId(number + 10000))) {
        JsonValue previous = FCouch->GetDocument(kScansDatabase, MeasurementId(number + 10000));
        stored = scanMayBeStored_ && SameDocument(previous, FScanDoc);
        FScanDoc["_rev"] = GetText(previous, "_rev");
      }
    } else {
      stored = scanMayBeStored_ && SameDocument(existing, FScanDoc);
      FScanDoc["_rev"] = GetText(existing, "_rev");
    }
  }
  try {
    if (!stored) {
      JsonValue answer = FCouch->SaveDocument(kScansDatabase, FScanDoc);
      if (HasMember(answer, "rev")) FScanDoc["_rev"] = GetText(answer, "rev");
    }
  } catch (const ECouchError_ServerOff&) {
    throw;
  } catch (const std::exception& e) {
    std::string text = std::string("Error saving measurement: ") + e.what();
    FBrowser->ConsoleLog(text);
    throw std::runtime_error(text);
  }
  FBrowser->ConsoleLog("Measurement saved, total patches " +
                       std::to_string(MemberArray(FScanDoc, "Patches").size()));

  bool keywise = false;
  try {
    const std::int64_t keys = GetInteger(FPressDoc, "keys");
    JsonValue& densityNames = MemberObject(FOKSheetDoc, "density_names");
    const std::string lowerSide = Lower(side);
    densityNames[lowerSide] = JsonValue::object();
    JsonValue& sideInks = densityNames[lowerSide];
    JsonValue unitTargets = JsonValue::object();
    for (const JsonValue& patch : MemberArray(FScanDoc, "Patches")) {
      const std::string type = GetText(patch, "PatchType");
      const std::string ink = GetText(patch, "InkName");
      const std::int64_t key = GetInteger(patch, "Key");
      if ((type != "Solid" && type != "Spot") || key <= 0 || ink == "N/A" ||
          !GetBool(patch, "IsValid") || GetInteger(patch, "UnitNumber") <= 0)
        continue;
      if (!HasMember(sideInks, ink) && keys > 0) {
        JsonValue zeros = JsonValue::array();
        for (std::int64_t i = 0; i < keys; ++i)
          zeros.push_back(0);
        sideInks[ink] = std::move(zeros);
      }
      // A patch beyond the press's keys (or of an ink without an array) has nowhere to go.
      JsonValue* targets = FindMember(sideInks, ink);
      const double target = GetNumber(patch, "TargetDensity");
      if (targets && targets->is_array() && key <= static_cast<std::int64_t>(targets->size()))
        (*targets)[static_cast<std::size_t>(key - 1)] = target;
      if (target > 0) {
        const std::string unit = std::to_string(GetInteger(patch, "UnitNumber"));
        const JsonValue* held = FindMember(unitTargets, unit);
        if (held && AsNumber(*held) != target) keywise = true;
        unitTargets[unit] = target;
      }
    }
    FOKSheetDoc["side"] = lowerSide;
    SaveOKSheet("ReceiveMeasurement");
  } catch (const ECouchError_ServerOff&) {
    throw;
  } catch (const std::exception& e) {
    std::string text = std::string("Error processing oksheet: ") + e.what();
    FBrowser->ConsoleLog(text);
    throw std::runtime_error(text);
  }
  FBrowser->ConsoleLog("Finished updating oksheet with targets");
  try {
    UpdateStatusDoc(FScanDoc, keywise);
    SaveStatus();
  } catch (const ECouchError_ServerOff&) {
    throw;
  } catch (const std::exception& e) {
    std::string text = std::string("Error processing status document: ") + e.what();
    FBrowser->ConsoleLog(text);
    throw std::runtime_error(text);
  }
  FBrowser->CommitState("cockpit/LoadStatus", FStatusDoc);
  LoadMeasurements(FScanDoc);
  RestartTimer(GetText(FScanDoc, "Side") == "Back" ? *FTimeoutLoopProcessingBack
                                                   : *FTimeoutLoopProcessingFront);
  JsonValue flash = JsonValue::object();
  flash["side"] = GetText(FScanDoc, "Side");
  FBrowser->DispatchAction("cockpit/FlashNewData", flash);
  KeepTrendCurrent();
}

void TAppQXCockpit::UpdateStatusDoc(const JsonValue& measurement, bool keywise) {
  FStatusDoc["_id"] = kStatusId;
  const std::string mode = Lower(GetText(measurement, "Mode"));
  const std::string s = Lower(NormalizeSide(GetText(measurement, "Side")));
  const std::string okMember = "ok_sheet_number_" + s;
  const std::string prodMember = "production_number_" + s;
  const bool okSet = GetInteger(FStatusDoc, okMember) > 0;
  const bool prodSet = GetInteger(FStatusDoc, prodMember) > 0;
  const std::int64_t number = GetInteger(measurement, "Number");
  FStatusDoc["name"] = GetText(measurement, "JobName");
  FStatusDoc["most_recent_sheet"] = number;
  FStatusDoc["last_measurement_time"] = GetText(measurement, "Timestamp");
  FStatusDoc["sheet_counter_" + s] = number;
  if (!okSet && keywise) FStatusDoc[okMember] = number;
  if (okSet && !keywise) FStatusDoc[okMember] = 0;
  if (!prodSet && mode == "production" && !okSet) FStatusDoc[prodMember] = number;
  if (prodSet && mode == "makeready" && !okSet) FStatusDoc[prodMember] = 0;
  FStatusDoc["timestamp"] = NowText();
}

void TAppQXCockpit::UpdateRenamedJob(const JsonValue& measurement) {
  FStatusDoc["name"] = GetText(measurement, "JobName");
  FStatusDoc["created"] = GetText(measurement, "Timestamp");
  SaveStatus();
  FCouch->StartQuery();
  FCouch->AddQueryParam("startkey", PrintJson(JsonValue(kMeasurementIdPrefix)));
  FCouch->AddQueryParam("endkey",
                        PrintJson(JsonValue(std::string(kMeasurementIdPrefix) + "\xEF\xBF\xBF")));
  JsonValue rows = FCouch->GetAllDocs(kScansDatabase);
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
    FPressDoc["currentjob_name"] = GetText(measurement, "JobName");
    FBrowser->CommitState("cockpit/LoadPress", FPressDoc);
  }
  FOKSheetDoc["density"] = JsonValue::object();
  JsonValue names = JsonValue::object();
  names["front"] = JsonValue::object();
  names["back"] = JsonValue::object();
  FOKSheetDoc["density_names"] = std::move(names);
  FOKSheetDoc["missing_spots"] = JsonValue::array();
  FOKSheetDoc["side"] = GetText(measurement, "Side");
  SaveOKSheet("UpdateRenamedJobFromThirdParty");
}

void TAppQXCockpit::ResetJob() {
  try {
    FCouch->DeleteDatabase(kScansDatabase);
  } catch (const std::exception&) {
    // a missing database is what a reset wants anyway
  }
  FCouch->CreateDatabase(kScansDatabase);
  InstallDesignDoc(*FCouch, kScansDatabase, JobDesignDoc());
  if (FSheetCounter) FSheetCounter->ResetCounter();
  FBrowser->CommitState("cockpit/LoadReport", JsonValue::object());
}

JsonValue TAppQXCockpit::ReverseKeyOrder(const JsonValue& patches) {
  JsonValue reversed = JsonValue::array();
  if (!patches.is_array()) return reversed;
  const std::size_t count = patches.size();
  for (std::size_t i = 0; i < count; ++i) {
    JsonValue patch = patches[count - 1 - i];
    const JsonValue& original = patches[i];
    if (const JsonValue* number = FindMember(original, "Number")) patch["Number"] = *number;
    if (const JsonValue* key = FindMember(original, "Key")) patch["Key"] = *key;
    reversed.push_back(std::move(patch));
  }
  return reversed;
}

void TAppQXCockpit::SaveOKSheet(const std::string& savedBy) {
  FOKSheetDoc["saved_by"] = savedBy;
  FOKSheetDoc["timestamp"] = NowText();
  FOKSheetDoc["_id"] = kOKSheetId;
  FOKSheetDoc["_rev"] = FCouch->SaveDocumentRev(kScansDatabase, FOKSheetDoc);
}

void TAppQXCockpit::SaveStatus() {
  FStatusDoc["_rev"] = FCouch->SaveDocumentRev(kScansDatabase, FStatusDoc);
}

void TAppQXCockpit::NotifyProblemUnits(const JsonValue& okSheet) {
  JsonValue units = NewScanConversion()->CheckMeasurementProblems(FPressDoc, okSheet);
  JsonValue payload = JsonValue::object();
  payload["side"] = GetText(okSheet, "side");
  const std::size_t count = units.is_array() ? units.size() : 0;
  payload["units"] = (FIsLoopMode ? count > 1 : count > 0) ? units : JsonValue::array();
  FBrowser->DispatchAction("cockpit/NotifyProblemUnits", payload);
}

}  // namespace qx
