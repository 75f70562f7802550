#include "pdf_charts.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "text/strings.h"

namespace qx::pdf {
namespace {

constexpr double kAxisLeft = 34;    // room for the y ticks' texts
constexpr double kAxisBottom = 26;  // room for the x ticks' texts and the axis label
constexpr double kLabelRoom = 96;   // right of the plot: the lines' names, the legend

// A tick step of 1, 2 or 5 × 10^n giving about `ticks` ticks over `range`.
double NiceStep(double range, int ticks) {
  if (range <= 0) return 1;
  const double raw = range / ticks;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  const double unit = raw / power;
  return (unit <= 1 ? 1 : unit <= 2 ? 2 : unit <= 5 ? 5 : 10) * power;
}

std::string TickText(double value, double step, char separator) {
  // As many decimals as the step has, up to two.
  int decimals = 0;
  while (decimals < 2 && std::fabs(step * std::pow(10.0, decimals) -
                                   std::round(step * std::pow(10.0, decimals))) > 1e-9)
    ++decimals;
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, std::fabs(value) < 1e-12 ? 0 : value,
                                 std::chars_format::fixed, decimals);
  std::string out(text, end.ptr);
  if (const auto point = out.find('.'); point != std::string::npos) out[point] = separator;
  return out;
}

void SetStyle(cairo_t* cr, const TSeriesStyle& style, double width) {
  cairo_set_source_rgb(cr, style.colour.r, style.colour.g, style.colour.b);
  cairo_set_line_width(cr, width);
  cairo_set_dash(cr, style.dash.data(), static_cast<int>(style.dash.size()), 0);
}

struct TPlot {
  double left, top, width, height;
  double xMin, xMax, yMax;
  double X(double v) const { return left + (v - xMin) / (xMax - xMin) * width; }
  double Y(double v) const { return top + height - v / yMax * height; }
};

// Frame, grid and y ticks from 0 to the plot's yMax, the axis labels.
void DrawAxes(TCanvas& canvas, const TPlot& plot, double yStep, const std::string& xLabel,
              const std::string& yLabel, char separator) {
  cairo_t* cr = canvas.Cairo();
  cairo_set_dash(cr, nullptr, 0, 0);
  cairo_set_line_width(cr, 0.3);
  cairo_set_source_rgb(cr, 0.8, 0.8, 0.8);
  const auto ticks = static_cast<int>(std::round(plot.yMax / yStep));
  for (int k = 1; k < ticks; ++k) {
    cairo_move_to(cr, plot.left, plot.Y(k * yStep));
    cairo_line_to(cr, plot.left + plot.width, plot.Y(k * yStep));
  }
  cairo_stroke(cr);
  for (int k = 0; k <= ticks; ++k) {
    const double v = k * yStep;
    const std::string tick = TickText(v, yStep, separator);
    canvas.Text(tick, TFont::Small, plot.left - kAxisLeft, plot.Y(v) - 4.5, kAxisLeft - 3,
                TAlign::Right);
  }
  cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
  cairo_set_line_width(cr, 0.7);
  cairo_rectangle(cr, plot.left, plot.top, plot.width, plot.height);
  cairo_stroke(cr);
  canvas.Text(yLabel, TFont::SmallBold, plot.left + 3, plot.top - 10);
  canvas.Text(xLabel, TFont::SmallBold, plot.left, plot.top + plot.height + 14, plot.width,
              TAlign::Center);
}

// The levels' lines, and their labels on a white ground (no line runs through a label): above
// a horizontal line at the left, shifted right past the label before it when the two would
// overlap; beside a vertical line at the top, each label a line lower than the one before, left
// of its line when it would leave the plot.
void DrawLevelLines(TCanvas& canvas, const TPlot& plot, const std::vector<TChartLevel>& levels,
                    bool horizontal) {
  cairo_t* cr = canvas.Cairo();
  const double dash[] = {5, 3};
  cairo_set_dash(cr, dash, 2, 0);
  cairo_set_line_width(cr, 1);
  cairo_set_source_rgb(cr, 0.75, 0.1, 0.1);
  for (const TChartLevel& level : levels) {
    if (horizontal) {
      cairo_move_to(cr, plot.left, plot.Y(level.value));
      cairo_line_to(cr, plot.left + plot.width, plot.Y(level.value));
    } else {
      cairo_move_to(cr, plot.X(level.value), plot.top);
      cairo_line_to(cr, plot.X(level.value), plot.top + plot.height);
    }
  }
  cairo_stroke(cr);
  cairo_set_dash(cr, nullptr, 0, 0);
}

// Drawn after the data, so that no line of it hides a label.
void DrawLevelLabels(TCanvas& canvas, const TPlot& plot, const std::vector<TChartLevel>& levels,
                     bool horizontal) {
  cairo_t* cr = canvas.Cairo();
  double lastY = -1000, lastRight = 0;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    const TSize size = canvas.Measure(levels[i].label, TFont::Small);
    double x = 0, y = 0;
    if (horizontal) {
      y = plot.Y(levels[i].value) - 9;
      x = std::fabs(y - lastY) < 9 ? lastRight + 8 : plot.left + 3;
      lastY = y;
      lastRight = x + size.width;
    } else {
      const double at = plot.X(levels[i].value);
      x = at + 2 + size.width > plot.left + plot.width ? at - 2 - size.width : at + 2;
      y = plot.top + 2 + 9 * static_cast<double>(i);
    }
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, x - 1, y, size.width + 2, size.height);
    cairo_fill(cr);
    canvas.Text(levels[i].label, TFont::Small, x, y, 0, TAlign::Left, {0.6, 0.05, 0.05});
  }
}

}  // namespace

TSeriesStyle InkStyle(const std::string& ink, const std::string& shownName, std::size_t index) {
  static const std::vector<double> kDashes[] = {{}, {5, 2}, {1.5, 1.5}, {6, 2, 1.5, 2}, {3, 3}};
  static const TRgb kSpots[] = {
      {0.9, 0.45, 0.05}, {0.1, 0.55, 0.3}, {0.5, 0.3, 0.75}, {0.55, 0.35, 0.2}};
  const std::string lower = LowerAscii(ink);
  // Yellow a little darker than the ink, to be seen on white.
  const TRgb colour = lower == "black"     ? TRgb{0.1, 0.1, 0.1}
                      : lower == "cyan"    ? TRgb{0, 0.6, 0.86}
                      : lower == "magenta" ? TRgb{0.85, 0.05, 0.5}
                      : lower == "yellow"  ? TRgb{0.85, 0.7, 0}
                                           : kSpots[index % std::size(kSpots)];
  return {shownName, colour, kDashes[index % std::size(kDashes)]};
}

void DrawTrendChart(TCanvas& canvas, const TTrendChart& chart, double height, char separator) {
  canvas.Reserve(height);
  double xMin = 0, xMax = 1, yMax = 0;
  bool any = false;
  for (const auto& series : chart.points) {
    for (const auto& [x, v] : series) {
      xMin = any ? std::min(xMin, x) : x;
      xMax = any ? std::max(xMax, x) : x;
      yMax = std::max(yMax, v);
      any = true;
    }
  }
  for (const TChartLevel& level : chart.levels)
    yMax = std::max(yMax, level.value * 1.15);
  if (xMax <= xMin) xMax = xMin + 1;
  const double yStep = NiceStep(yMax > 0 ? yMax : 1, 5);
  yMax = std::ceil((yMax > 0 ? yMax : 1) / yStep - 1e-9) * yStep;
  const TPlot plot{canvas.Left() + kAxisLeft,
                   canvas.y + 12,
                   canvas.Width() - kAxisLeft - kLabelRoom,
                   height - 12 - kAxisBottom,
                   xMin,
                   xMax,
                   yMax};
  DrawAxes(canvas, plot, yStep, chart.xLabel, chart.yLabel, separator);
  cairo_t* cr = canvas.Cairo();
  // x ticks: sheet numbers.
  const double xStep = std::max(1.0, NiceStep(xMax - xMin, 8));
  for (auto k = static_cast<std::int64_t>(std::ceil(xMin / xStep));
       static_cast<double>(k) * xStep <= xMax + 1e-9; ++k) {
    const double v = static_cast<double>(k) * xStep;
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    cairo_set_line_width(cr, 0.5);
    cairo_move_to(cr, plot.X(v), plot.top + plot.height);
    cairo_line_to(cr, plot.X(v), plot.top + plot.height + 3);
    cairo_stroke(cr);
    canvas.Text(TickText(v, 1, separator), TFont::Small, plot.X(v) - 20, plot.top + plot.height + 3,
                40, TAlign::Center);
  }
  DrawLevelLines(canvas, plot, chart.levels, true);
  // Lines, each sheet a point; a single sheet is a dot. Names at the right, pushed apart.
  std::vector<std::pair<double, std::size_t>> ends;
  for (std::size_t s = 0; s < chart.points.size() && s < chart.styles.size(); ++s) {
    const auto& series = chart.points[s];
    if (series.empty()) continue;
    SetStyle(cr, chart.styles[s], 1.1);
    for (std::size_t i = 0; i < series.size(); ++i) {
      if (i == 0)
        cairo_move_to(cr, plot.X(series[i].first), plot.Y(series[i].second));
      else
        cairo_line_to(cr, plot.X(series[i].first), plot.Y(series[i].second));
    }
    if (series.size() == 1) {
      cairo_new_path(cr);
      cairo_arc(cr, plot.X(series[0].first), plot.Y(series[0].second), 2, 0, 2 * M_PI);
      cairo_fill(cr);
    } else {
      cairo_stroke(cr);
    }
    ends.emplace_back(plot.Y(series.back().second), s);
  }
  std::sort(ends.begin(), ends.end());
  double last = plot.top - 100;
  for (auto& [y, s] : ends) {
    y = std::max(y, last + 9);
    last = y;
  }
  const double overflow = ends.empty() ? 0 : ends.back().first - (plot.top + plot.height);
  for (auto& [y, s] : ends) {
    const double labelY = overflow > 0 ? y - overflow : y;
    SetStyle(cr, chart.styles[s], 1.1);
    cairo_move_to(cr, plot.left + plot.width + 3, labelY);
    cairo_line_to(cr, plot.left + plot.width + 15, labelY);
    cairo_stroke(cr);
    canvas.Text(chart.styles[s].name, TFont::Small, plot.left + plot.width + 18, labelY - 4.5);
  }
  cairo_set_dash(cr, nullptr, 0, 0);
  DrawLevelLabels(canvas, plot, chart.levels, true);
  canvas.y += height + 6;
}

void DrawDistributionChart(TCanvas& canvas, const TDistributionChart& chart, double height,
                           char separator) {
  canvas.Reserve(height + kOrderNote);
  std::size_t bins = 0;
  std::int64_t most = 0;
  for (const auto& series : chart.counts) {
    bins = std::max(bins, series.size());
    for (std::int64_t count : series)
      most = std::max(most, count);
  }
  if (bins == 0) bins = 1;
  const double width = chart.binWidth > 0 ? chart.binWidth : 1;
  // A quarter more than the highest bar: room for the tolerances' labels at the top.
  const double highest = static_cast<double>(std::max<std::int64_t>(most, 1)) * 1.25;
  const double yStep = std::max(1.0, NiceStep(highest, 5));
  const double yMax = std::ceil(highest / yStep) * yStep;
  // Bins up to the largest tolerance, so that its line is drawn.
  for (const TChartLevel& level : chart.levels)
    bins = std::max(bins, static_cast<std::size_t>(std::floor(level.value / width)) + 1);
  const TPlot plot{canvas.Left() + kAxisLeft,
                   canvas.y + 12,
                   canvas.Width() - kAxisLeft - kLabelRoom,
                   height - 12 - kAxisBottom,
                   0,
                   static_cast<double>(bins) * width,
                   yMax};
  DrawAxes(canvas, plot, yStep, chart.xLabel, chart.yLabel, separator);
  cairo_t* cr = canvas.Cairo();
  const std::size_t series = std::min(chart.counts.size(), chart.styles.size());
  const double binPixels = plot.width / static_cast<double>(bins);
  const double barWidth = binPixels * 0.8 / static_cast<double>(std::max<std::size_t>(series, 1));
  for (std::size_t bin = 0; bin < bins; ++bin) {
    for (std::size_t s = 0; s < series; ++s) {
      const std::int64_t count = bin < chart.counts[s].size() ? chart.counts[s][bin] : 0;
      if (count <= 0) continue;
      const TRgb& c = chart.styles[s].colour;
      cairo_set_source_rgb(cr, c.r, c.g, c.b);
      const double x = plot.left + binPixels * (static_cast<double>(bin) + 0.1) +
                       barWidth * static_cast<double>(s);
      const double top = plot.Y(static_cast<double>(count));
      cairo_rectangle(cr, x, top, barWidth, plot.top + plot.height - top);
      cairo_fill(cr);
    }
  }
  // x ticks at the bins' edges, thinned to fit.
  const std::size_t every = std::max<std::size_t>(1, bins / 12 + (bins % 12 ? 1 : 0));
  for (std::size_t bin = 0; bin <= bins; bin += every) {
    const double v = static_cast<double>(bin) * width;
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    cairo_set_line_width(cr, 0.5);
    cairo_move_to(cr, plot.X(v), plot.top + plot.height);
    cairo_line_to(cr, plot.X(v), plot.top + plot.height + 3);
    cairo_stroke(cr);
    canvas.Text(TickText(v, width * static_cast<double>(every), separator), TFont::Small,
                plot.X(v) - 20, plot.top + plot.height + 3, 40, TAlign::Center);
  }
  DrawLevelLines(canvas, plot, chart.levels, false);
  DrawLevelLabels(canvas, plot, chart.levels, false);
  // The legend at the right, in the bars' order.
  double y = plot.top;
  for (std::size_t s = 0; s < series; ++s) {
    const TRgb& c = chart.styles[s].colour;
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
    cairo_rectangle(cr, plot.left + plot.width + 4, y + 1, 9, 7);
    cairo_fill(cr);
    y += canvas.Text(std::to_string(s + 1) + " " + chart.styles[s].name, TFont::Small,
                     plot.left + plot.width + 16, y, kLabelRoom - 16) +
         2;
  }
  canvas.y += height + 2;
  canvas.y += canvas.Text(chart.order, TFont::Small, canvas.Left(), canvas.y, canvas.Width()) + 6;
}

}  // namespace qx::pdf
