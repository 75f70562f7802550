/*
 * Runs the `qxcockpit jobs` actions over the "ostrel-jobs" index. RunJobsCommand handles "list"
 * directly and looks up one job for "show" and "remove". Before printing, list and show compare
 * against the server's database names and show a running or ended job whose archive database is
 * gone as "missing", without writing that state back. Remove deletes the archive database and
 * marks the index document "removed". Any std::exception below becomes a message on `err` and exit
 * code 3.
 */
#include "archive/jobs_command.h"

#include <chrono>
#include <cstdio>
#include <ostream>
#include <set>

#include "archive/archive_names.h"
#include "archive/jobs_index.h"
#include "couchdb/couch_errors.h"

namespace qx {

namespace {
constexpr int kExitNotFound = 2;
constexpr int kExitServer = 3;

// A share of 0.7778 prints "78 %"; "%%" is a literal percent sign.
std::string Percent(double share) {
  char text[16];
  std::snprintf(text, sizeof text, "%.0f %%", share * 100);
  return text;
}

std::string Decimal(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

void PrintSide(std::ostream& out, const char* side, std::int64_t sheets, const TJobOKSheet& ok,
               const std::string& verdict, const std::vector<TJobInkSummary>& inks) {
  // An OK sheet number above 0 prints with its time in parentheses when one is known, otherwise
  // "none"; the verdict is the side's worst ink on its latest sheet.
  out << "  " << side << ": " << sheets << " sheets, OK sheet "
      << (ok.number > 0 ? std::to_string(ok.number) + (ok.time.empty() ? "" : " (" + ok.time + ")")
                        : std::string("none"))
      << ", latest sheet " << verdict << "\n";
  for (const TJobInkSummary& ink : inks) {
    out << "    " << ink.ink << ": largest dE00 " << Decimal(ink.de_max) << ", mean "
        << Decimal(ink.de_mean) << ", within tolerance on " << Percent(ink.within_share) << " of "
        << ink.sheets << " sheets\n";
  }
}

void PrintJob(std::ostream& out, const TJobIndexDoc& job) {
  out << job.name << "\n"
      << "  id: " << job.id << "\n"
      << "  press: " << job.press_id << "\n"
      << "  state: " << job.state << "\n"
      << "  started: " << job.started << "\n"
      << "  ended: " << (job.ended.empty() ? "-" : job.ended) << "\n";
  // These lines appear only when set, so a job still running shows no documents or size.
  if (!job.created.empty()) out << "  created: " << job.created << "\n";
  if (job.documents > 0) out << "  documents: " << job.documents << "\n";
  if (job.size_bytes > 0) out << "  size: " << job.size_bytes << " bytes\n";
  if (!job.unarchived_file.empty())
    out << "  documents the archive did not take: " << job.unarchived_file << "\n";
  // Time and reason only mean something once a job is removed.
  if (job.state == kJobRemoved)
    out << "  removed: " << job.removed.at << ", " << job.removed.reason << "\n";
  PrintSide(out, "front", job.sheets.front, job.ok_sheets.front, job.verdict.front,
            job.summary.front);
  PrintSide(out, "back", job.sheets.back, job.ok_sheets.back, job.verdict.back, job.summary.back);
}

// A job whose archive database was deleted by other means is shown as "missing", whatever the
// index still says (the cockpit marks it so at its next retention pass).
void MarkMissing(ICouchDB& couch, std::vector<TJobIndexDoc>& jobs) {
  // One listing of the server's databases serves every job.
  const std::set<std::string> databases = DatabaseNames(couch);
  for (TJobIndexDoc& job : jobs) {
    // Only the in-memory copy changes; the stored document keeps its state.
    if (IsArchiveGone(job.state, ArchiveDatabaseOf(job), databases)) job.state = kJobMissing;
  }
}

int List(ICouchDB& couch, bool json, std::ostream& out) {
  std::vector<TJobIndexDoc> jobs = ListJobIndex(couch);
  MarkMissing(couch, jobs);
  if (json) {
    // The JSON form is a single array, with the "missing" state already applied.
    JsonValue list = JsonValue::array();
    for (const TJobIndexDoc& job : jobs)
      list.push_back(RecordToJson(job));
    out << PrintJson(list) << "\n";
    return 0;
  }
  for (const TJobIndexDoc& job : jobs) {
    out << job.id << "  " << job.started << "  " << (job.ended.empty() ? "-" : job.ended) << "  "
        << job.state << "  front " << job.sheets.front << " (" << job.verdict.front << "), back "
        << job.sheets.back << " (" << job.verdict.back << ")  " << job.name << "\n";
  }
  if (jobs.empty()) out << "No archived jobs.\n";
  return 0;
}

int Remove(ICouchDB& couch, const TJobIndexDoc& job, std::ostream& out, std::ostream& err) {
  // A running job is refused with code 2, the same code as an unknown id.
  if (job.state == kJobRunning) {
    err << "qxcockpit: " << job.id << " is the running job of press " << job.press_id
        << "; it is archived as it runs and is not removed\n";
    return kExitNotFound;
  }
  try {
    // A database already gone is no error: the index is still marked removed.
    couch.DeleteDatabase(ArchiveDatabaseOf(job));
  } catch (const ECouchError_NotFound&) {
    // gone already: the index is brought up to date
  }
  const std::string at = UtcText(std::chrono::system_clock::now());
  // If another writer saved the document meanwhile, UpdateJobIndex applies this change again to
  // the stored one, so the removal is not lost.
  UpdateJobIndex(couch, job, [&](TJobIndexDoc& d) {
    d.state = kJobRemoved;
    d.removed.at = at;
    d.removed.reason = "removed with qxcockpit jobs remove";
  });
  out << "Removed " << job.id << " (" << job.name << ")\n";
  return 0;
}
}  // namespace

int RunJobsCommand(ICouchDB& couch, const TJobsCommand& command, std::ostream& out,
                   std::ostream& err) {
  try {
    if (command.action == "list") return List(couch, command.json, out);
    std::optional<TJobIndexDoc> job;
    // An id that IsArchiveName rejects is not looked up and reports as no such job.
    if (IsArchiveName(command.id)) job = ReadJobIndex(couch, command.id);
    if (!job) {
      err << "qxcockpit: no archived job " << command.id << " (qxcockpit jobs list names them)\n";
      return kExitNotFound;
    }
    // Removal uses the stored state before any "missing" marking, so a job whose database is
    // already gone can still be removed.
    if (command.action == "remove") return Remove(couch, *job, out, err);
    // Wrapping the one job in a vector lets show reuse the same missing check as list.
    std::vector<TJobIndexDoc> one = {*job};
    MarkMissing(couch, one);
    job = one.front();
    if (command.json)
      out << PrintJson(RecordToJson(*job)) << "\n";
    else
      PrintJob(out, *job);
    return 0;
  } catch (const std::exception& e) {
    err << "qxcockpit: jobs " << command.action << ": " << e.what() << "\n";
    return kExitServer;
  }
}

}  // namespace qx
