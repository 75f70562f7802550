#include "pdf_report.h"

#include <algorithm>
#include <map>

#include "pdf_canvas.h"
#include "pdf_charts.h"
#include "pdf_table.h"
#include "pdf_words.h"

namespace qx::pdf {
namespace {

using TFacts = std::vector<std::pair<std::string, std::string>>;

constexpr std::size_t kReasonsInVerdict = 3;
constexpr double kChartHeight = 190;

void AddFact(TFacts& facts, const std::string& label, const std::string& value) {
  if (!value.empty()) facts.emplace_back(label, value);
}

std::string OrDash(bool has, const std::string& text) {
  return has ? text : "–";
}

// The verdict in one framed line: its symbol and words carry it, the frame's colour only repeats.
void DrawVerdict(TCanvas& canvas, const TJobReport& report, const TWords& words) {
  const std::string line = words.JobVerdict(report, kReasonsInVerdict);
  const double width = canvas.Width() - 16;
  const double height = canvas.Measure(line, TFont::Heading, width).height + 12;
  canvas.Reserve(height);
  cairo_t* cr = canvas.Cairo();
  const TRgb frame = report.verdict == "conforms"           ? TRgb{0.1, 0.5, 0.2}
                     : report.verdict == "does_not_conform" ? TRgb{0.7, 0.1, 0.1}
                                                            : TRgb{0.45, 0.45, 0.45};
  cairo_set_source_rgb(cr, frame.r, frame.g, frame.b);
  cairo_set_line_width(cr, 1.5);
  cairo_rectangle(cr, canvas.Left(), canvas.y, canvas.Width(), height);
  cairo_stroke(cr);
  canvas.Text(line, TFont::Heading, canvas.Left() + 8, canvas.y + 6, width);
  canvas.y += height + 6;
  if (report.reasons.size() > kReasonsInVerdict) {
    DrawHeading(canvas, words.t("Reasons"), TFont::Bold, 12);
    for (const TReportReason& reason : report.reasons)
      DrawParagraph(canvas, "• " + words.Reason(reason));
  }
}

void DrawJobFacts(TCanvas& canvas, const TJobReport& report, const TWords& words) {
  TFacts facts;
  AddFact(facts, words.t("Job"), report.name.empty() ? report.job_id : report.name);
  AddFact(facts, words.t("Customer"), report.customer);
  AddFact(facts, words.t("Press"),
          report.press_name.empty()
              ? report.press_id
              : report.press_name + (report.press_id.empty() || report.press_id == report.press_name
                                         ? ""
                                         : " (" + report.press_id + ")"));
  AddFact(facts, words.t("Print condition"), report.print_condition);
  AddFact(facts, words.t("Paper"), report.paper);
  AddFact(facts, words.t("Print characteristic"), report.tolerances.print_characteristic);
  AddFact(facts, words.t("State"),
          report.state == "running" ? words.t("Running")
          : report.state == "ended" ? words.t("Ended")
                                    : report.state);
  AddFact(facts, words.t("First sheet"), words.Time(report.first_time));
  AddFact(facts, words.t("Last sheet"), words.Time(report.last_time));
  for (const TReportSide& side : report.sides) {
    AddFact(facts, words.t("Sheets") + " " + words.Side(side.side),
            std::to_string(side.sheets) + " (" + std::to_string(side.production_sheets) + " " +
                words.t("in production") + ")");
    const TReportOKSheet& ok = side.ok_sheet;
    AddFact(facts, words.t("OK sheet") + " " + words.Side(side.side),
            ok.number == 0
                ? words.t("none")
                : std::to_string(ok.number) + (ok.time.empty() ? "" : ", " + words.Time(ok.time)) +
                      (ok.saved_by.empty() ? "" : ", " + words.t("saved by") + " " + ok.saved_by));
  }
  AddFact(facts, words.t("Report made"), words.Time(report.created));
  DrawFacts(canvas, facts, 2, 95);

  const TReportTolerances& tol = report.tolerances;
  DrawHeading(canvas, words.t("Tolerances"), TFont::Bold, 30);
  TFacts applied;
  AddFact(applied, words.t("Source"), words.ToleranceSource(tol.source));
  AddFact(applied, words.t("Standard"), tol.standard);
  AddFact(applied, words.t("OK sheet: largest ΔE00 (black / CMY / spot)"),
          words.Number(tol.ok_delta_e_black, 2) + " / " + words.Number(tol.ok_delta_e_cmy, 2) +
              " / " + words.Number(tol.ok_delta_e_spot, 2));
  AddFact(applied, words.t("OK sheet: density ±"), words.Number(tol.ok_density, 2));
  AddFact(applied, words.t("Production: ΔE00 (black / CMY / spot)"),
          words.Number(tol.variation_delta_e_black, 2) + " / " +
              words.Number(tol.variation_delta_e_cmy, 2) + " / " +
              words.Number(tol.variation_delta_e_spot, 2));
  AddFact(applied, words.t("Production: sheets required within"),
          words.Percent(tol.variation_required_share));
  DrawFacts(canvas, applied, 1, 240);
}

void DrawOKSheet(TCanvas& canvas, const TReportSide& side, const TWords& words) {
  const std::string tolerance = Capital(words.t("tolerance"));
  DrawHeading(canvas, words.t("OK sheet against the reference"), TFont::Bold, 40);
  if (side.ok_sheet.number == 0) {
    DrawParagraph(canvas, words.t("No OK sheet was saved on this side."));
    return;
  }
  DrawParagraph(canvas, words.t("OK sheet") + " " + std::to_string(side.ok_sheet.number) + ": " +
                            words.Verdict(side.ok_verdict));
  if (side.ok_inks.empty()) return;
  const std::vector<TColumn> columns = {{words.t("Ink"), 1.3, TAlign::Left},
                                        {words.t("Target L*a*b*"), 1.9},
                                        {words.t("Target density"), 0.9},
                                        {words.t("Measured L*a*b*"), 1.9},
                                        {words.t("Measured density"), 0.9},
                                        {words.t("ΔE00"), 0.7},
                                        {words.t("Largest ΔE00 (key)"), 1.1},
                                        {words.t("Density difference"), 0.9},
                                        {tolerance, 0.8},
                                        {words.t("Verdict"), 1.2, TAlign::Left}};
  std::vector<TTableRow> rows;
  for (const TReportOKInk& ink : side.ok_inks) {
    rows.push_back(
        {words.Ink(ink.ink), OrDash(ink.has_target_lab, words.Lab(ink.target_lab)),
         OrDash(ink.target_density > 0, words.Number(ink.target_density, 2)),
         words.Lab(ink.measured_lab), words.Number(ink.measured_density, 2),
         OrDash(ink.has_target_lab, words.Number(ink.delta_e00, 2)),
         words.Number(ink.delta_e00_max, 2) + " (" + std::to_string(ink.delta_e00_max_key) + ")",
         OrDash(ink.target_density > 0, words.Number(ink.density_difference, 2, true)),
         words.Number(ink.tolerance, 2), words.Verdict(ink.verdict)});
  }
  DrawTable(canvas, columns, rows);
}

void DrawVariation(TCanvas& canvas, const TReportSide& side, const TWords& words) {
  const std::string tolerance = Capital(words.t("tolerance"));
  DrawHeading(canvas, words.t("Production variation"), TFont::Bold, 40);
  if (side.variation.empty()) {
    DrawParagraph(canvas, words.t("No production sheets after the OK sheet"));
    return;
  }
  DrawParagraph(canvas, std::to_string(side.production_sheets) + " " +
                            words.t("production sheets against the OK sheet") + ": " +
                            words.Verdict(side.variation_verdict));
  const std::vector<TColumn> columns = {{words.t("Ink"), 1.3, TAlign::Left},
                                        {words.t("Sheets"), 0.7},
                                        {words.t("ΔE00 mean"), 0.8},
                                        {words.t("ΔE00 68th percentile"), 0.9},
                                        {words.t("ΔE00 95th percentile"), 0.9},
                                        {words.t("Largest ΔE00 (sheet)"), 1.1},
                                        {words.t("Density mean ± sd"), 1.2},
                                        {tolerance, 0.8},
                                        {words.t("Sheets within"), 0.8},
                                        {Capital(words.t("required")), 0.8},
                                        {words.t("Verdict"), 1.2, TAlign::Left}};
  std::vector<TTableRow> rows;
  for (const TReportVariationInk& ink : side.variation) {
    rows.push_back(
        {words.Ink(ink.ink), std::to_string(ink.sheets), words.Number(ink.delta_e00_mean, 2),
         words.Number(ink.delta_e00_p68, 2), words.Number(ink.delta_e00_p95, 2),
         words.Number(ink.delta_e00_max, 2) + " (" + std::to_string(ink.delta_e00_max_sheet) + ")",
         words.Number(ink.density_mean, 2) + " ± " + words.Number(ink.density_sd, 2),
         words.Number(ink.tolerance, 2), words.Percent(ink.within_share),
         words.Percent(ink.required_share), words.Verdict(ink.verdict)});
  }
  DrawTable(canvas, columns, rows);
}

void DrawOutside(TCanvas& canvas, const TReportSide& side, const TWords& words) {
  const std::string tolerance = Capital(words.t("tolerance"));
  std::vector<TTableRow> rows;
  for (const TReportVariationInk& ink : side.variation) {
    for (const TReportSheetFigure& sheet : ink.outside)
      rows.push_back({words.Ink(ink.ink), std::to_string(sheet.sheet), words.Time(sheet.time),
                      words.Number(sheet.delta_e00, 2), words.Number(ink.tolerance, 2)});
  }
  if (side.variation.empty()) return;
  DrawHeading(canvas, words.t("Sheets outside the tolerance"), TFont::Bold, 30);
  if (rows.empty()) {
    DrawParagraph(canvas, words.t("No sheet was outside the tolerance."));
    return;
  }
  DrawTable(canvas,
            {{words.t("Ink"), 1.5, TAlign::Left},
             {words.t("Sheet"), 0.8},
             {words.t("Time"), 1.6, TAlign::Left},
             {words.t("ΔE00"), 0.8},
             {tolerance, 0.8}},
            rows);
}

void DrawPrintFigures(TCanvas& canvas, const TReportSide& side, const TWords& words) {
  const std::string tolerance = Capital(words.t("tolerance"));
  const TReportPrintFigures& print = side.print;
  if (print.sheet == 0) return;
  DrawHeading(canvas,
              words.t("Print figures") + " (" + words.t("Sheet") + " " +
                  std::to_string(print.sheet) + "): " + words.Verdict(print.verdict),
              TFont::Bold, 40);
  DrawHeading(canvas, words.t("Tone value increase"), TFont::Body, 30);
  std::vector<TTableRow> tvi;
  for (const TReportTviInk& ink : print.tvi) {
    for (const TReportTint& tint : ink.tints)
      tvi.push_back({words.Ink(ink.ink), std::to_string(tint.tint) + " %",
                     words.Number(tint.density, 2),
                     OrDash(tint.has_tone, words.Number(tint.tvi, 1)),
                     OrDash(tint.has_tone, words.Number(tint.aim, 1)),
                     OrDash(tint.has_tone, words.Number(tint.deviation, 1, true)),
                     "± " + words.Number(tint.tolerance, 1), words.Verdict(tint.verdict)});
  }
  if (tvi.empty())
    DrawParagraph(canvas, words.t("No tint patches in this measurement"));
  else
    DrawTable(canvas,
              {{words.t("Ink"), 1.4, TAlign::Left},
               {words.t("Tint"), 0.7},
               {words.t("Density"), 0.8},
               {words.t("TVI"), 0.8},
               {words.t("Aim"), 0.8},
               {words.t("Deviation"), 0.8},
               {tolerance, 0.8},
               {words.t("Verdict"), 1.3, TAlign::Left}},
              tvi);

  DrawHeading(canvas, words.t("Grey balance"), TFont::Body, 30);
  std::vector<TTableRow> grey;
  for (const TReportGrey& g : print.grey) {
    grey.push_back({std::to_string(g.tone) + " %", words.Number(g.a, 2), words.Number(g.b, 2),
                    words.Number(g.aim_a, 2), words.Number(g.aim_b, 2), words.Number(g.da, 2, true),
                    words.Number(g.db, 2, true), words.Number(g.dch, 2),
                    words.Number(g.tolerance, 2), words.Verdict(g.verdict)});
  }
  if (!grey.empty() && print.grey_paper == "aim")
    DrawParagraph(
        canvas,
        words.t("No paper patches: the grey aims start from the characteristic's paper white"));
  if (grey.empty())
    DrawParagraph(canvas, words.t("No grey patches in this measurement"));
  else
    DrawTable(canvas,
              {{words.t("Tone"), 0.7, TAlign::Left},
               {"a*", 0.7},
               {"b*", 0.7},
               {words.t("Aim") + " a*", 0.7},
               {words.t("Aim") + " b*", 0.7},
               {"Δa*", 0.7},
               {"Δb*", 0.7},
               {"ΔCh", 0.7},
               {tolerance, 0.8},
               {words.t("Verdict"), 1.3, TAlign::Left}},
              grey);

  DrawHeading(canvas, words.t("Paper white"), TFont::Body, 30);
  const TReportPaper& paper = print.paper;
  if (paper.patches == 0) {
    DrawParagraph(canvas, words.t("No paper patches in this measurement"));
    return;
  }
  DrawTable(canvas,
            {{words.t("L*a*b*"), 1.5},
             {words.t("Aim"), 1.5},
             {tolerance, 1.5},
             {"ΔL*", 0.7},
             {"Δa*", 0.7},
             {"Δb*", 0.7},
             {words.t("Verdict"), 1.3, TAlign::Left}},
            {{words.Lab(paper.lab), words.Lab(paper.aim), words.Lab(paper.tolerance),
              words.Number(paper.dl, 2, true), words.Number(paper.da, 2, true),
              words.Number(paper.db, 2, true), words.Verdict(paper.verdict)}});
}

// The variation tolerances as levels: one per value, naming its inks.
std::vector<TChartLevel> ToleranceLevels(const TReportSide& side, const TWords& words) {
  std::map<double, std::string> inks;
  for (const TReportVariationInk& ink : side.variation) {
    if (ink.tolerance <= 0) continue;
    std::string& names = inks[ink.tolerance];
    names += (names.empty() ? "" : ", ") + words.Ink(ink.ink);
  }
  std::vector<TChartLevel> levels;
  for (const auto& [value, names] : inks)
    levels.push_back(
        {value, words.t("tolerance") + " " + words.Number(value, 2) + " (" + names + ")"});
  return levels;
}

void DrawCharts(TCanvas& canvas, const TReportSide& side, const TWords& words, char separator) {
  std::vector<TSeriesStyle> styles;
  for (std::size_t i = 0; i < side.inks.size(); ++i)
    styles.push_back(InkStyle(side.inks[i], words.Ink(side.inks[i]), i));
  TTrendChart trend{words.t("Sheet"), words.t("ΔE00 against the OK sheet"), styles, {}, {}};
  trend.points.resize(side.inks.size());
  bool any = false;
  for (const TReportSheet& sheet : side.trend) {
    if (!sheet.production) continue;
    for (std::size_t i = 0; i < sheet.delta_e00_ok.size() && i < trend.points.size(); ++i) {
      if (sheet.delta_e00_ok[i] < 0) continue;
      trend.points[i].emplace_back(static_cast<double>(sheet.sheet), sheet.delta_e00_ok[i]);
      any = true;
    }
  }
  if (!any) return;
  trend.levels = ToleranceLevels(side, words);
  DrawHeading(canvas, words.t("ΔE00 trend over the production sheets"), TFont::Bold, kChartHeight);
  DrawTrendChart(canvas, trend, kChartHeight, separator);

  if (side.distribution.counts.empty() || side.distribution.bin_width <= 0) return;
  TDistributionChart distribution{
      words.t("ΔE00 against the OK sheet"),
      words.t("Sheets"),
      words.t("In each bin the bars stand in the legend's order, left to right."),
      side.distribution.bin_width,
      styles,
      side.distribution.counts,
      trend.levels};
  DrawHeading(canvas, words.t("ΔE00 distribution in production"), TFont::Bold,
              kChartHeight + kOrderNote);
  DrawDistributionChart(canvas, distribution, kChartHeight, separator);
}

void DrawSide(TCanvas& canvas, const TReportSide& side, const TWords& words, char separator) {
  DrawHeading(canvas,
              words.Side(side.side) + ": " + std::to_string(side.sheets) + " " +
                  words.t("sheets measured") +
                  (side.first_time.empty()
                       ? ""
                       : ", " + words.Time(side.first_time) + " – " + words.Time(side.last_time)),
              TFont::Heading, 60);
  DrawOKSheet(canvas, side, words);
  DrawVariation(canvas, side, words);
  DrawOutside(canvas, side, words);
  DrawPrintFigures(canvas, side, words);
  DrawCharts(canvas, side, words, separator);
}

}  // namespace

std::string DrawReportPdf(const TJobReport& report, const TReportTexts& texts,
                          const std::string& paper) {
  TCanvas canvas(PaperOf(paper));
  const TWords words(texts);
  const std::string job = report.name.empty() ? report.job_id : report.name;
  canvas.y += canvas.Text(words.t("Colour report") + ": " + job, TFont::Title, canvas.Left(),
                          canvas.y, canvas.Width()) +
              8;
  DrawVerdict(canvas, report, words);
  DrawJobFacts(canvas, report, words);
  for (std::size_t i = 0; i < report.sides.size(); ++i) {
    if (i > 0) canvas.NewPage();
    DrawSide(canvas, report.sides[i], words, texts.decimal_separator);
  }
  return canvas.Finish(words.t("Colour report") + ": " + job, [&](int page, int pages) {
    return words.t("Page") + " " + std::to_string(page) + " " + words.t("of") + " " +
           std::to_string(pages);
  });
}

}  // namespace qx::pdf
