#include "report/report_source.h"

#include <map>
#include <stdexcept>
#include <tuple>

#include "archive/archive_names.h"
#include "archive/job_archive.h"
#include "archive/jobs_index.h"
#include "couchdb/couch_errors.h"
#include "database/design_doc.h"
#include "text/helpers.h"
#include "text/resources.h"

namespace qx {

namespace {
constexpr const char* kReportDesign = "report";
constexpr const char* kSheetsView = "sheets";

// Positions in a row's ink entry (report_map.js).
enum TInkAt : std::size_t {
  kName,
  kSolids,
  kDensity,
  kDensityTargets,
  kDensityDifference,
  kL,
  kA,
  kB,
  kLabTargets,
  kTargetL,
  kTargetA,
  kTargetB,
  kDeltaEMax,
  kDeltaEMaxKey,
  kTargetDensity
};

double NumberAt(const JsonValue& array, std::size_t index) {
  if (index >= array.size() || !array[index].is_number()) return 0;
  return array[index].get<double>();
}

std::int64_t WholeAt(const JsonValue& array, std::size_t index) {
  return static_cast<std::int64_t>(NumberAt(array, index));
}

JsonValue ReportDesignJson() {
  TDesignDoc doc;
  doc.id = std::string("_design/") + kReportDesign;
  AddView(doc, kSheetsView, ResourceText("ReportSheetsMap"));
  return RecordToJson(doc);
}

JsonValue DocumentOrEmpty(ICouchDB& couch, const std::string& database, const std::string& id) {
  try {
    return couch.GetDocument(database, id);
  } catch (const ECouchError_NotFound&) {
    return JsonValue::object();
  }
}

std::string DatabaseOf(ICouchDB& couch, const std::string& jobId, const TReportPlace& place) {
  if (jobId == kCurrentJob) return kScansDatabase;
  std::optional<TJobIndexDoc> job;
  if (IsArchiveName(jobId)) job = ReadJobIndex(couch, jobId, place.jobsDatabase);
  if (!job) throw std::invalid_argument("no job " + jobId + " (qxcockpit jobs list names them)");
  if (!couch.IsDatabaseAvailable(ArchiveDatabaseOf(*job)))
    throw std::invalid_argument("the archive of \"" + job->name + "\" (" + jobId +
                                ") is no longer on the server");
  return ArchiveDatabaseOf(*job);
}
}  // namespace

std::vector<TSheetRow> SheetRowsFromView(const JsonValue& rows) {
  // The latest measurement of a sheet and side wins (a sheet measured again).
  std::map<std::tuple<int, std::int64_t>, TSheetRow> bySheet;
  if (!rows.is_array()) return {};
  for (const JsonValue& row : rows) {
    const JsonValue* key = FindMember(row, "key");
    const JsonValue* value = FindMember(row, "value");
    if (!key || !value || !key->is_array() || key->size() < 2 || !(*key)[1].is_number()) continue;
    TSheetRow sheet;
    sheet.side = GetTextAt(*key, 0);
    if (sheet.side != "front" && sheet.side != "back") continue;
    sheet.sheet = (*key)[1].get<std::int64_t>();
    sheet.number = static_cast<std::int64_t>(GetNumber(*value, "n"));
    sheet.time = GetText(*value, "ts");
    const JsonValue* inks = FindMember(*value, "inks");
    if (inks && inks->is_array()) {
      for (const JsonValue& entry : *inks) {
        if (!entry.is_array() || entry.size() <= kTargetDensity) continue;
        TSheetInk ink;
        ink.ink = GetTextAt(entry, kName);
        ink.solids = WholeAt(entry, kSolids);
        ink.density = NumberAt(entry, kDensity);
        ink.density_targets = WholeAt(entry, kDensityTargets);
        ink.density_difference = NumberAt(entry, kDensityDifference);
        ink.lab = {NumberAt(entry, kL), NumberAt(entry, kA), NumberAt(entry, kB)};
        ink.lab_targets = WholeAt(entry, kLabTargets);
        ink.target_lab = {NumberAt(entry, kTargetL), NumberAt(entry, kTargetA),
                          NumberAt(entry, kTargetB)};
        ink.delta_e00_max = NumberAt(entry, kDeltaEMax);
        ink.delta_e00_max_key = WholeAt(entry, kDeltaEMaxKey);
        ink.target_density = NumberAt(entry, kTargetDensity);
        if (!ink.ink.empty() && ink.solids > 0) sheet.inks.push_back(std::move(ink));
      }
    }
    const auto slot = std::make_tuple(sheet.side == "front" ? 0 : 1, sheet.sheet);
    const auto found = bySheet.find(slot);
    if (found == bySheet.end() || found->second.number <= sheet.number)
      bySheet[slot] = std::move(sheet);
  }
  std::vector<TSheetRow> sheets;
  sheets.reserve(bySheet.size());
  for (auto& entry : bySheet)
    sheets.push_back(std::move(entry.second));
  return sheets;
}

TReportSource ReadReportSource(ICouchDB& couch, const std::string& jobId,
                               const TReportPlace& place) {
  TReportSource source;
  source.job_id = jobId;
  source.database = DatabaseOf(couch, jobId, place);
  const std::string& database = source.database;
  const bool current = jobId == kCurrentJob;

  // The index names the press and the state; the live job finds its entry through its archive.
  std::string indexId = jobId;
  if (current) {
    try {
      indexId = GetText(couch.GetLocal(database, kArchivePointerName), "archive");
    } catch (const ECouchError_NotFound&) {
      indexId.clear();
    }
  }
  if (const auto job =
          indexId.empty() ? std::nullopt : ReadJobIndex(couch, indexId, place.jobsDatabase)) {
    source.state = job->state;
    source.press_id = job->press_id;
  }
  if (current) source.state = kJobRunning;

  source.status = RecordFromJson<TJobStatusDoc>(DocumentOrEmpty(couch, database, kStatusId));
  source.ok_sheet = RecordFromJson<TOKSheetDoc>(DocumentOrEmpty(couch, database, kOKSheetId));
  JsonValue config =
      current ? JsonValue::object() : DocumentOrEmpty(couch, database, kArchivedConfigId);
  source.config_source = kArchivedConfigId;
  if (GetText(config, "_id").empty()) {
    config = DocumentOrEmpty(couch, place.settingsDatabase, kConfigCockpitId);
    source.config_source = kConfigCockpitId;
  }
  source.config = RecordFromJson<TConfigCockpit>(config);
  source.press_json = current ? DocumentOrEmpty(couch, place.settingsDatabase, kPressHaldenId)
                              : DocumentOrEmpty(couch, database, kArchivedPressId);
  source.press = RecordFromJson<TPressDoc>(source.press_json);
  if (source.press_id.empty()) source.press_id = source.config.press_id;

  if (!place.readOnly) InstallReportViews(couch, database);
  try {
    source.rows = SheetRowsFromView(couch.GetView(database, kReportDesign, kSheetsView));
  } catch (const ECouchError_NotFound&) {
    if (!place.readOnly) throw;
    throw std::runtime_error("the report's view is not in " + database +
                             " yet: open the job's report once on the press's cockpit");
  }
  return source;
}

void InstallReportViews(ICouchDB& couch, const std::string& database) {
  UpdateDesignDoc(couch, database, ReportDesignJson());
}

std::optional<TBaseMeasurement> ReadMeasurement(ICouchDB& couch, const std::string& database,
                                                std::int64_t number) {
  try {
    return RecordFromJson<TBaseMeasurement>(couch.GetDocument(database, MeasurementId(number)));
  } catch (const ECouchError_NotFound&) {
    return std::nullopt;
  }
}

}  // namespace qx
