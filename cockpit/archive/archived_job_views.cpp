#include "archive/archived_job_views.h"

#include <optional>
#include <set>
#include <stdexcept>

#include "archive/archive_names.h"
#include "archive/job_archive.h"
#include "couchdb/couch_errors.h"
#include "database/documents.h"
#include "database/job_database.h"

namespace qx {

namespace {
// The server's databases; nothing when they cannot be listed: a reading account may not (Apache
// CouchDB 3 keeps "_all_dbs" to its admins, and the shop overview reads with a member's
// account). The jobs then go without the "missing" check, instead of every one "missing"
// (GetAllDBs answers an empty list for a refusal).
std::optional<std::set<std::string>> DatabaseNamesIfListed(ICouchDB& couch) {
  JsonValue names;
  try {
    names = couch.GetServerPath("_all_dbs");
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!names.is_array()) return std::nullopt;
  std::set<std::string> databases;
  for (const JsonValue& name : names)
    if (name.is_string()) databases.insert(name.get<std::string>());
  return databases;
}
}  // namespace

TJobIndexDoc ArchivedJobOf(ICouchDB& couch, const std::string& id,
                           const std::string& jobsDatabase) {
  if (!IsArchiveName(id)) throw std::invalid_argument("\"" + id + "\" names no archived job");
  auto job = ReadJobIndex(couch, id, jobsDatabase);
  if (!job) throw std::invalid_argument("no archived job \"" + id + "\"");
  return *job;
}

JsonValue JobsListPayload(ICouchDB& couch, const std::string& jobsDatabase) {
  JsonValue payload = JsonValue::object();
  try {
    const std::optional<std::set<std::string>> databases = DatabaseNamesIfListed(couch);
    JsonValue jobs = ListJobIndexDocuments(couch, jobsDatabase);
    for (JsonValue& job : jobs) {
      const std::string database = GetText(job, "database");
      if (databases && IsArchiveGone(GetText(job, "state", kJobRunning),
                                     database.empty() ? GetText(job, "_id") : database, *databases))
        job["state"] = kJobMissing;
    }
    payload["jobs"] = std::move(jobs);
  } catch (const std::exception& e) {
    payload["jobs"] = JsonValue::array();
    payload["error"] = e.what();
  }
  return payload;
}

JsonValue ArchivedJobPayload(ICouchDB& couch, const std::string& id,
                             const std::string& jobsDatabase) {
  JsonValue payload = JsonValue::object();
  payload["id"] = id;
  try {
    const TJobIndexDoc job = ArchivedJobOf(couch, id, jobsDatabase);
    const std::string& archive = ArchiveDatabaseOf(job);
    payload["job"] = RecordToJson(job);
    auto read = [&](const std::string& docId) {
      try {
        return couch.GetDocument(archive, docId);
      } catch (const ECouchError_NotFound&) {
        return JsonValue::object();
      }
    };
    if (!couch.IsDatabaseAvailable(archive))
      throw std::runtime_error("the archive of \"" + job.name + "\" is no longer on the server");
    const JsonValue status = read(kStatusId);
    payload["status"] = status;
    payload["okSheet"] = read(kOKSheetId);
    payload["press"] = read(kArchivedPressId);
    payload["config"] = read(kArchivedConfigId);
    payload["measurementFront"] = LatestMeasurement(couch, archive, status, "sheet_counter_front");
    payload["measurementBack"] = LatestMeasurement(couch, archive, status, "sheet_counter_back");
  } catch (const std::exception& e) {
    payload["error"] = e.what();
  }
  return payload;
}

JsonValue ArchivedTrendPayload(ICouchDB& couch, const std::string& id,
                               const std::string& jobsDatabase) {
  JsonValue payload = JsonValue::object();
  payload["id"] = id;
  try {
    const TJobIndexDoc job = ArchivedJobOf(couch, id, jobsDatabase);
    payload["rows"] = couch.GetView(ArchiveDatabaseOf(job), "job", "trend");
  } catch (const std::exception& e) {
    payload["rows"] = JsonValue::array();
    payload["error"] = e.what();
  }
  return payload;
}

}  // namespace qx
