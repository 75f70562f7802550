/*
 * Turns the rows of a job's "trend" view into the figures the jobs index keeps. Per side these are
 * the sheet count, each ink's ΔE00 on the latest sheet with its share of sheets within tolerance,
 * the worst verdict, and the latest and OK sheets with their times. SummarizeJob splits rows by
 * the key's side and notes each sheet's "ts" under "side/number". It hands each side's rows to
 * SummarizeSide, which counts over every row but lists only the inks of the last one.
 * ReadJobStatus and ReadArchiveFigures fetch the inputs and read a missing status document or view
 * as empty; SetJobFigures copies the result into an index document.
 */
#include "archive/job_summary.h"

#include <cmath>
#include <map>
#include <vector>

#include "couchdb/couch_errors.h"
#include "text/helpers.h"

namespace qx {

namespace {
// A largest ΔE00 above this share of the tolerance but not above the tolerance is "close": with
// tolerance 3.0, 2.5 is close (above 2.4) and 2.4 is within.
constexpr double kCloseShare = 0.8;

// Positions in a trend row's ink entry.
constexpr std::size_t kInkName = 0;
constexpr std::size_t kInkDeMean = 5;
constexpr std::size_t kInkDeMax = 6;

// Larger is worse; any other text, "none" included, ranks 0 and so loses to every real verdict.
int Rank(const std::string& verdict) {
  if (verdict == "out") return 3;
  if (verdict == "close") return 2;
  if (verdict == "within") return 1;
  return 0;
}

// Gives 0 for a non-array, an index past the end or a non-number, so an entry short of the ΔE
// fields counts as 0 and falls within any non-negative tolerance.
double NumberAt(const JsonValue& array, std::size_t index) {
  if (!array.is_array() || index >= array.size() || !array[index].is_number()) return 0;
  return array[index].get<double>();
}

struct TInkCount {
  std::int64_t sheets = 0;
  std::int64_t within = 0;
};

// One side's rows, in sheet order.
void SummarizeSide(const std::vector<const JsonValue*>& rows, const TConfigCockpit& tolerances,
                   std::vector<TJobInkSummary>& inks, std::string& verdict) {
  // Keyed by ink name so each ink's counts span every row of the side, not only the latest sheet.
  std::map<std::string, TInkCount> counts;
  for (const JsonValue* row : rows) {
    const JsonValue* value = FindMember(*row, "value");
    const JsonValue* entries = value ? FindMember(*value, "inks") : nullptr;
    // Such a row still counts as a sheet in SummarizeJob but adds to no ink here.
    if (!entries || !entries->is_array()) continue;
    for (const JsonValue& entry : *entries) {
      const std::string ink = GetTextAt(entry, kInkName);
      TInkCount& count = counts[ink];
      ++count.sheets;
      if (NumberAt(entry, kInkDeMax) <= DeltaETolerance(ink, tolerances)) ++count.within;
    }
  }
  // Set before the early returns, so a side with no rows, or whose last row has no inks array,
  // reports "none".
  verdict = "none";
  if (rows.empty()) return;
  // Only the last row, the highest sheet number given key order, supplies the listed inks and the
  // verdict; inks seen only on earlier sheets are left out.
  const JsonValue* value = FindMember(*rows.back(), "value");
  const JsonValue* latest = value ? FindMember(*value, "inks") : nullptr;
  if (!latest || !latest->is_array()) return;
  for (const JsonValue& entry : *latest) {
    TJobInkSummary ink;
    ink.ink = GetTextAt(entry, kInkName);
    ink.de_mean = NumberAt(entry, kInkDeMean);
    ink.de_max = NumberAt(entry, kInkDeMax);
    // The last row was counted in the first loop, so each ink listed here has at least one sheet.
    const TInkCount& count = counts[ink.ink];
    ink.sheets = count.sheets;
    // Rounded to four places: 7 within of 9 sheets gives 0.77777…, times 10000 rounds to 7778, so
    // 0.7778.
    ink.within_share = count.sheets ? std::round(static_cast<double>(count.within) /
                                                 static_cast<double>(count.sheets) * 10000) /
                                          10000
                                    : 0;
    const std::string inkVerdict = DeltaEVerdict(ink.de_max, DeltaETolerance(ink.ink, tolerances));
    // Keeps the worst ink's verdict; on a tie the earlier one stays.
    if (Rank(inkVerdict) > Rank(verdict)) verdict = inkVerdict;
    inks.push_back(std::move(ink));
  }
}
}  // namespace

// Names are lower-cased first, so "Black" and "CYAN" match.
TInkKind InkKindOf(const std::string& ink) {
  const std::string name = LowerAscii(ink);
  if (name == "black") return TInkKind::Black;
  if (name == "cyan" || name == "magenta" || name == "yellow") return TInkKind::Process;
  return TInkKind::Spot;
}

// Spot breaks out of the switch and reaches the final return.
double ByInkKind(const std::string& ink, double black, double process, double spot) {
  switch (InkKindOf(ink)) {
    case TInkKind::Black:
      return black;
    case TInkKind::Process:
      return process;
    case TInkKind::Spot:
      break;
  }
  return spot;
}

double DeltaETolerance(const std::string& ink, const TConfigCockpit& tolerances) {
  return ByInkKind(ink, tolerances.tolerance_delta_e_black, tolerances.tolerance_delta_e_cmy,
                   tolerances.tolerance_delta_e_spot);
}

// On equal rank `a` is returned, so two unknown words give `a`.
std::string WorseVerdict(const std::string& a, const std::string& b) {
  return Rank(b) > Rank(a) ? b : a;
}

// Comparisons are strict: a deMax equal to the tolerance is "close", not "out".
std::string DeltaEVerdict(double deMax, double tolerance) {
  if (deMax > tolerance) return "out";
  if (deMax > tolerance * kCloseShare) return "close";
  return "within";
}

TJobFigures SummarizeJob(const JsonValue& trendRows, const TJobStatusDoc& status,
                         const TConfigCockpit& tolerances) {
  TJobFigures figures;
  std::vector<const JsonValue*> front;
  std::vector<const JsonValue*> back;
  // Keyed with the number as PrintJson prints it, while the OK-sheet lookup builds keys with
  // std::to_string, so they match only where both print the same integer; a non-number sheet gives
  // a key like "front/".
  std::map<std::string, std::string> sheetTimes;  // "side/number" -> Timestamp
  if (trendRows.is_array()) {
    for (const JsonValue& row : trendRows) {
      const JsonValue* key = FindMember(row, "key");
      // Such rows count toward no side and give no time.
      if (!key || !key->is_array() || key->size() < 2) continue;
      const std::string side = GetTextAt(*key, 0);
      const JsonValue* value = FindMember(row, "value");
      const std::string number = (*key)[1].is_number() ? PrintJson((*key)[1]) : std::string();
      if (value) sheetTimes[side + "/" + number] = GetText(*value, "ts");
      // A side other than "front" or "back" still records a time but joins neither list.
      if (side == "front") front.push_back(&row);
      if (side == "back") back.push_back(&row);
    }
  }
  figures.sheets.front = static_cast<std::int64_t>(front.size());
  figures.sheets.back = static_cast<std::int64_t>(back.size());
  SummarizeSide(front, tolerances, figures.summary.front, figures.verdict.front);
  SummarizeSide(back, tolerances, figures.summary.back, figures.verdict.back);
  // The rows come in key order: a side's last row is its highest sheet number.
  const auto latest = [](const std::vector<const JsonValue*>& rows, TJobOKSheet& sheet) {
    if (rows.empty()) return;
    const JsonValue* key = FindMember(*rows.back(), "key");
    // The first loop kept only rows whose key is an array of at least two, so this access holds; a
    // non-number sheet leaves number 0.
    if ((*key)[1].is_number()) sheet.number = (*key)[1].get<std::int64_t>();
    if (const JsonValue* value = FindMember(*rows.back(), "value"))
      sheet.time = GetText(*value, "ts");
  };
  latest(front, figures.latest.front);
  latest(back, figures.latest.back);
  figures.ok_sheets.front.number = status.ok_sheet_number_front;
  figures.ok_sheets.back.number = status.ok_sheet_number_back;
  // 0 means no OK sheet; a sheet without a row gets an empty time, and operator[] adds that key
  // only to the local map.
  if (status.ok_sheet_number_front > 0)
    figures.ok_sheets.front.time =
        sheetTimes["front/" + std::to_string(status.ok_sheet_number_front)];
  if (status.ok_sheet_number_back > 0)
    figures.ok_sheets.back.time = sheetTimes["back/" + std::to_string(status.ok_sheet_number_back)];
  return figures;
}

void SetJobFigures(TJobIndexDoc& doc, const TJobStatusDoc& status, const TJobFigures& figures) {
  // An empty name or creation time keeps what the document already holds, while all figures are
  // replaced whole.
  if (!status.name.empty()) doc.name = status.name;
  if (!status.created.empty()) doc.created = status.created;
  doc.sheets = figures.sheets;
  doc.ok_sheets = figures.ok_sheets;
  doc.latest = figures.latest;
  doc.summary = figures.summary;
  doc.verdict = figures.verdict;
}

// With no status document, the fields take the defaults RecordFromJson gives for absent members.
TJobStatusDoc ReadJobStatus(ICouchDB& couch, const std::string& database) {
  try {
    return RecordFromJson<TJobStatusDoc>(couch.GetDocument(database, kStatusId));
  } catch (const ECouchError_NotFound&) {
    return RecordFromJson<TJobStatusDoc>(JsonValue::object());
  }
}

TJobFigures ReadArchiveFigures(ICouchDB& couch, const std::string& archive,
                               const TJobStatusDoc& status, const TConfigCockpit& tolerances,
                               const TQuery& viewQuery) {
  // Starting empty means a missing view yields no sheets and "none" verdicts.
  JsonValue rows = JsonValue::array();
  try {
    rows = couch.GetView(archive, "job", "trend", viewQuery);
  } catch (const ECouchError_NotFound&) {
    // no views yet
  }
  return SummarizeJob(rows, status, tolerances);
}

}  // namespace qx
