#include "report/report_figures.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "archive/job_summary.h"
#include "colour/colors.h"
#include "colour/rounding.h"
#include "report/print_characteristics.h"
#include "text/helpers.h"

namespace qx {

namespace {
constexpr const char* kStandard = "ISO 12647-2:2013";
constexpr double kBinWidth = 0.5;
constexpr int kDecimals = -4;  // RoundTo: a power of ten
constexpr double kNoValue = -1;

double R4(double value) {
  return RoundTo(value, kDecimals);
}

TLAB RoundedLab(const TLAB& lab) {
  return {R4(lab.L), R4(lab.a), R4(lab.b)};
}

const TSheetInk* FindInk(const TSheetRow& row, const std::string& ink) {
  for (const TSheetInk& entry : row.inks) {
    if (entry.ink == ink) return &entry;
  }
  return nullptr;
}

double VariationTolerance(const std::string& ink, const TConfigCockpit& config) {
  return ByInkKind(ink, config.tolerance_variation_delta_e_black,
                   config.tolerance_variation_delta_e_cmy, config.tolerance_variation_delta_e_spot);
}

TReportTolerances TolerancesOf(const TReportSource& source) {
  const TConfigCockpit& c = source.config;
  TReportTolerances t;
  t.source = source.config_source;
  t.ok_delta_e_black = c.tolerance_delta_e_black;
  t.ok_delta_e_cmy = c.tolerance_delta_e_cmy;
  t.ok_delta_e_spot = c.tolerance_delta_e_spot;
  t.ok_density = c.tolerance_density;
  t.variation_delta_e_black = c.tolerance_variation_delta_e_black;
  t.variation_delta_e_cmy = c.tolerance_variation_delta_e_cmy;
  t.variation_delta_e_spot = c.tolerance_variation_delta_e_spot;
  t.variation_required_share = c.variation_required_share / 100;
  t.standard = kStandard;
  t.print_characteristic = PrintAimsOf(c.print_characteristic).id;
  return t;
}

// The OK sheet's inks against the job's reference.
std::vector<TReportOKInk> OKInks(const TSheetRow& ok, const TConfigCockpit& config) {
  std::vector<TReportOKInk> inks;
  for (const TSheetInk& sheetInk : ok.inks) {
    TReportOKInk ink;
    ink.ink = sheetInk.ink;
    ink.solids = sheetInk.solids;
    ink.has_target_lab = sheetInk.lab_targets > 0;
    ink.target_lab = RoundedLab(sheetInk.target_lab);
    ink.target_density = R4(sheetInk.target_density);
    ink.measured_lab = RoundedLab(sheetInk.lab);
    ink.measured_density = R4(sheetInk.density);
    ink.density_difference = R4(sheetInk.density_difference);
    ink.tolerance = DeltaETolerance(ink.ink, config);
    if (ink.has_target_lab) {
      ink.delta_e00 = R4(TColors::DeltaE2000(sheetInk.lab, sheetInk.target_lab));
      ink.delta_e00_max = R4(sheetInk.delta_e00_max);
      ink.delta_e00_max_key = sheetInk.delta_e00_max_key;
      ink.verdict = DeltaEVerdict(ink.delta_e00_max, ink.tolerance);
    }
    inks.push_back(std::move(ink));
  }
  return inks;
}

struct TSheetDeltaE {
  const TSheetRow* row;
  double deltaE;
  double density;
};

double SampleStandardDeviation(const std::vector<TSheetDeltaE>& values, double mean) {
  if (values.size() < 2) return 0;
  double sum = 0;
  for (const TSheetDeltaE& v : values)
    sum += (v.density - mean) * (v.density - mean);
  return std::sqrt(sum / static_cast<double>(values.size() - 1));
}

TReportVariationInk Variation(const TSheetInk& okInk, const std::vector<TSheetDeltaE>& values,
                              const TConfigCockpit& config) {
  TReportVariationInk v;
  v.ink = okInk.ink;
  v.sheets = static_cast<std::int64_t>(values.size());
  v.tolerance = VariationTolerance(v.ink, config);
  v.required_share = config.variation_required_share / 100;
  if (values.empty()) return v;
  std::vector<double> deltaEs;
  double sumE = 0;
  double sumD = 0;
  std::size_t largest = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const TSheetDeltaE& value = values[i];
    deltaEs.push_back(value.deltaE);
    sumE += value.deltaE;
    sumD += value.density;
    if (value.deltaE > values[largest].deltaE) largest = i;
    if (value.deltaE <= v.tolerance) {
      ++v.within;
    } else {
      v.outside.push_back({value.row->sheet, value.row->time, R4(value.deltaE)});
    }
  }
  const auto n = static_cast<double>(values.size());
  v.delta_e00_mean = R4(sumE / n);
  v.delta_e00_p68 = R4(NearestRankPercentile(deltaEs, 68));
  v.delta_e00_p95 = R4(NearestRankPercentile(deltaEs, 95));
  v.delta_e00_max = R4(values[largest].deltaE);
  v.delta_e00_max_sheet = values[largest].row->sheet;
  const double densityMean = sumD / n;
  v.density_mean = R4(densityMean);
  v.density_sd = R4(SampleStandardDeviation(values, densityMean));
  v.within_share = R4(static_cast<double>(v.within) / n);
  // Compared in whole sheets: 68 % of 25 sheets needs 17.
  const double needed = std::ceil(v.required_share * n - 1e-9);
  v.verdict = static_cast<double>(v.within) >= needed ? "within" : "out";
  return v;
}

// ---- print figures of one measurement -------------------------------------------------------

bool IsInkSolid(const TBasePatch& p) {
  return (p.PatchType == "Solid" || p.PatchType == "Spot") && p.Key >= 1 && !p.InkName.empty() &&
         p.InkName != "N/A";
}

bool HasLab(const TLAB& lab) {
  return lab.L != 0 || lab.a != 0 || lab.b != 0;
}

TLAB MeanLab(const std::vector<TLAB>& labs) {
  TLAB sum{0, 0, 0};
  for (const TLAB& lab : labs) {
    sum.L += lab.L;
    sum.a += lab.a;
    sum.b += lab.b;
  }
  const auto n = static_cast<double>(labs.size());
  return {sum.L / n, sum.a / n, sum.b / n};
}

double Mean(const std::vector<double>& values) {
  double sum = 0;
  for (double v : values)
    sum += v;
  return sum / static_cast<double>(values.size());
}

std::vector<TReportTviInk> TviInks(
    const TBaseMeasurement& m, const std::map<std::string, std::vector<double>>& solids,
    const std::map<std::string, std::map<int, std::vector<double>>>& tints,
    const TPrintAims& aims) {
  // The inks in the measurement's order, then the others by name.
  std::vector<std::string> order;
  for (const std::string& ink : m.Inks) {
    if (tints.count(ink) && std::find(order.begin(), order.end(), ink) == order.end())
      order.push_back(ink);
  }
  for (const auto& entry : tints) {
    if (std::find(order.begin(), order.end(), entry.first) == order.end())
      order.push_back(entry.first);
  }
  std::vector<TReportTviInk> inks;
  for (const std::string& name : order) {
    TReportTviInk ink;
    ink.ink = name;
    const auto solid = solids.find(name);
    const bool hasSolid = solid != solids.end();
    if (hasSolid) ink.solid_density = R4(Mean(solid->second));
    const bool black = LowerAscii(name) == "black";
    for (const auto& [tint, densities] : tints.at(name)) {
      TReportTint t;
      t.tint = tint;
      t.patches = static_cast<std::int64_t>(densities.size());
      const double density = Mean(densities);
      t.density = R4(density);
      t.aim = R4(ToneValueIncreaseAim(aims, black, tint));
      t.tolerance = aims.tolerance_tvi;
      if (hasSolid) {
        const double tone = ToneValueFromDensities(0, Mean(solid->second), density);
        t.has_tone = true;
        t.tone = R4(tone);
        t.tvi = R4(tone - tint);
        t.deviation = R4(tone - tint - ToneValueIncreaseAim(aims, black, tint));
        t.verdict = DeltaEVerdict(std::abs(t.deviation), t.tolerance);
      }
      ink.verdict = WorseVerdict(ink.verdict, t.verdict);
      ink.tints.push_back(t);
    }
    inks.push_back(std::move(ink));
  }
  return inks;
}

TReportPrintFigures PrintFigures(const TBaseMeasurement& m, std::int64_t sheet,
                                 const TPrintAims& aims) {
  TReportPrintFigures figures;
  figures.sheet = sheet;
  std::map<std::string, std::vector<double>> solids;
  std::map<std::string, std::map<int, std::vector<double>>> tints;
  std::map<int, std::vector<TLAB>> greys;
  std::vector<TLAB> papers;
  for (const TBasePatch& p : m.Patches) {
    if (!p.IsValid) continue;
    if (IsInkSolid(p)) {
      solids[p.InkName].push_back(p.Density);
    } else if (p.PatchType == "TVI") {
      if (p.TVIPosition <= 0 || p.TVIPosition >= 100) continue;
      if (p.InkName.empty() || p.InkName == "N/A") continue;
      tints[p.InkName][p.TVIPosition].push_back(p.Density);
    } else if ((p.PatchType == "Gray" || p.PatchType == "Paper") && HasLab(p.LAB)) {
      if (p.PatchType == "Paper")
        papers.push_back(p.LAB);
      else if (p.TVIPosition > 0 && p.TVIPosition <= 100)
        greys[p.TVIPosition].push_back(p.LAB);  // a grey without its tone has no aim
    }
  }
  figures.tvi = TviInks(m, solids, tints, aims);

  figures.paper.aim = aims.paper;
  figures.paper.tolerance = aims.tolerance_paper;
  TLAB base = aims.paper;
  if (!papers.empty()) {
    const TLAB lab = MeanLab(papers);
    base = lab;
    TReportPaper& paper = figures.paper;
    paper.patches = static_cast<std::int64_t>(papers.size());
    paper.lab = RoundedLab(lab);
    paper.dl = R4(lab.L - aims.paper.L);
    paper.da = R4(lab.a - aims.paper.a);
    paper.db = R4(lab.b - aims.paper.b);
    paper.verdict =
        WorseVerdict(DeltaEVerdict(std::abs(paper.dl), aims.tolerance_paper.L),
                     WorseVerdict(DeltaEVerdict(std::abs(paper.da), aims.tolerance_paper.a),
                                  DeltaEVerdict(std::abs(paper.db), aims.tolerance_paper.b)));
  }
  figures.grey_paper = papers.empty() ? "aim" : "measured";
  // The aim is the paper's a*, b* share left at the grey's tone (TColors::AdjustABForGrayBalance).
  for (const auto& [tone, labs] : greys) {
    const TLAB lab = MeanLab(labs);
    TReportGrey grey;
    grey.tone = tone;
    grey.patches = static_cast<std::int64_t>(labs.size());
    const double aimA = (100.0 - tone) * base.a / 100;
    const double aimB = (100.0 - tone) * base.b / 100;
    grey.a = R4(lab.a);
    grey.b = R4(lab.b);
    grey.aim_a = R4(aimA);
    grey.aim_b = R4(aimB);
    grey.da = R4(lab.a - aimA);
    grey.db = R4(lab.b - aimB);
    grey.dch = R4(std::hypot(lab.a - aimA, lab.b - aimB));
    grey.tolerance = aims.tolerance_grey;
    grey.verdict = DeltaEVerdict(grey.dch, grey.tolerance);
    figures.grey.push_back(grey);
  }

  figures.verdict = figures.paper.verdict;
  for (const TReportTviInk& ink : figures.tvi)
    figures.verdict = WorseVerdict(figures.verdict, ink.verdict);
  for (const TReportGrey& grey : figures.grey)
    figures.verdict = WorseVerdict(figures.verdict, grey.verdict);
  return figures;
}

// ---- one side --------------------------------------------------------------------------------

std::int64_t OKNumber(const TJobStatusDoc& status, const std::string& side) {
  return side == "front" ? status.ok_sheet_number_front : status.ok_sheet_number_back;
}

TReportSide Side(const TReportSource& source, const std::string& side,
                 const std::vector<const TSheetRow*>& rows, const TMeasurementReader& printSheet) {
  TReportSide s;
  s.side = side;
  s.sheets = static_cast<std::int64_t>(rows.size());
  for (const TSheetRow* row : rows) {
    if (s.first_time.empty() || row->time < s.first_time) s.first_time = row->time;
    if (row->time > s.last_time) s.last_time = row->time;
    for (const TSheetInk& ink : row->inks) {
      if (std::find(s.inks.begin(), s.inks.end(), ink.ink) == s.inks.end())
        s.inks.push_back(ink.ink);
    }
  }

  s.ok_sheet.number = OKNumber(source.status, side);
  const TSheetRow* ok = nullptr;
  if (s.ok_sheet.number > 0) {
    s.ok_sheet.saved_by = source.ok_sheet.saved_by;
    for (const TSheetRow* row : rows) {
      if (row->sheet == s.ok_sheet.number) ok = row;
    }
  }
  if (ok) {
    s.ok_sheet.measured = true;
    s.ok_sheet.time = ok->time;
    s.ok_inks = OKInks(*ok, source.config);
    for (const TReportOKInk& ink : s.ok_inks)
      s.ok_verdict = WorseVerdict(s.ok_verdict, ink.verdict);
  }

  // Every sheet's ΔE00 for the trend; the production sheets' against the OK sheet.
  std::map<std::string, std::vector<TSheetDeltaE>> production;
  for (const TSheetRow* row : rows) {
    TReportSheet sheet;
    sheet.sheet = row->sheet;
    sheet.time = row->time;
    sheet.production = ok && row->sheet > ok->sheet;
    if (sheet.production) ++s.production_sheets;
    for (const std::string& name : s.inks) {
      const TSheetInk* ink = FindInk(*row, name);
      sheet.delta_e00_target.push_back(ink && ink->lab_targets > 0 ? ink->delta_e00_max : kNoValue);
      const TSheetInk* reference = ok ? FindInk(*ok, name) : nullptr;
      double toOK = kNoValue;
      if (sheet.production && ink && reference) {
        toOK = TColors::DeltaE2000(ink->lab, reference->lab);
        production[name].push_back({row, toOK, ink->density});
      }
      sheet.delta_e00_ok.push_back(toOK < 0 ? kNoValue : R4(toOK));
    }
    s.trend.push_back(std::move(sheet));
  }
  if (ok) {
    for (const TSheetInk& reference : ok->inks) {
      s.variation.push_back(Variation(reference, production[reference.ink], source.config));
      s.variation_verdict = WorseVerdict(s.variation_verdict, s.variation.back().verdict);
    }
  }

  // The distribution of the production ΔE00, one bin count list per ink of the side.
  s.distribution.bin_width = kBinWidth;
  double largest = 0;
  for (const auto& entry : production) {
    for (const TSheetDeltaE& value : entry.second)
      largest = std::max(largest, value.deltaE);
  }
  const auto bins = static_cast<std::size_t>(std::floor(largest / kBinWidth)) + 1;
  for (const std::string& name : s.inks) {
    std::vector<std::int64_t> counts(production.empty() ? 0 : bins, 0);
    for (const TSheetDeltaE& value : production[name])
      ++counts[std::min(bins - 1, static_cast<std::size_t>(value.deltaE / kBinWidth))];
    s.distribution.counts.push_back(std::move(counts));
  }

  // The print figures of the OK sheet, else of the latest sheet.
  const TSheetRow* print = ok ? ok : (rows.empty() ? nullptr : rows.back());
  if (print) {
    if (const auto m = printSheet(print->number))
      s.print = PrintFigures(*m, print->sheet, PrintAimsOf(source.config.print_characteristic));
  }
  return s;
}

void AddReasons(const TReportSide& side, std::vector<TReportReason>& reasons) {
  if (side.ok_sheet.number <= 0 || !side.ok_sheet.measured) {
    reasons.push_back({"no_ok_sheet", side.side, "", 0, 0, 0});
    return;
  }
  if (side.production_sheets == 0) reasons.push_back({"no_production", side.side, "", 0, 0, 0});
  for (const TReportOKInk& ink : side.ok_inks) {
    if (ink.verdict == "out")
      reasons.push_back({"ok_sheet_out", side.side, ink.ink, 0, ink.delta_e00_max, ink.tolerance});
  }
  for (const TReportVariationInk& ink : side.variation) {
    if (ink.verdict == "out")
      reasons.push_back(
          {"variation_out", side.side, ink.ink, 0, ink.within_share, ink.required_share});
  }
  for (const TReportTviInk& ink : side.print.tvi) {
    for (const TReportTint& tint : ink.tints) {
      if (tint.verdict == "out")
        reasons.push_back(
            {"tvi_out", side.side, ink.ink, tint.tint, tint.deviation, tint.tolerance});
    }
  }
  for (const TReportGrey& grey : side.print.grey) {
    if (grey.verdict == "out")
      reasons.push_back({"grey_out", side.side, "", grey.tone, grey.dch, grey.tolerance});
  }
  const TReportPaper& paper = side.print.paper;
  if (paper.verdict == "out") {
    // The coordinate farthest beyond its tolerance.
    const std::array<std::pair<double, double>, 3> offsets = {
        {{std::abs(paper.dl), paper.tolerance.L},
         {std::abs(paper.da), paper.tolerance.a},
         {std::abs(paper.db), paper.tolerance.b}}};
    auto worst = offsets[0];
    for (const auto& offset : offsets) {
      if (offset.first - offset.second > worst.first - worst.second) worst = offset;
    }
    reasons.push_back({"paper_out", side.side, "", 0, worst.first, worst.second});
  }
}
}  // namespace

double NearestRankPercentile(std::vector<double> values, double percent) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto n = static_cast<double>(values.size());
  auto rank = static_cast<std::size_t>(std::ceil(percent * n / 100 - 1e-9));
  rank = std::clamp<std::size_t>(rank, 1, values.size());
  return values[rank - 1];
}

TJobReport ComputeJobReport(const TReportSource& source, const TMeasurementReader& printSheet,
                            const std::string& createdUtc) {
  TJobReport report;
  report.job_id = source.job_id;
  report.name = source.status.name;
  report.customer = source.status.customer;
  report.press_id = source.press_id;
  report.press_name = GetText(source.press_json, "press_name");
  if (report.press_name.empty()) report.press_name = GetText(source.press_json, "name");
  report.print_condition = GetText(source.press_json, "print_condition");
  report.paper = GetText(source.press_json, "paper");
  report.state = source.state;
  report.created = createdUtc;
  report.tolerances = TolerancesOf(source);

  for (const char* side : {"front", "back"}) {
    std::vector<const TSheetRow*> rows;
    for (const TSheetRow& row : source.rows) {
      if (row.side == side) rows.push_back(&row);
    }
    if (rows.empty()) continue;
    report.sides.push_back(Side(source, side, rows, printSheet));
    const TReportSide& s = report.sides.back();
    if (report.first_time.empty() || s.first_time < report.first_time)
      report.first_time = s.first_time;
    if (s.last_time > report.last_time) report.last_time = s.last_time;
  }

  if (report.sides.empty()) {
    report.reasons.push_back({"no_sheets", "", "", 0, 0, 0});
    report.verdict = "not_assessed";
    return report;
  }
  for (const TReportSide& side : report.sides)
    AddReasons(side, report.reasons);
  // The reasons that make a job fail come before what could not be judged.
  const auto judged = [](const TReportReason& r) {
    return r.code != "no_ok_sheet" && r.code != "no_production";
  };
  std::stable_partition(report.reasons.begin(), report.reasons.end(), judged);
  const bool assessed = std::all_of(report.reasons.begin(), report.reasons.end(), judged);
  const bool failed = !report.reasons.empty() && judged(report.reasons.front());
  report.verdict = failed ? "does_not_conform" : assessed ? "conforms" : "not_assessed";
  return report;
}

}  // namespace qx
