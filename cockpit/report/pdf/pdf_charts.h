#pragma once
// The report's two vector charts: ΔE00 per sheet as lines (with tolerance levels), and the
// distribution of ΔE00 as grouped bars. Each series carries its name: lines are labelled at
// their end and dashed apart, bars stand in the legend's order, so no series is told by its
// colour alone.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pdf_canvas.h"

namespace qx::pdf {

struct TSeriesStyle {
  std::string name;
  TRgb colour;
  std::vector<double> dash;  // empty: solid
};

// An ink's colour in the charts, and a dash of its own by its place among the side's inks.
TSeriesStyle InkStyle(const std::string& ink, const std::string& shownName, std::size_t index);

// A horizontal (trend) or vertical (distribution) line at `value`, labelled.
struct TChartLevel {
  double value = 0;
  std::string label;
};

struct TTrendChart {
  std::string xLabel;
  std::string yLabel;
  std::vector<TSeriesStyle> styles;
  std::vector<std::vector<std::pair<double, double>>> points;  // per series: (sheet, ΔE00)
  std::vector<TChartLevel> levels;
};

struct TDistributionChart {
  std::string xLabel;
  std::string yLabel;
  std::string order;  // says the bars' order within a bin
  double binWidth = 0;
  std::vector<TSeriesStyle> styles;
  std::vector<std::vector<std::int64_t>> counts;  // per series, per bin
  std::vector<TChartLevel> levels;
};

// Room the distribution's note on the bars' order takes below it.
inline constexpr double kOrderNote = 16;

// Each draws at the canvas's y over the full width, `height` points high with its axes, the
// ticks' numbers with `decimalSeparator`.
void DrawTrendChart(TCanvas& canvas, const TTrendChart& chart, double height,
                    char decimalSeparator);
void DrawDistributionChart(TCanvas& canvas, const TDistributionChart& chart, double height,
                           char decimalSeparator);

}  // namespace qx::pdf
