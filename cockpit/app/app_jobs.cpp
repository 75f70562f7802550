// Every job kept: the job archive at start, a job's end and start around the resets, retention,
// and the jobs view's calls (the archived jobs, "Use as targets").
#include <unistd.h>

#include <set>

#include "app/app_qxcockpit.h"
#include "archive/archive_names.h"
#include "archive/archived_job_views.h"
#include "archive/jobs_index.h"
#include "archive/retention.h"
#include "job/targets_transfer.h"
#include "page/page_protocol.h"
#include "text/helpers.h"

namespace qx {

namespace {
constexpr const char* kArchiveNotice = "archive";

std::string HostName() {
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) return {};
  return host;
}

JsonValue RemovedJson(const std::vector<TRemovedJob>& removed) {
  JsonValue list = JsonValue::array();
  for (const TRemovedJob& job : removed) {
    JsonValue one = JsonValue::object();
    one["id"] = job.id;
    one["name"] = job.name;
    one["at"] = job.at;
    one["reason"] = job.reason;
    list.push_back(std::move(one));
  }
  return list;
}

JsonValue NameList(const std::vector<job::TTakenInk>& taken) {
  JsonValue list = JsonValue::array();
  for (const auto& ink : taken) {
    JsonValue one = JsonValue::object();
    one["side"] = ink.side;
    one["ink"] = ink.ink;
    one["from"] = ink.from;
    list.push_back(std::move(one));
  }
  return list;
}

JsonValue NameList(const std::vector<job::TMissedInk>& missed) {
  JsonValue list = JsonValue::array();
  for (const auto& ink : missed) {
    JsonValue one = JsonValue::object();
    one["side"] = ink.side;
    one["ink"] = ink.ink;
    list.push_back(std::move(one));
  }
  return list;
}
}  // namespace

// The setting, else a name the press document gives itself, else this machine's name.
std::string TAppQXCockpit::PressId(const JsonValue& press) const {
  for (const std::string& candidate :
       {FConfigDoc.press_id, GetText(press, "press_id"), GetText(press, "press_name"),
        GetText(press, "name"), HostName()}) {
    std::string id = NameSlug(candidate, 40);
    if (!id.empty()) return id;
  }
  return "press";
}

TJobStart TAppQXCockpit::JobStartNow(const std::string& jobName) {
  TJobStart job;
  try {
    job.press = FCouch->GetDocument(kCentralDatabase, kPressHaldenId);
  } catch (const std::exception&) {
    job.press = JsonValue::object();
  }
  job.name = jobName.empty() ? GetText(job.press, "currentjob_name") : jobName;
  job.created = GetText(job.press, "timestamp");
  job.config = FConfigDoc;
  return job;
}

void TAppQXCockpit::OpenJobArchive() {
  TJobStart job = JobStartNow({});
  job.name.clear();  // the live job's own name (its status), not the press's next one
  std::weak_ptr<TNoticeBoard> notices = notices_;
  std::shared_ptr<IMainLoop> loop = FLoop;
  std::shared_ptr<IBrowser> browser = FBrowser;
  archive_ = std::make_unique<TJobArchive>(
      FCouch, TCouchFactory{},
      TJobArchiveSettings{kScansDatabase, PressId(job.press),
                          Environment().cockpitFolder + "unarchived"},
      [browser](const std::string& line) { browser->ConsoleLog(line); },
      [loop, notices, browser](const std::string& problem) {
        loop->Post([notices, browser, problem] {
          if (!problem.empty()) browser->ConsoleLog(problem);
          if (auto board = notices.lock()) {
            board->Set({kArchiveNotice,
                        problem.empty() ? std::string()
                                        : problem + ". The job goes on; its documents stay in "
                                                    "the live database until they are archived."});
          }
        });
      });
  try {
    archive_->Open(job);
  } catch (const std::exception& e) {
    FBrowser->ConsoleLog(std::string("Error opening the job archive: ") + e.what());
    notices_->Set({kArchiveNotice, std::string("The job archive cannot be opened: ") + e.what()});
  }
  ScheduleRetention();
}

// Soon after, on the main thread: the retention rules read the whole jobs index, which no reset
// or start should wait for. A timer of the cockpit's own: it ends with the cockpit.
void TAppQXCockpit::ScheduleRetention() {
  if (!retentionTimer_) {
    retentionTimer_ = FLoop->NewTimer(std::chrono::milliseconds(500), [this] {
      retentionTimer_->Stop();
      RunRetention();
    });
  }
  retentionTimer_->Start();
}

void TAppQXCockpit::EndArchivedJob() {
  if (!archive_) return;
  const TJobEnd end = archive_->EndJob();
  if (!end.unarchivedFile.empty()) {
    notices_->Set({std::string(kArchiveNotice) + "-file:" + end.unarchivedFile,
                   "The job archive could not take the last job's documents; they are kept in " +
                       end.unarchivedFile});
  }
}

void TAppQXCockpit::BeginArchivedJob(const std::string& jobName) {
  if (!archive_) return;
  try {
    archive_->BeginJob(JobStartNow(jobName));
  } catch (const std::exception& e) {
    // The job's documents stay in the live database; its end archives them.
    FBrowser->ConsoleLog(std::string("Error starting the job's archive: ") + e.what());
  }
  ScheduleRetention();
  UpdatePublishing();
}

void TAppQXCockpit::RunRetention() {
  if (!archive_) return;
  try {
    TRetentionRules rules{FConfigDoc.archive_keep_days, FConfigDoc.archive_max_size_mb};
    auto removed = ApplyRetention(*FCouch, archive_->Settings().pressId, archive_->CurrentId(),
                                  rules, std::chrono::system_clock::now());
    for (const TRemovedJob& job : removed)
      FBrowser->ConsoleLog("Job archive removed: " + job.name + " (" + job.id + "), " + job.reason);
    if (!removed.empty()) lastRemoved_ = std::move(removed);
  } catch (const std::exception& e) {
    FBrowser->ConsoleLog(std::string("Error applying the archive retention: ") + e.what());
  }
}

// An archived job named by the page: a valid archive name listed in the index.
TJobIndexDoc TAppQXCockpit::ArchivedJob(const std::string& id) {
  return ArchivedJobOf(*FCouch, id);
}

void TAppQXCockpit::LoadJobs() {
  JsonValue payload = JobsListPayload(*FCouch);
  payload["current"] = archive_ ? archive_->CurrentId() : std::string();
  payload["removed"] = RemovedJson(lastRemoved_);
  FBrowser->CommitState(page::kCommitLoadJobs, payload);
}

void TAppQXCockpit::LoadArchivedJob(const std::string& id) {
  FBrowser->CommitState(page::kCommitLoadArchivedJob, ArchivedJobPayload(*FCouch, id));
}

void TAppQXCockpit::LoadArchivedTrend(const std::string& id) {
  FBrowser->CommitState(page::kCommitLoadArchivedTrend, ArchivedTrendPayload(*FCouch, id));
}

void TAppQXCockpit::UseAsTargets(const std::string& id, const std::string& confirm) {
  JsonValue payload = JsonValue::object();
  payload["id"] = id;
  try {
    const TJobIndexDoc job = ArchivedJob(id);
    if (archive_ && job.id == archive_->CurrentId())
      throw std::invalid_argument("this is the current job");
    const auto archived =
        RecordFromJson<TOKSheetDoc>(FCouch->GetDocument(ArchiveDatabaseOf(job), kOKSheetId));
    try {
      FOKSheetDoc = RecordFromJson<TOKSheetDoc>(FCouch->GetDocument(kScansDatabase, kOKSheetId));
    } catch (const ECouchError_NotFound&) {
      // the job's OK sheet is made with the targets
    }
    JsonValue aliases = JsonValue::object();
    try {
      aliases = FCouch->GetDocument(kCentralDatabase, kAliasesId);
    } catch (const ECouchError_NotFound&) {
    }
    TOKSheetDoc changed = FOKSheetDoc;
    const job::TTargetsTransfer transfer = job::TakeTargets(changed, archived, FPressDoc, aliases);
    payload["matched"] = NameList(transfer.taken);
    payload["unmatched"] = NameList(transfer.missed);
    if (!transfer.measuredSides.empty() && confirm != "confirm") {
      payload["state"] = "confirm";
    } else if (transfer.taken.empty()) {
      payload["state"] = "error";
      payload["message"] = "no ink of \"" + job.name + "\" matches an ink of the current job";
    } else {
      FOKSheetDoc = std::move(changed);
      SaveOKSheet("UseAsTargets");
      FBrowser->ConsoleLog("Targets taken from the archived job " + job.name + " (" + id + ")");
      CommitOKSheet();
      std::set<std::string> sides;
      for (const auto& ink : transfer.taken)
        sides.insert(ink.side);
      for (const std::string& side : sides)
        qxLoopCommands_->TargetChanged(side == "front" ? "Front" : "Back");
      NotifyProblemUnits(RecordToJson(FOKSheetDoc));
      payload["state"] = "done";
    }
  } catch (const std::exception& e) {
    payload["state"] = "error";
    payload["message"] = e.what();
  }
  FBrowser->CommitState(page::kCommitUseAsTargetsResult, payload);
}

}  // namespace qx
