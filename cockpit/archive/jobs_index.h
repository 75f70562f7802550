#pragma once
// "ostrel-jobs": one document per archived job, its id the name of the job's archive database.
// The cockpit that ran the job writes it: at the job's start, as its sheets come in, at its end,
// and when the archive is removed. The jobs view, `qxcockpit jobs` and a shop's overview read it.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "couchdb/couchdb.h"
#include "records/record.h"

namespace qx {

inline constexpr const char* kJobsDatabase = "ostrel-jobs";

// The states of an archived job.
inline constexpr const char* kJobRunning = "running";  // the live job, archived as it runs
inline constexpr const char* kJobEnded = "ended";
inline constexpr const char* kJobRemoved = "removed";  // by the retention rules or by hand
inline constexpr const char* kJobMissing = "missing";  // its database was deleted by other means

struct TJobSideCounts {
  std::int64_t front = 0;
  std::int64_t back = 0;
};
QX_RECORD(TJobSideCounts, QX_FIELD(front), QX_FIELD(back))

struct TJobOKSheet {
  std::int64_t number = 0;
  std::string time;  // the sheet's "Timestamp"
};
QX_RECORD(TJobOKSheet, QX_FIELD(number), QX_FIELD(time))

struct TJobOKSheets {
  TJobOKSheet front;
  TJobOKSheet back;
};
QX_RECORD(TJobOKSheets, QX_FIELD(front), QX_FIELD(back))

// One ink of a side: largest and mean ΔE00 of its solids on the side's latest sheet, and the
// share of the side's sheets on which its largest ΔE00 stayed within the ink's tolerance.
struct TJobInkSummary {
  std::string ink;
  double de_max = 0;
  double de_mean = 0;
  double within_share = 0;
  std::int64_t sheets = 0;  // sheets of the side that carry the ink
};
QX_RECORD(TJobInkSummary, QX_FIELD(ink), QX_FIELD(de_max), QX_FIELD(de_mean),
          QX_FIELD(within_share), QX_FIELD(sheets))

struct TJobSummary {
  std::vector<TJobInkSummary> front;
  std::vector<TJobInkSummary> back;
};
QX_RECORD(TJobSummary, QX_FIELD(front), QX_FIELD(back))

// Per side the worst of its inks on the latest sheet: "within", "close", "out" or "none".
struct TJobVerdicts {
  std::string front = "none";
  std::string back = "none";
};
QX_RECORD(TJobVerdicts, QX_FIELD_DEFAULT(front, "none"), QX_FIELD_DEFAULT(back, "none"))

struct TJobRemoval {
  std::string at;      // UTC
  std::string reason;  // "older than 365 days", "archives above 10240 MB", "removed by hand"
};
QX_RECORD(TJobRemoval, QX_FIELD(at), QX_FIELD(reason))

struct TJobIndexDoc {
  std::string id;
  std::string rev;
  std::string type = "job";
  std::string database;
  std::string press_id;
  std::string name;
  std::string created;  // the job's own "created" (status), as it was written
  std::string started;  // UTC: the archive began
  std::string ended;    // UTC; empty while the job runs
  std::string state = kJobRunning;
  TJobSideCounts sheets;
  TJobOKSheets ok_sheets;
  TJobOKSheets latest;  // each side's latest sheet measured (highest number), 0/"" when none
  TJobSummary summary;
  TJobVerdicts verdict;
  std::int64_t documents = 0;   // documents in the archive at its end
  std::int64_t size_bytes = 0;  // the archive's size on the server at its end
  std::string unarchived_file;  // documents the server would not take, kept in this file
  TJobRemoval removed;
  TKeptMembers kept_;
};
QX_RECORD(TJobIndexDoc, QX_FIELD_AS(id, "_id"), QX_FIELD_AS(rev, "_rev"),
          QX_FIELD_DEFAULT(type, "job"), QX_FIELD(database), QX_FIELD(press_id), QX_FIELD(name),
          QX_FIELD(created), QX_FIELD(started), QX_FIELD(ended),
          QX_FIELD_DEFAULT(state, kJobRunning), QX_FIELD(sheets), QX_FIELD(ok_sheets),
          QX_FIELD(latest), QX_FIELD(summary), QX_FIELD(verdict), QX_FIELD(documents),
          QX_FIELD(size_bytes), QX_FIELD(unarchived_file), QX_FIELD(removed))

// The archive database a job's document names (its id when "database" is empty).
const std::string& ArchiveDatabaseOf(const TJobIndexDoc& job);
// The names of the server's databases.
std::set<std::string> DatabaseNames(ICouchDB& couch);
// A job the index keeps ("running" or "ended") whose archive database is not among `databases`:
// deleted by other means, to be shown and marked "missing".
bool IsArchiveGone(const std::string& state, const std::string& database,
                   const std::set<std::string>& databases);

// Creates "ostrel-jobs" when it is missing.
void EnsureJobsDatabase(ICouchDB& couch);
// The job's document; nothing when there is none. `jobsDatabase`: this server's index, or a
// press's on the shop's central server (central/central_names.h).
std::optional<TJobIndexDoc> ReadJobIndex(ICouchDB& couch, const std::string& id,
                                         const std::string& jobsDatabase = kJobsDatabase);
// Saves `doc` after applying `change` to it; when another writer saved it meanwhile, `change` is
// applied again to the stored one. The document as saved.
TJobIndexDoc UpdateJobIndex(ICouchDB& couch, TJobIndexDoc doc,
                            const std::function<void(TJobIndexDoc&)>& change);
// Every job document, newest first (by "started", then id).
std::vector<TJobIndexDoc> ListJobIndex(ICouchDB& couch);
// The same as stored, for the page: a JSON array.
JsonValue ListJobIndexDocuments(ICouchDB& couch, const std::string& jobsDatabase = kJobsDatabase);

}  // namespace qx
