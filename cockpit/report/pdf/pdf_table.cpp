#include "pdf_table.h"

#include <algorithm>

namespace qx::pdf {
namespace {

constexpr double kPad = 2;
constexpr double kLongestWord = 50;

// The widest word of `text` set in `font`.
double WidestWord(TCanvas& canvas, const std::string& text, TFont font) {
  double widest = 0;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find(' ', start), text.size());
    widest = std::max(widest, canvas.Measure(text.substr(start, end - start), font).width);
    start = end + 1;
  }
  return widest;
}

// Each column as wide as its widest cell on one line and its header's widest word; what the page
// has beyond that goes to the headers that would wrap, then to all by weight. When the cells do
// not fit on one line, each column gets its widest word and the rest goes to the columns of
// numbers first, then to those that lack least, so that cells wrap between words in as few
// columns as can be; only when even the words do not fit, the columns are cut by weight.
std::vector<double> ColumnWidths(TCanvas& canvas, const std::vector<TColumn>& columns,
                                 const std::vector<TTableRow>& rows) {
  const std::size_t n = columns.size();
  std::vector<double> natural(n, 0), minimal(n, 0), header(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    header[i] = canvas.Measure(columns[i].header, TFont::SmallBold).width + 2 * kPad;
    // A long compound ("Dichteabweichung") is hyphenated rather than widening its column.
    minimal[i] =
        std::min(WidestWord(canvas, columns[i].header, TFont::SmallBold), kLongestWord) + 2 * kPad;
    natural[i] = minimal[i];
  }
  for (const TTableRow& row : rows) {
    for (std::size_t i = 0; i < n && i < row.size(); ++i) {
      const double width = canvas.Measure(row[i], TFont::Small).width + 2 * kPad;
      if (width <= minimal[i]) continue;
      natural[i] = std::max(natural[i], width);
      minimal[i] = std::max(minimal[i], WidestWord(canvas, row[i], TFont::Small) + 2 * kPad);
    }
  }
  double weights = 0, naturalSum = 0, minimalSum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    weights += columns[i].weight;
    naturalSum += natural[i];
    minimalSum += minimal[i];
  }
  std::vector<double> widths(n);
  if (naturalSum > canvas.Width()) {
    if (minimalSum > canvas.Width()) {
      for (std::size_t i = 0; i < n; ++i)
        widths[i] = canvas.Width() * columns[i].weight / weights;
      return widths;
    }
    // The columns that lack least get their full width first: fewest cells wrap.
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i)
      order[i] = i;
    // Numbers (right-aligned) before words (left-aligned), which wrap more readably.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      const bool wordsA = columns[a].align == TAlign::Left;
      const bool wordsB = columns[b].align == TAlign::Left;
      if (wordsA != wordsB) return wordsB;
      return natural[a] - minimal[a] < natural[b] - minimal[b];
    });
    double room = canvas.Width() - minimalSum;
    for (const std::size_t i : order) {
      const double more = std::min(room, natural[i] - minimal[i]);
      widths[i] = minimal[i] + more;
      room -= more;
    }
    return widths;
  }
  double room = canvas.Width() - naturalSum, wanted = 0;
  for (std::size_t i = 0; i < n; ++i)
    wanted += std::max(0.0, header[i] - natural[i]);
  const double share = wanted > 0 ? std::min(1.0, room / wanted) : 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double more = std::max(0.0, header[i] - natural[i]) * share;
    widths[i] = natural[i] + more;
    room -= more;
  }
  for (std::size_t i = 0; i < n; ++i)
    widths[i] += room * columns[i].weight / weights;
  return widths;
}

double RowHeight(TCanvas& canvas, const std::vector<std::string>& cells,
                 const std::vector<double>& widths, TFont font) {
  double height = 0;
  for (std::size_t i = 0; i < cells.size() && i < widths.size(); ++i)
    height = std::max(height, canvas.Measure(cells[i], font, widths[i] - 2 * kPad).height);
  return height + 2 * kPad;
}

void DrawRow(TCanvas& canvas, const std::vector<std::string>& cells,
             const std::vector<TColumn>& columns, const std::vector<double>& widths, TFont font,
             double height, double shade) {
  cairo_t* cr = canvas.Cairo();
  if (shade < 1) {
    cairo_set_source_rgb(cr, shade, shade, shade);
    cairo_rectangle(cr, canvas.Left(), canvas.y, canvas.Width(), height);
    cairo_fill(cr);
  }
  double x = canvas.Left();
  for (std::size_t i = 0; i < cells.size() && i < widths.size(); ++i) {
    canvas.Text(cells[i], font, x + kPad, canvas.y + kPad, widths[i] - 2 * kPad, columns[i].align);
    x += widths[i];
  }
  canvas.y += height;
}

void Rule(TCanvas& canvas, double width) {
  cairo_t* cr = canvas.Cairo();
  cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
  cairo_set_line_width(cr, width);
  cairo_move_to(cr, canvas.Left(), canvas.y);
  cairo_line_to(cr, canvas.Right(), canvas.y);
  cairo_stroke(cr);
}

}  // namespace

void DrawTable(TCanvas& canvas, const std::vector<TColumn>& columns,
               const std::vector<TTableRow>& rows) {
  const std::vector<double> widths = ColumnWidths(canvas, columns, rows);
  std::vector<std::string> headers;
  for (const TColumn& column : columns)
    headers.push_back(column.header);
  const double headerHeight = RowHeight(canvas, headers, widths, TFont::SmallBold);
  auto header = [&] {
    DrawRow(canvas, headers, columns, widths, TFont::SmallBold, headerHeight, 0.86);
    Rule(canvas, 0.6);
  };
  const double firstRow = rows.empty() ? 0 : RowHeight(canvas, rows.front(), widths, TFont::Small);
  canvas.Reserve(headerHeight + firstRow);
  header();
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const double height = RowHeight(canvas, rows[r], widths, TFont::Small);
    if (canvas.y + height > canvas.Bottom()) {
      canvas.NewPage();
      header();
    }
    DrawRow(canvas, rows[r], columns, widths, TFont::Small, height, r % 2 ? 0.95 : 1);
  }
  Rule(canvas, 0.6);
  canvas.y += 8;
}

void DrawFacts(TCanvas& canvas, const std::vector<std::pair<std::string, std::string>>& facts,
               std::size_t perLine, double label) {
  const double column = canvas.Width() / static_cast<double>(perLine);
  // The labels' column widens for a word that would not fit in it.
  for (const auto& fact : facts)
    label = std::min(std::max(label, WidestWord(canvas, fact.first, TFont::Bold) + 6), column / 2);
  for (std::size_t i = 0; i < facts.size(); i += perLine) {
    double height = 0;
    for (std::size_t j = i; j < i + perLine && j < facts.size(); ++j) {
      height = std::max({height, canvas.Measure(facts[j].first, TFont::Bold, label - 6).height,
                         canvas.Measure(facts[j].second, TFont::Body, column - label - 8).height});
    }
    canvas.Reserve(height);
    for (std::size_t j = i; j < i + perLine && j < facts.size(); ++j) {
      const double x = canvas.Left() + static_cast<double>(j - i) * column;
      canvas.Text(facts[j].first, TFont::Bold, x, canvas.y, label - 6);
      canvas.Text(facts[j].second, TFont::Body, x + label, canvas.y, column - label - 8);
    }
    canvas.y += height + 2;
  }
  canvas.y += 6;
}

void DrawHeading(TCanvas& canvas, const std::string& text, TFont font, double keepWith) {
  const double height = canvas.Measure(text, font, canvas.Width()).height;
  canvas.y += 6;
  canvas.Reserve(height + 4 + keepWith);
  canvas.y += canvas.Text(text, font, canvas.Left(), canvas.y, canvas.Width()) + 4;
}

void DrawParagraph(TCanvas& canvas, const std::string& text, TFont font) {
  const double height = canvas.Measure(text, font, canvas.Width()).height;
  canvas.Reserve(height);
  canvas.y += canvas.Text(text, font, canvas.Left(), canvas.y, canvas.Width()) + 3;
}

}  // namespace qx::pdf
