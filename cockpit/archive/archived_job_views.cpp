#include "archive/archived_job_views.h"

#include <set>
#include <stdexcept>

#include "archive/archive_names.h"
#include "archive/job_archive.h"
#include "couchdb/couch_errors.h"
#include "database/documents.h"
#include "database/job_database.h"

namespace qx {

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
    const std::set<std::string> databases = DatabaseNames(couch);
    JsonValue jobs = ListJobIndexDocuments(couch, jobsDatabase);
    for (JsonValue& job : jobs) {
      const std::string database = GetText(job, "database");
      if (IsArchiveGone(GetText(job, "state", kJobRunning),
                        database.empty() ? GetText(job, "_id") : database, databases))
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
