// A job's colour report against figures worked out by hand. The colours are neutral greys
// (a* = b* = 0), for which CIEDE2000 is |ΔL*| / SL with SL = 1 + 0.015 (L̄ − 50)² / √(20 + (L̄ −
// 50)²): the test computes that itself, independent of the library's full formula, to the two
// decimals the colorimetry library gives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "program_output.h"
#include "report/print_characteristics.h"
#include "report/report_figures.h"

namespace qx {
namespace {

double GreyDeltaE(double l1, double l2) {
  const double mean = (l1 + l2) / 2 - 50;
  const double de = std::abs(l1 - l2) / (1 + 0.015 * mean * mean / std::sqrt(20 + mean * mean));
  return std::round(de * 100) / 100;
}

struct TInkAt {
  const char* ink;
  double L;
  double density;
  double deMax = 0;
};

TSheetRow Sheet(const char* side, std::int64_t sheet, const std::vector<TInkAt>& inks,
                double targetL = 52) {
  TSheetRow row;
  row.side = side;
  row.sheet = sheet;
  row.number = sheet + (std::string(side) == "back" ? 1000 : 0);
  row.time = "2026-03-02T08:" + std::string(sheet < 10 ? "0" : "") + std::to_string(sheet) + ":00";
  for (const TInkAt& at : inks) {
    TSheetInk ink;
    ink.ink = at.ink;
    ink.solids = 8;
    ink.density = at.density;
    ink.density_targets = 8;
    ink.target_density = 1.8;
    ink.density_difference = at.density - 1.8;
    ink.lab = {at.L, 0, 0};
    ink.lab_targets = 8;
    ink.target_lab = {targetL, 0, 0};
    ink.delta_e00_max = at.deMax;
    ink.delta_e00_max_key = 7;
    row.inks.push_back(ink);
  }
  return row;
}

constexpr const char* kSpot = "PANTONE 485 C";

// Front: sheets 1–3 make-ready, the OK sheet 3, production 4–8. Back: one sheet, no OK sheet.
TReportSource SmallJob() {
  TReportSource source;
  source.job_id = "ostrel-job-halden-20260302-080000-small-1a2b";
  source.state = "ended";
  source.config = RecordFromJson<TConfigCockpit>(ParseJson("{}"));
  source.config_source = "job-config";
  source.status.name = "Small";
  source.status.ok_sheet_number_front = 3;
  source.ok_sheet.saved_by = "anna";
  source.rows = {
      Sheet("front", 1, {{"black", 40, 1.5, 9}, {kSpot, 45, 1.2, 9}}),
      Sheet("front", 2, {{"black", 48, 1.7, 4}, {kSpot, 49, 1.4, 4}}),
      Sheet("front", 3, {{"black", 50, 1.8, 2.6}, {kSpot, 50, 1.5, 3.0}}),
      Sheet("front", 4, {{"black", 50.5, 1.80, 1}, {kSpot, 53, 1.5, 1}}),
      Sheet("front", 5, {{"black", 51, 1.82, 1}, {kSpot, 53, 1.5, 1}}),
      Sheet("front", 6, {{"black", 52, 1.78, 1}, {kSpot, 50, 1.5, 1}}),
      Sheet("front", 7, {{"black", 53.5, 1.90, 1}, {kSpot, 50, 1.5, 1}}),
      Sheet("front", 8, {{"black", 50, 1.70, 1}, {kSpot, 54, 1.5, 1}}),
      Sheet("back", 1, {{"cyan", 55, 1.4, 1}}),
  };
  return source;
}

TMeasurementReader NoMeasurement() {
  return [](std::int64_t) { return std::nullopt; };
}

TEST(ReportFigures, TheOKSheetIsMeasuredAgainstTheReference) {
  const TJobReport report = ComputeJobReport(SmallJob(), NoMeasurement(), "2026-03-03T00:00:00Z");
  ASSERT_EQ(report.sides.size(), 2u);
  const TReportSide& front = report.sides[0];
  EXPECT_EQ(front.ok_sheet.number, 3);
  EXPECT_TRUE(front.ok_sheet.measured);
  EXPECT_EQ(front.ok_sheet.time, "2026-03-02T08:03:00");
  EXPECT_EQ(front.ok_sheet.saved_by, "anna");
  ASSERT_EQ(front.ok_inks.size(), 2u);
  const TReportOKInk& black = front.ok_inks[0];
  EXPECT_NEAR(black.delta_e00, GreyDeltaE(50, 52), 1e-4);
  EXPECT_DOUBLE_EQ(black.delta_e00_max, 2.6);
  EXPECT_EQ(black.delta_e00_max_key, 7);
  EXPECT_DOUBLE_EQ(black.tolerance, 5.0);
  EXPECT_EQ(black.verdict, "within");
  // 3.0 is above 80 % of the spot's 3.5.
  EXPECT_EQ(front.ok_inks[1].verdict, "close");
  EXPECT_EQ(front.ok_verdict, "close");
  EXPECT_EQ(front.sheets, 8);
  EXPECT_EQ(front.production_sheets, 5);
  EXPECT_EQ(front.first_time, "2026-03-02T08:01:00");
  EXPECT_EQ(front.last_time, "2026-03-02T08:08:00");
}

TEST(ReportFigures, ProductionVariationAgainstTheOKSheetByHand) {
  const TJobReport report = ComputeJobReport(SmallJob(), NoMeasurement(), "");
  const TReportSide& front = report.sides[0];
  ASSERT_EQ(front.variation.size(), 2u);

  // Black: ΔL 0.5, 1, 2, 3.5, 0 on sheets 4–8; tolerance 3.0.
  const TReportVariationInk& black = front.variation[0];
  const std::vector<double> de = {GreyDeltaE(50.5, 50), GreyDeltaE(51, 50), GreyDeltaE(52, 50),
                                  GreyDeltaE(53.5, 50), 0};
  EXPECT_EQ(black.sheets, 5);
  EXPECT_NEAR(black.delta_e00_mean, (de[0] + de[1] + de[2] + de[3]) / 5, 1e-4);
  // Nearest rank of 5 values: 68 % → the 4th smallest (3.4), 95 % → the 5th.
  EXPECT_NEAR(black.delta_e00_p68, de[2], 1e-4);
  EXPECT_NEAR(black.delta_e00_p95, de[3], 1e-4);
  EXPECT_NEAR(black.delta_e00_max, de[3], 1e-4);
  EXPECT_EQ(black.delta_e00_max_sheet, 7);
  EXPECT_NEAR(black.density_mean, 1.80, 1e-9);
  EXPECT_NEAR(black.density_sd, std::sqrt(0.0208 / 4), 1e-4);
  EXPECT_DOUBLE_EQ(black.tolerance, 3.0);
  EXPECT_EQ(black.within, 4);
  EXPECT_DOUBLE_EQ(black.within_share, 0.8);
  EXPECT_DOUBLE_EQ(black.required_share, 0.68);
  EXPECT_EQ(black.verdict, "within");
  ASSERT_EQ(black.outside.size(), 1u);
  EXPECT_EQ(black.outside[0].sheet, 7);
  EXPECT_EQ(black.outside[0].time, "2026-03-02T08:07:00");

  // The spot: ΔL 3, 3, 0, 0, 4 against its 2.8: two sheets of five within.
  const TReportVariationInk& spot = front.variation[1];
  EXPECT_EQ(spot.within, 2);
  EXPECT_DOUBLE_EQ(spot.within_share, 0.4);
  EXPECT_EQ(spot.verdict, "out");
  std::vector<std::int64_t> outside;
  for (const TReportSheetFigure& s : spot.outside)
    outside.push_back(s.sheet);
  EXPECT_EQ(outside, (std::vector<std::int64_t>{4, 5, 8}));
  EXPECT_EQ(front.variation_verdict, "out");

  // The trend holds every sheet; against the OK sheet only the production ones.
  ASSERT_EQ(front.trend.size(), 8u);
  EXPECT_FALSE(front.trend[2].production);
  EXPECT_DOUBLE_EQ(front.trend[2].delta_e00_ok[0], -1);
  EXPECT_DOUBLE_EQ(front.trend[0].delta_e00_target[0], 9);
  EXPECT_TRUE(front.trend[3].production);
  EXPECT_NEAR(front.trend[6].delta_e00_ok[0], de[3], 1e-4);

  // Bins of 0.5: black 0 | 0.50 | 1.00 | 1.99 | 3.47 (bin 6); spot 0, 0 | 2.98, 2.98 (bin 5) |
  // 3.95 (bin 7).
  ASSERT_EQ(front.distribution.counts.size(), 2u);
  EXPECT_EQ(front.distribution.counts[0], (std::vector<std::int64_t>{1, 1, 1, 1, 0, 0, 1, 0}));
  EXPECT_EQ(front.distribution.counts[1], (std::vector<std::int64_t>{2, 0, 0, 0, 0, 2, 0, 1}));
}

TEST(ReportFigures, TheJobVerdictNamesWhatFailedFirstThenWhatWasNotJudged) {
  struct TCase {
    const char* name;
    std::function<void(TReportSource&)> change;
    const char* verdict;
    std::vector<std::string> codes;
  };
  const std::vector<TCase> cases = {
      {"the spot varies, the back has no OK sheet",
       [](TReportSource&) {},
       "does_not_conform",
       {"variation_out", "no_ok_sheet"}},
      {"front only, the spot held",
       [](TReportSource& s) {
         s.rows.pop_back();
         for (TSheetRow& row : s.rows)
           row.inks[1].lab.L = 50.5;
       },
       "conforms",
       {}},
      {"no OK sheet",
       [](TReportSource& s) { s.status.ok_sheet_number_front = 0; },
       "not_assessed",
       {"no_ok_sheet", "no_ok_sheet"}},
      {"an OK sheet never measured",
       [](TReportSource& s) { s.status.ok_sheet_number_front = 99; },
       "not_assessed",
       {"no_ok_sheet", "no_ok_sheet"}},
      {"one sheet, the OK sheet",
       [](TReportSource& s) {
         s.rows = {s.rows[2]};
         s.status.ok_sheet_number_front = 3;
       },
       "not_assessed",
       {"no_production"}},
      {"nothing measured", [](TReportSource& s) { s.rows.clear(); }, "not_assessed", {"no_sheets"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TReportSource source = SmallJob();
    c.change(source);
    const TJobReport report = ComputeJobReport(source, NoMeasurement(), "");
    EXPECT_EQ(report.verdict, c.verdict);
    std::vector<std::string> codes;
    for (const TReportReason& r : report.reasons)
      codes.push_back(r.code);
    EXPECT_EQ(codes, c.codes);
  }
}

TEST(ReportFigures, AVariationReasonCarriesTheShareAndTheRequiredShare) {
  const TJobReport report = ComputeJobReport(SmallJob(), NoMeasurement(), "");
  ASSERT_FALSE(report.reasons.empty());
  const TReportReason& r = report.reasons[0];
  EXPECT_EQ(r.side, "front");
  EXPECT_EQ(r.ink, kSpot);
  EXPECT_DOUBLE_EQ(r.value, 0.4);
  EXPECT_DOUBLE_EQ(r.limit, 0.68);
  // The tolerances named in the report are the ones applied, with their source and edition.
  EXPECT_EQ(report.tolerances.source, "job-config");
  EXPECT_EQ(report.tolerances.standard, "ISO 12647-2:2013");
  EXPECT_DOUBLE_EQ(report.tolerances.variation_delta_e_cmy, 2.8);
}

TEST(ReportFigures, TheRequiredShareIsCountedInWholeSheets) {
  // 68 % of 25 sheets is exactly 17: 17 within is enough, 16 is not.
  for (const int within : {16, 17}) {
    TReportSource source = SmallJob();
    source.rows.resize(3);
    for (int i = 0; i < 25; ++i)
      source.rows.push_back(
          Sheet("front", 4 + i, {{"black", i < within ? 50.0 : 60.0, 1.8}, {kSpot, 50, 1.5}}));
    const TJobReport report = ComputeJobReport(source, NoMeasurement(), "");
    EXPECT_EQ(report.sides[0].variation[0].verdict, within == 17 ? "within" : "out") << within;
  }
}

TEST(ReportFigures, NearestRankPercentiles) {
  struct TCase {
    std::vector<double> values;
    double percent;
    double expected;
  };
  const std::vector<TCase> cases = {
      {{}, 95, 0},
      {{2.5}, 68, 2.5},
      {{4, 1, 3, 2}, 68, 3},  // rank ⌈2.72⌉ = 3
      {{4, 1, 3, 2}, 95, 4},  // rank ⌈3.8⌉ = 4
      {{4, 1, 3, 2}, 50, 2},  // rank 2 exactly
      {std::vector<double>(100, 1.0), 95, 1.0},
  };
  for (const TCase& c : cases)
    EXPECT_DOUBLE_EQ(NearestRankPercentile(c.values, c.percent), c.expected);
  std::vector<double> hundred;
  for (int i = 1; i <= 100; ++i)
    hundred.push_back(i);
  EXPECT_DOUBLE_EQ(NearestRankPercentile(hundred, 68), 68);
  EXPECT_DOUBLE_EQ(NearestRankPercentile(hundred, 95), 95);
}

TBasePatch Patch(const char* type, const char* ink, int key, double density, int position = 0,
                 TLAB lab = {}) {
  TBasePatch p;
  p.PatchType = type;
  p.InkName = ink;
  p.Key = key;
  p.Density = density;
  p.TVIPosition = position;
  p.LAB = lab;
  p.IsValid = true;
  return p;
}

TEST(ReportFigures, PrintFiguresOfTheOKSheet) {
  TBaseMeasurement m;
  m.Inks = {"black"};
  m.Patches = {Patch("Solid", "black", 1, 1.7), Patch("Solid", "black", 2, 1.9),
               Patch("TVI", "black", 3, 0.5, 50), Patch("Gray", "", 4, 0, 50, {60, 1, -1}),
               Patch("Paper", "", 5, 0, 0, {95, 1, -4})};
  TBasePatch invalid = Patch("TVI", "black", 6, 1.5, 50);
  invalid.IsValid = false;
  m.Patches.push_back(invalid);
  std::vector<std::int64_t> asked;
  const TJobReport report = ComputeJobReport(
      SmallJob(),
      [&](std::int64_t number) {
        asked.push_back(number);
        return std::optional<TBaseMeasurement>(m);
      },
      "");
  const TReportPrintFigures& print = report.sides[0].print;
  EXPECT_EQ(print.sheet, 3);
  ASSERT_EQ(print.tvi.size(), 1u);
  ASSERT_EQ(print.tvi[0].tints.size(), 1u);
  const TReportTint& tint = print.tvi[0].tints[0];
  // Murray–Davies: 100 (1 − 10^−0.5) / (1 − 10^−1.8) = 69.4784; FOGRA51's black aim at 50 % is 16.
  EXPECT_NEAR(tint.tone, 69.4784, 1e-4);
  EXPECT_NEAR(tint.tvi, 19.4784, 1e-4);
  EXPECT_DOUBLE_EQ(tint.aim, 16);
  EXPECT_NEAR(tint.deviation, 3.4784, 1e-4);
  EXPECT_EQ(tint.patches, 1);
  EXPECT_EQ(tint.verdict, "close");
  // Grey 50 % against half the measured paper's a*, b*: Δa* 0.5, Δb* 1.
  ASSERT_EQ(print.grey.size(), 1u);
  EXPECT_EQ(print.grey_paper, "measured");
  EXPECT_DOUBLE_EQ(print.grey[0].aim_a, 0.5);
  EXPECT_DOUBLE_EQ(print.grey[0].aim_b, -2);
  EXPECT_NEAR(print.grey[0].dch, std::hypot(0.5, 1), 1e-4);
  EXPECT_EQ(print.grey[0].verdict, "within");
  EXPECT_EQ(print.paper.patches, 1);
  EXPECT_EQ(print.paper.verdict, "within");
  EXPECT_EQ(print.verdict, "close");
  // The back has no OK sheet: its print figures come from its latest sheet.
  EXPECT_EQ(report.sides[1].print.sheet, 1);
  // The documents read: the front's OK sheet, the back's latest.
  EXPECT_EQ(asked, (std::vector<std::int64_t>{3, 1001}));
}

// The page's console measures its print figures against the same table.
TEST(PrintCharacteristics, TheCockpitsTableIsThePagesTable) {
  const std::string script =
      "const m = await import('" QX_SOURCE_DIR
      "/ui/js/print-characteristics.js'); for (const id of ['FOGRA51','FOGRA52','FOGRA39','x']) {"
      " const a = m.printAims(id); console.log([a.id, a.tvi50.cmy, a.tvi50.black, a.paper.L,"
      " a.paper.a, a.paper.b, a.tolerance.tvi, a.tolerance.paper.L, a.tolerance.paper.a,"
      " a.tolerance.paper.b, a.tolerance.grey, m.tviAim(a, true, 50)].join(' ')); }";
  const std::string page =
      test::ProgramOutput({QX_NODE_PROGRAM, "--input-type=module", "-e", script});
  std::string cockpit;
  for (const char* id : {"FOGRA51", "FOGRA52", "FOGRA39", "x"}) {
    const TPrintAims a = PrintAimsOf(id);
    char line[256];
    std::snprintf(line, sizeof line, "%s %g %g %g %g %g %g %g %g %g %g %g\n", a.id.c_str(),
                  a.tvi50_cmy, a.tvi50_black, a.paper.L, a.paper.a, a.paper.b, a.tolerance_tvi,
                  a.tolerance_paper.L, a.tolerance_paper.a, a.tolerance_paper.b, a.tolerance_grey,
                  ToneValueIncreaseAim(a, true, 50));
    cockpit += line;
  }
  EXPECT_EQ(page, cockpit);
}

}  // namespace
}  // namespace qx
