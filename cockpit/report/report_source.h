#pragma once
// What a job's colour report is computed from, read from the job's database: the live one
// ("current", the job on press) or an archive. The sheets come as the rows of the "report" view
// (one row per measured side of a sheet, the per-ink figures of its solids), never as whole
// measurements: a long job's report reads a few hundred kilobytes, not its spectra. Only the
// sheet the print figures are taken from is read whole.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/jobs_index.h"
#include "colour/colour_records.h"
#include "couchdb/couchdb.h"
#include "database/documents.h"
#include "import/measurement.h"

namespace qx {

inline constexpr const char* kCurrentJob = "current";

// One ink of one measured side: its valid solids (type "Solid" or "Spot", on a key, with an ink;
// the later patch of a key wins).
struct TSheetInk {
  std::string ink;
  std::int64_t solids = 0;
  double density = 0;                // mean
  std::int64_t density_targets = 0;  // keys with a target density
  double target_density = 0;         // mean over those keys
  double density_difference = 0;     // mean of density − target over those keys
  TLAB lab;                          // mean L*a*b*
  std::int64_t lab_targets = 0;      // solids with a target L*a*b*
  TLAB target_lab;                   // their mean target
  double delta_e00_max = 0;          // the largest of the solids' own ΔE00 against their targets
  std::int64_t delta_e00_max_key = 0;
};

// One measured side of one sheet (the latest measurement of that sheet number and side).
struct TSheetRow {
  std::string side;  // "front" or "back"
  std::int64_t sheet = 0;
  std::int64_t number = 0;  // the measurement's "Number" (its document measurement_<number>)
  std::string time;
  std::vector<TSheetInk> inks;
};

struct TReportSource {
  std::string job_id;    // the archive's name, or "current"
  std::string database;  // where the job's documents are
  std::string state;     // from the jobs index; "running" for the current job
  std::string press_id;
  TJobStatusDoc status;
  TOKSheetDoc ok_sheet;
  TPressDoc press;
  JsonValue press_json = JsonValue::object();  // as stored: members beyond TPressDoc's
  TConfigCockpit config;
  std::string config_source;    // "job-config" or "config-cockpit"
  std::vector<TSheetRow> rows;  // front first, by sheet number
};

// Where a job is looked up: this press's own server (the defaults), or a press's databases on the
// shop's central server, read only.
struct TReportPlace {
  std::string jobsDatabase = kJobsDatabase;         // the jobs index
  std::string settingsDatabase = kCentralDatabase;  // "config-cockpit" when the job has none
  bool readOnly = false;  // the "report" design document is not put in; one missing is an error
};

// Reads the job `jobId` ("current" or an id of `qxcockpit jobs list`). The "report" design
// document is put into the job's database when it lacks it or holds an older one. Raises
// std::invalid_argument naming the job when there is no such job, and the database's errors.
TReportSource ReadReportSource(ICouchDB& couch, const std::string& jobId,
                               const TReportPlace& place = {});

// Puts the "report" design document into `database` when it lacks it or holds an older one. The
// live job's database gets it at the start and at each new job, so a server that indexes views
// in the background (Apache CouchDB 3) has the report's index ready when it is asked for.
void InstallReportViews(ICouchDB& couch, const std::string& database);

// The measurement a side's print figures are taken from, read whole from the job's database
// (TReportSource::database); nullopt when gone.
std::optional<TBaseMeasurement> ReadMeasurement(ICouchDB& couch, const std::string& database,
                                                std::int64_t number);

// The rows of the "report" view as the figures take them (pure: tests give rows of their own).
std::vector<TSheetRow> SheetRowsFromView(const JsonValue& rows);

}  // namespace qx
