#pragma once
// A job's colour report: what a print buyer or an audit is shown to prove the colour of a job.
// Per side: the OK sheet against the job's reference, the production sheets after it against the
// OK sheet's own measured values, the print figures (tone value increase, grey balance, paper
// white) of the OK sheet, the ΔE00 of every sheet for the charts, and one verdict for the job.
// Computed once (report_figures.h) and drawn three ways: as JSON (`RecordToJson`) for the page
// and for other programs, and as a PDF (report_pdf.h). Every figure names the sheets it comes
// from. Language-neutral: verdicts and reasons are codes with their figures, the drawings give
// them words from the language files.

#include <cstdint>
#include <string>
#include <vector>

#include "colour/colour_records.h"
#include "records/record.h"

namespace qx {

// Verdicts: "within", "close" (above 80 % of the tolerance), "out", "none" (nothing to judge).
// A production variation is "within" or "out" (the share of sheets within against the share
// required) or "none". The job: "conforms", "does_not_conform" or "not_assessed".

// The tolerances in force and where they come from.
struct TReportTolerances {
  std::string source;  // "job-config" (kept with the archived job) or "config-cockpit"
  // The OK sheet against the reference: largest solid ΔE00 per ink, as the console judges.
  double ok_delta_e_black = 0;
  double ok_delta_e_cmy = 0;
  double ok_delta_e_spot = 0;
  double ok_density = 0;
  // The production sheets against the OK sheet: ΔE00 of an ink's mean solid, and the share of
  // sheets that must stay within it.
  double variation_delta_e_black = 0;
  double variation_delta_e_cmy = 0;
  double variation_delta_e_spot = 0;
  double variation_required_share = 0;  // 0..1
  std::string standard;                 // the edition the defaults come from
  std::string print_characteristic;     // id, e.g. "FOGRA51"
};
QX_RECORD(TReportTolerances, QX_FIELD(source), QX_FIELD(ok_delta_e_black), QX_FIELD(ok_delta_e_cmy),
          QX_FIELD(ok_delta_e_spot), QX_FIELD(ok_density), QX_FIELD(variation_delta_e_black),
          QX_FIELD(variation_delta_e_cmy), QX_FIELD(variation_delta_e_spot),
          QX_FIELD(variation_required_share), QX_FIELD(standard), QX_FIELD(print_characteristic))

// The OK sheet of a side: 0 when none was saved.
struct TReportOKSheet {
  std::int64_t number = 0;
  std::string time;       // the measurement's "Timestamp"
  std::string saved_by;   // who saved the targets ("oksheet" document), empty when unknown
  bool measured = false;  // a measurement of that sheet is in the job
};
QX_RECORD(TReportOKSheet, QX_FIELD(number), QX_FIELD(time), QX_FIELD(saved_by), QX_FIELD(measured))

// One ink of the OK sheet against the job's reference (the targets the solids were measured
// against): means of the ink's valid solids (the later patch of a key wins).
struct TReportOKInk {
  std::string ink;
  std::int64_t solids = 0;
  bool has_target_lab = false;
  TLAB target_lab;
  double target_density = 0;  // mean over the keys with a target; 0: none
  TLAB measured_lab;
  double measured_density = 0;
  double delta_e00 = 0;      // of the mean measured against the mean target L*a*b*
  double delta_e00_max = 0;  // the largest of the solids' own ΔE00 (the console's figure)
  std::int64_t delta_e00_max_key = 0;
  double density_difference = 0;  // mean of (density − target) over the keys with a target
  double tolerance = 0;
  std::string verdict = "none";  // of delta_e00_max against tolerance
};
QX_RECORD(TReportOKInk, QX_FIELD(ink), QX_FIELD(solids), QX_FIELD(has_target_lab),
          QX_FIELD(target_lab), QX_FIELD(target_density), QX_FIELD(measured_lab),
          QX_FIELD(measured_density), QX_FIELD(delta_e00), QX_FIELD(delta_e00_max),
          QX_FIELD(delta_e00_max_key), QX_FIELD(density_difference), QX_FIELD(tolerance),
          QX_FIELD_DEFAULT(verdict, "none"))

// A sheet whose ink fell outside the production variation tolerance.
struct TReportSheetFigure {
  std::int64_t sheet = 0;
  std::string time;
  double delta_e00 = 0;
};
QX_RECORD(TReportSheetFigure, QX_FIELD(sheet), QX_FIELD(time), QX_FIELD(delta_e00))

// One ink over the production sheets (after the OK sheet), each sheet's mean solid L*a*b*
// against the OK sheet's. Percentiles by nearest rank: the smallest value with at least p % of
// the sheets at or below it (so each is a sheet's own value). Density: the sheets' mean solid
// density, its mean and sample standard deviation (0 for one sheet).
struct TReportVariationInk {
  std::string ink;
  std::int64_t sheets = 0;
  double delta_e00_mean = 0;
  double delta_e00_p68 = 0;
  double delta_e00_p95 = 0;
  double delta_e00_max = 0;
  std::int64_t delta_e00_max_sheet = 0;
  double density_mean = 0;
  double density_sd = 0;
  double tolerance = 0;
  std::int64_t within = 0;
  double within_share = 0;  // 0..1
  double required_share = 0;
  std::string verdict = "none";
  std::vector<TReportSheetFigure> outside;  // in sheet order
};
QX_RECORD(TReportVariationInk, QX_FIELD(ink), QX_FIELD(sheets), QX_FIELD(delta_e00_mean),
          QX_FIELD(delta_e00_p68), QX_FIELD(delta_e00_p95), QX_FIELD(delta_e00_max),
          QX_FIELD(delta_e00_max_sheet), QX_FIELD(density_mean), QX_FIELD(density_sd),
          QX_FIELD(tolerance), QX_FIELD(within), QX_FIELD(within_share), QX_FIELD(required_share),
          QX_FIELD_DEFAULT(verdict, "none"), QX_FIELD(outside))

// One tint of an ink: mean density of its valid patches, its tone value against the ink's mean
// solid (Murray–Davies) and the tone value increase against the characteristic's aim.
struct TReportTint {
  std::int64_t tint = 0;  // nominal, percent
  std::int64_t patches = 0;
  double density = 0;
  bool has_tone = false;  // false without a solid of the ink
  double tone = 0;
  double tvi = 0;
  double aim = 0;
  double deviation = 0;  // tvi − aim
  double tolerance = 0;
  std::string verdict = "none";
};
QX_RECORD(TReportTint, QX_FIELD(tint), QX_FIELD(patches), QX_FIELD(density), QX_FIELD(has_tone),
          QX_FIELD(tone), QX_FIELD(tvi), QX_FIELD(aim), QX_FIELD(deviation), QX_FIELD(tolerance),
          QX_FIELD_DEFAULT(verdict, "none"))

struct TReportTviInk {
  std::string ink;
  double solid_density = 0;
  std::vector<TReportTint> tints;
  std::string verdict = "none";
};
QX_RECORD(TReportTviInk, QX_FIELD(ink), QX_FIELD(solid_density), QX_FIELD(tints),
          QX_FIELD_DEFAULT(verdict, "none"))

// A grey patch group by its tone: mean a*, b* against the paper's share left at that tone.
struct TReportGrey {
  std::int64_t tone = 0;
  std::int64_t patches = 0;
  double a = 0;
  double b = 0;
  double aim_a = 0;
  double aim_b = 0;
  double da = 0;
  double db = 0;
  double dch = 0;
  double tolerance = 0;
  std::string verdict = "none";
};
QX_RECORD(TReportGrey, QX_FIELD(tone), QX_FIELD(patches), QX_FIELD(a), QX_FIELD(b), QX_FIELD(aim_a),
          QX_FIELD(aim_b), QX_FIELD(da), QX_FIELD(db), QX_FIELD(dch), QX_FIELD(tolerance),
          QX_FIELD_DEFAULT(verdict, "none"))

struct TReportPaper {
  std::int64_t patches = 0;  // 0: the sheet has no paper patch
  TLAB lab;
  TLAB aim;
  TLAB tolerance;
  double dl = 0;
  double da = 0;
  double db = 0;
  std::string verdict = "none";
};
QX_RECORD(TReportPaper, QX_FIELD(patches), QX_FIELD(lab), QX_FIELD(aim), QX_FIELD(tolerance),
          QX_FIELD(dl), QX_FIELD(da), QX_FIELD(db), QX_FIELD_DEFAULT(verdict, "none"))

// The print figures of one sheet (the OK sheet, else the side's latest) against the print
// characteristic's aims.
struct TReportPrintFigures {
  std::int64_t sheet = 0;  // 0: no sheet
  std::string grey_paper;  // "measured" or "aim": the paper the grey aims start from
  std::vector<TReportTviInk> tvi;
  std::vector<TReportGrey> grey;
  TReportPaper paper;
  std::string verdict = "none";
};
QX_RECORD(TReportPrintFigures, QX_FIELD(sheet), QX_FIELD(grey_paper), QX_FIELD(tvi), QX_FIELD(grey),
          QX_FIELD(paper), QX_FIELD_DEFAULT(verdict, "none"))

// One sheet of a side, for the trend chart: per ink (in the order of `inks` of the side) the
// largest solid ΔE00 against the job's targets (negative: no target), and for a production sheet
// the mean solid's ΔE00 against the OK sheet's (negative: not a production sheet, or the ink is
// missing on it or on the OK sheet).
struct TReportSheet {
  std::int64_t sheet = 0;
  std::string time;
  bool production = false;  // after the OK sheet
  std::vector<double> delta_e00_target;
  std::vector<double> delta_e00_ok;
};
QX_RECORD(TReportSheet, QX_FIELD(sheet), QX_FIELD(time), QX_FIELD(production),
          QX_FIELD(delta_e00_target), QX_FIELD(delta_e00_ok))

// The production ΔE00 distribution of a side: bins of `bin_width` from 0, per ink (the side's
// `inks` order) the number of production sheets whose ΔE00 falls in [i·w, (i+1)·w).
struct TReportDistribution {
  double bin_width = 0;
  std::vector<std::vector<std::int64_t>> counts;  // [ink][bin]
};
QX_RECORD(TReportDistribution, QX_FIELD(bin_width), QX_FIELD(counts))

struct TReportSide {
  std::string side;  // "front" or "back"
  std::int64_t sheets = 0;
  std::int64_t production_sheets = 0;
  std::string first_time;
  std::string last_time;
  std::vector<std::string> inks;  // as the sheets name them, in their order
  TReportOKSheet ok_sheet;
  std::vector<TReportOKInk> ok_inks;
  std::string ok_verdict = "none";
  std::vector<TReportVariationInk> variation;
  std::string variation_verdict = "none";
  TReportPrintFigures print;
  std::vector<TReportSheet> trend;
  TReportDistribution distribution;
};
QX_RECORD(TReportSide, QX_FIELD(side), QX_FIELD(sheets), QX_FIELD(production_sheets),
          QX_FIELD(first_time), QX_FIELD(last_time), QX_FIELD(inks), QX_FIELD(ok_sheet),
          QX_FIELD(ok_inks), QX_FIELD_DEFAULT(ok_verdict, "none"), QX_FIELD(variation),
          QX_FIELD_DEFAULT(variation_verdict, "none"), QX_FIELD(print), QX_FIELD(trend),
          QX_FIELD(distribution))

// Why the job does not conform or was not assessed, worst first: `code` names the rule, the
// other members what it concerns. Codes: "no_sheets", "no_ok_sheet" (side), "no_production"
// (side: the OK sheet is its last sheet), "ok_sheet_out"
// (side, ink, value = ΔE00, limit = tolerance), "variation_out" (side, ink, value = share
// within, limit = share required), "tvi_out" (side, ink, tint, value = deviation, limit),
// "grey_out" (side, tone, value = ΔCh, limit), "paper_out" (side, value = largest of |ΔL*|,
// |Δa*|, |Δb*| beyond its tolerance, limit).
struct TReportReason {
  std::string code;
  std::string side;
  std::string ink;
  std::int64_t tint = 0;
  double value = 0;
  double limit = 0;
};
QX_RECORD(TReportReason, QX_FIELD(code), QX_FIELD(side), QX_FIELD(ink), QX_FIELD(tint),
          QX_FIELD(value), QX_FIELD(limit))

struct TJobReport {
  std::string type = "job-report";
  std::string job_id;  // the archive's name; "current" for the job on press
  std::string name;
  std::string customer;
  std::string press_id;
  std::string press_name;
  std::string print_condition;  // from the press document where it names one
  std::string paper;
  std::string state;    // running, ended, ...
  std::string created;  // when the report was made, UTC
  std::string first_time;
  std::string last_time;
  TReportTolerances tolerances;
  std::string verdict = "not_assessed";
  std::vector<TReportReason> reasons;
  std::vector<TReportSide> sides;  // the sides with sheets, front first
};
QX_RECORD(TJobReport, QX_FIELD_DEFAULT(type, "job-report"), QX_FIELD(job_id), QX_FIELD(name),
          QX_FIELD(customer), QX_FIELD(press_id), QX_FIELD(press_name), QX_FIELD(print_condition),
          QX_FIELD(paper), QX_FIELD(state), QX_FIELD(created), QX_FIELD(first_time),
          QX_FIELD(last_time), QX_FIELD(tolerances), QX_FIELD_DEFAULT(verdict, "not_assessed"),
          QX_FIELD(reasons), QX_FIELD(sides))

}  // namespace qx
