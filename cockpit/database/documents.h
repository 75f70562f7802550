#pragma once
// The cockpit's databases, fixed document ids and the documents it keeps as records. Written and
// read with RecordToJson / RecordFromJson (records/record.h): members in field order, the
// default-value rule in both directions, members matched without regard to case. The job
// documents (status, OK sheet), the press document and the carried ones keep what they were
// read from (TKeptMembers): written back unchanged, they are the same JSON.

#include <cstdint>
#include <string>
#include <vector>

#include "json/json.h"
#include "records/record.h"

namespace qx {

inline constexpr const char* kCentralDatabase = "ostrel-central";
inline constexpr const char* kScansDatabase = "ostrel-cockpit-scans";
inline constexpr const char* kCommandsDatabase = "ostrel-commands";

inline constexpr const char* kConfigCockpitId = "config-cockpit";
inline constexpr const char* kAliasesId = "aliases";
inline constexpr const char* kConfigHaldenId = "config-halden";
inline constexpr const char* kPressHaldenId = "press-halden";
inline constexpr const char* kStatusId = "status";
inline constexpr const char* kOKSheetId = "oksheet";
inline constexpr const char* kReportId = "report";
inline constexpr const char* kMeasurementIdPrefix = "measurement_";
inline constexpr const char* kJobDesignId = "_design/job";

// A watched folder of the configuration ("folders").
struct TScanFetchEntry {
  std::string FolderPath;
  std::string ScanType;   // "ITX Scan Trigger", "TDF", or anything else: the content decides
  bool ScanSubfolders{};  // kept and passed on; only the folder itself is watched
};
QX_RECORD(TScanFetchEntry, QX_FIELD(FolderPath), QX_FIELD(ScanType), QX_FIELD(ScanSubfolders))

// A button of the cockpit bar that starts or activates another program.
struct TApplicationButton {
  std::string name;
  std::string exe_path;
  std::string restore_title;
};
QX_RECORD(TApplicationButton, QX_FIELD(name), QX_FIELD(exe_path), QX_FIELD(restore_title))

// "config-cockpit" in "ostrel-central".
struct TConfigCockpit {
  std::string id;
  std::string rev;
  std::string language;
  std::string style;
  std::int32_t floating_left = 0;
  std::int32_t floating_top = 0;
  double dpi_scaling_factor = 0;
  std::int32_t transparency = 0;
  std::string orientation;
  std::vector<TScanFetchEntry> folders;
  std::vector<TApplicationButton> buttons;
  std::int32_t active_monitor = 0;
  std::string transfer_upper_text;
  std::string transfer_lower_text;
  std::int32_t transfer_together_interval_ms = 0;
  bool sheet_counter_enabled = false;
  std::string sheet_counter_ip;
  std::int32_t sheet_counter_interval = 0;
  bool enable_press_sync = false;  // taken as true when a stored document lacks the member
  bool reverse_front = false;
  bool reverse_back = false;
  // The operator page's verdicts: largest solid CIEDE2000 per ink (ISO 12647-2:2013 solid-tone
  // tolerances) and the density deviation on target and at alarm. Page only.
  double tolerance_delta_e_cmy = 0;
  double tolerance_delta_e_black = 0;
  double tolerance_delta_e_spot = 0;
  double tolerance_density = 0;
  double tolerance_density_alarm = 0;
  // The job archive: this press's name among the presses of a shop (empty: derived from the
  // press document), how many days ended jobs are kept and how large their archives may grow
  // together.
  std::string press_id;
  std::int64_t archive_keep_days = 0;
  std::int64_t archive_max_size_mb = 0;
  // The console: its type size in percent of the window's own, the alarm when an ink leaves
  // tolerance, and the print characteristic whose tone value, grey balance and paper aims the
  // console's print figures are measured against. Page only.
  std::int32_t text_size = 0;
  bool alarm_enabled = false;  // taken as true when a stored document lacks the member
  std::string print_characteristic;
  // The job's colour report: the production sheets against the OK sheet, the largest ΔE00 of an
  // ink's mean solid per kind of ink (ISO 12647-2:2013's variation tolerances; spot colours take
  // the process colours') and the share of sheets, in percent, that must stay within it.
  double tolerance_variation_delta_e_cmy = 0;
  double tolerance_variation_delta_e_black = 0;
  double tolerance_variation_delta_e_spot = 0;
  double variation_required_share = 0;
  // The shop's central server (root URL) this press's live job, jobs index, press document and
  // archives are replicated to by the server's replicator (central/); empty: not published.
  std::string central_url;
};
QX_RECORD(TConfigCockpit, QX_FIELD_AS(id, "_id"), QX_FIELD_AS(rev, "_rev"),
          QX_FIELD_DEFAULT(language, "en"), QX_FIELD_DEFAULT(style, "appbar"),
          QX_FIELD(floating_left), QX_FIELD(floating_top),
          QX_FIELD_DEFAULT(dpi_scaling_factor, 1.0), QX_FIELD_DEFAULT(transparency, 65),
          QX_FIELD_DEFAULT(orientation, "vertical"), QX_FIELD(folders), QX_FIELD(buttons),
          QX_FIELD(active_monitor), QX_FIELD(transfer_upper_text), QX_FIELD(transfer_lower_text),
          QX_FIELD_DEFAULT(transfer_together_interval_ms, 2500), QX_FIELD(sheet_counter_enabled),
          QX_FIELD(sheet_counter_ip), QX_FIELD(sheet_counter_interval), QX_FIELD(enable_press_sync),
          QX_FIELD(reverse_front), QX_FIELD(reverse_back),
          QX_FIELD_DEFAULT(tolerance_delta_e_cmy, 3.5),
          QX_FIELD_DEFAULT(tolerance_delta_e_black, 5.0),
          QX_FIELD_DEFAULT(tolerance_delta_e_spot, 3.5), QX_FIELD_DEFAULT(tolerance_density, 0.05),
          QX_FIELD_DEFAULT(tolerance_density_alarm, 0.1), QX_FIELD(press_id),
          QX_FIELD_DEFAULT(archive_keep_days, 365), QX_FIELD_DEFAULT(archive_max_size_mb, 20480),
          QX_FIELD_DEFAULT(text_size, 100), QX_FIELD(alarm_enabled),
          QX_FIELD_DEFAULT(print_characteristic, "FOGRA51"),
          QX_FIELD_DEFAULT(tolerance_variation_delta_e_cmy, 2.8),
          QX_FIELD_DEFAULT(tolerance_variation_delta_e_black, 3.0),
          QX_FIELD_DEFAULT(tolerance_variation_delta_e_spot, 2.8),
          QX_FIELD_DEFAULT(variation_required_share, 68.0), QX_FIELD(central_url))

// "status" in "ostrel-cockpit-scans": the job status. The members the cockpit does not interpret
// are carried for the press-side programs and the page. Unset object and array members are
// written as {} and [].
struct TJobStatusDoc {
  std::string id;
  std::string rev;
  std::string name;
  std::string customer;
  std::string created;
  std::int64_t most_recent_sheet = 0;
  std::int64_t ok_sheet_number_front = 0;
  std::int64_t ok_sheet_number_back = 0;
  std::int64_t production_number_front = 0;
  std::int64_t production_number_back = 0;
  std::string production_started_at;
  std::string last_measurement_time;
  std::int64_t sheet_counter_front = 0;
  std::int64_t sheet_counter_back = 0;
  bool transfer_active_front = false;
  bool transfer_active_back = false;
  std::int64_t transfer_counter_front = 0;
  std::int64_t transfer_counter_back = 0;
  std::int32_t paper_thickness = 0;
  bool auto_measurement_export = false;
  bool dry_active = false;
  std::string logged_username;
  bool paper_calibrated = false;
  std::string last_instrument_used;
  std::string measurement_condition;
  bool auto_transfer = false;
  JsonValue reports_trend_disabled = JsonValue::object();
  bool inline_system_active = false;
  JsonValue excluded_keys = JsonValue::array();
  TKeptMembers kept_;  // as stored: the press-side programs' and the page's members kept
};
QX_RECORD(TJobStatusDoc, QX_FIELD_AS_DEFAULT(id, "_id", "status"), QX_FIELD_AS(rev, "_rev"),
          QX_FIELD(name), QX_FIELD(customer), QX_FIELD(created), QX_FIELD(most_recent_sheet),
          QX_FIELD(ok_sheet_number_front), QX_FIELD(ok_sheet_number_back),
          QX_FIELD(production_number_front), QX_FIELD(production_number_back),
          QX_FIELD(production_started_at), QX_FIELD(last_measurement_time),
          QX_FIELD(sheet_counter_front), QX_FIELD(sheet_counter_back),
          QX_FIELD(transfer_active_front), QX_FIELD(transfer_active_back),
          QX_FIELD(transfer_counter_front), QX_FIELD(transfer_counter_back),
          QX_FIELD(paper_thickness), QX_FIELD(auto_measurement_export), QX_FIELD(dry_active),
          QX_FIELD(logged_username), QX_FIELD(paper_calibrated), QX_FIELD(last_instrument_used),
          QX_FIELD(measurement_condition), QX_FIELD(auto_transfer),
          QX_FIELD(reports_trend_disabled), QX_FIELD(inline_system_active), QX_FIELD(excluded_keys))

// "oksheet" in "ostrel-cockpit-scans": the job's targets. Per side and ink the target density
// per key ("density_names": {"front": {ink: [..]}, "back": {..}}), per printing unit
// ("density": {unit: [..]}), the spot inks the press lacks ("missing_spots"), the side last
// changed ("side"), the instrument's mode of the last targets ("xrite_mode") and the inks'
// screen colours ("rgb"). Kept as read: members it does not know survive.
// NOLINTNEXTLINE(bugprone-exception-escape): its implicit members are JsonValue's own, noexcept
struct TOKSheetDoc {
  std::string id;
  std::string rev;
  std::string name;
  JsonValue density;
  JsonValue density_names;
  JsonValue missing_spots;
  std::string side;
  std::string xrite_mode;
  JsonValue rgb;
  std::string saved_by;
  std::string timestamp;
  TKeptMembers kept_;
};
QX_RECORD(TOKSheetDoc, QX_FIELD_AS(id, "_id"), QX_FIELD_AS(rev, "_rev"), QX_FIELD(name),
          QX_FIELD(density), QX_FIELD(density_names), QX_FIELD(missing_spots), QX_FIELD(side),
          QX_FIELD(xrite_mode), QX_FIELD(rgb), QX_FIELD(saved_by), QX_FIELD(timestamp))

// A printing unit of one side of the press document.
struct TPressUnit {
  std::int64_t unit = 0;
  std::string name;  // "empty": no ink
  std::string scanname;
  std::vector<double> zonesettingsx;
  TKeptMembers kept_;
};
QX_RECORD(TPressUnit, QX_FIELD(unit), QX_FIELD(name), QX_FIELD(scanname), QX_FIELD(zonesettingsx))

// "press-halden" in "ostrel-central", written by the press-side programs: the press's inked
// units per side, its ink keys, the current job. Kept as read.
// NOLINTNEXTLINE(bugprone-exception-escape): its implicit members are JsonValue's own, noexcept
struct TPressDoc {
  std::string id;
  std::string rev;
  std::string currentjob_name;
  std::int64_t keys = 0;
  std::vector<TPressUnit> front;
  std::vector<TPressUnit> back;
  TKeptMembers kept_;
};
QX_RECORD(TPressDoc, QX_FIELD_AS(id, "_id"), QX_FIELD_AS(rev, "_rev"), QX_FIELD(currentjob_name),
          QX_FIELD(keys), QX_FIELD(front), QX_FIELD(back))

// A document the cockpit carries without interpreting it beyond its id and revision (the
// report, the aliases, a command): everything else is kept as read.
struct TStoredDocument {
  std::string id;
  std::string rev;
  TKeptMembers kept_;
};
QX_RECORD(TStoredDocument, QX_FIELD_AS(id, "_id"), QX_FIELD_AS(rev, "_rev"))

// One file of a folder listing (GetOldestFilesInFolder). ModifiedTime is local time as
// yyyy-mm-ddThh:nn:ss.
struct TSearchRecDB {
  std::string Name;
  std::string ModifiedTime;
  std::int64_t Size = 0;
  std::string SizeFormatted;
};
QX_RECORD(TSearchRecDB, QX_FIELD(Name), QX_FIELD(ModifiedTime), QX_FIELD(Size),
          QX_FIELD(SizeFormatted))

// The configuration with every field empty, zero or false, written with the defaults, and
// "enable_press_sync" true: what a stored configuration is completed with.
JsonValue DefaultConfigurationJson();
// The empty job status (written with its defaults: "_id" "status", zeros).
JsonValue EmptyStatusJson();
// "measurement_" + number.
std::string MeasurementId(std::int64_t number);

// The same document apart from its revision, whatever the order of the members.
bool SameDocument(const JsonValue& stored, const JsonValue& candidate);

}  // namespace qx
