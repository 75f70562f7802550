#include "report/cgats_files.h"

#include <algorithm>
#include <utility>

#include "archive/archive_names.h"
#include "archive/jobs_index.h"
#include "couchdb/couch_errors.h"
#include "database/documents.h"
#include "import/measurement.h"
#include "records/record.h"
#include "report/cgats_export.h"

namespace qx {

namespace {

bool IsMeasurementId(std::string_view id) {
  const std::string_view prefix = kMeasurementIdPrefix;
  if (!id.starts_with(prefix)) return false;
  const std::string_view digits = id.substr(prefix.size());
  if (digits.empty() || digits.size() > 9) return false;
  return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsJobId(std::string_view id) {
  // An archive's name may hold "/" as a database name; the ids of archives never do.
  return id == kCurrentJobId || (IsArchiveName(id) && id.find('/') == std::string_view::npos);
}

// The job's database and, for the file names, what names the job.
struct TJobSource {
  std::string database;
  std::string label;
};

TJobSource FindJob(ICouchDB& couch, const std::string& jobId) {
  if (jobId == kCurrentJobId) return {kScansDatabase, ""};
  const std::optional<TJobIndexDoc> job = ReadJobIndex(couch, jobId);
  if (!job) throw ECgatsNotFound("no job " + jobId + " (qxcockpit jobs list names them)");
  if (job->state == kJobRemoved)
    throw ECgatsNotFound("the job " + jobId + " was removed (" + job->removed.reason + ")");
  return {ArchiveDatabaseOf(*job), jobId};
}

// The job's status as far as the file says it; an empty one when there is none.
TJobStatusDoc ReadStatus(ICouchDB& couch, const std::string& database) {
  try {
    return RecordFromJson<TJobStatusDoc>(couch.GetDocument(database, kStatusId));
  } catch (const ECouchError_NotFound&) {
    return {};
  }
}

TCgatsFile FileOf(const TBaseMeasurement& m, const TCgatsContext& context,
                  const std::string& label) {
  std::string name = label + "-" + (IsMeasurementId(m._id) ? m._id : std::string("measurement"));
  const std::string side = NameSlug(m.Side, 16);
  if (!side.empty()) name += "-" + side;
  return {name + ".txt", CgatsText(m, context)};
}

}  // namespace

std::optional<TCgatsTarget> ParseCgatsId(std::string_view id) {
  if (IsMeasurementId(id)) return TCgatsTarget{kCurrentJobId, std::string(id)};
  const std::size_t slash = id.find('/');
  if (slash == std::string_view::npos)
    return IsJobId(id) ? std::optional(TCgatsTarget{std::string(id), ""}) : std::nullopt;
  const std::string_view job = id.substr(0, slash);
  const std::string_view measurement = id.substr(slash + 1);
  if (!IsJobId(job) || !IsMeasurementId(measurement)) return std::nullopt;
  return TCgatsTarget{std::string(job), std::string(measurement)};
}

std::vector<TCgatsFile> ReadCgatsFiles(ICouchDB& couch, const TCgatsTarget& target) {
  const TJobSource job = FindJob(couch, target.jobId);
  std::vector<TBaseMeasurement> measurements;
  TJobStatusDoc status;
  try {
    status = ReadStatus(couch, job.database);
    if (!target.measurementId.empty()) {
      try {
        measurements.push_back(RecordFromJson<TBaseMeasurement>(
            couch.GetDocument(job.database, target.measurementId)));
      } catch (const ECouchError_NotFound&) {
        if (!couch.IsDatabaseAvailable(job.database)) throw;
        throw ECgatsNotFound("no measurement " + target.measurementId + " in the job " +
                             target.jobId);
      }
      if (measurements.front().Patches.empty())
        throw ECgatsNotFound("the measurement " + target.measurementId + " of the job " +
                             target.jobId + " has no patches");
    } else {
      const TQuery query{
          {"include_docs", "true"},
          {"startkey", PrintJson(JsonValue(kMeasurementIdPrefix))},
          {"endkey", PrintJson(JsonValue(std::string(kMeasurementIdPrefix) + "\xEF\xBF\xBF"))}};
      const JsonValue rows = couch.GetAllDocs(job.database, query);
      if (rows.is_array()) {
        for (const JsonValue& row : rows) {
          const JsonValue* doc = FindMember(row, "doc");
          if (!doc || !doc->is_object() || !IsMeasurementId(GetText(*doc, "_id"))) continue;
          // A measurement without patches has nothing to export.
          TBaseMeasurement m = RecordFromJson<TBaseMeasurement>(*doc);
          if (!m.Patches.empty()) measurements.push_back(std::move(m));
        }
      }
      // By sheet, the front first: not by the ids' text ("measurement_10" before "_2").
      std::stable_sort(measurements.begin(), measurements.end(),
                       [](const TBaseMeasurement& a, const TBaseMeasurement& b) {
                         if (a.Number != b.Number) return a.Number < b.Number;
                         return a.Side > b.Side;
                       });
    }
  } catch (const ECouchError_NotFound&) {
    if (target.jobId == kCurrentJobId)
      throw ECgatsNotFound(std::string("there is no job on press (no database ") + kScansDatabase +
                           ")");
    throw ECgatsNotFound("the archive of the job " + target.jobId + " is missing");
  }
  std::string label = job.label;
  if (label.empty()) {
    label = NameSlug(!status.name.empty()   ? status.name
                     : measurements.empty() ? std::string()
                                            : measurements.front().JobName,
                     60);
    if (label.empty()) label = kCurrentJobId;
  }
  const TCgatsContext context{target.jobId, status.last_instrument_used,
                              status.measurement_condition, ""};
  std::vector<TCgatsFile> files;
  files.reserve(measurements.size());
  for (const TBaseMeasurement& m : measurements)
    files.push_back(FileOf(m, context, label));
  return files;
}

std::string CgatsZipName(const std::vector<TCgatsFile>& files, const TCgatsTarget& target) {
  if (target.jobId != kCurrentJobId || files.empty()) return target.jobId + "-cgats.zip";
  // The job on press: its name, as its files have it.
  const std::string& first = files.front().name;
  return first.substr(0, first.rfind("-measurement")) + "-cgats.zip";
}

}  // namespace qx
