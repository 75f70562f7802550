#pragma once
// Tables that flow across pages (the header row repeated on each), and label–value facts.

#include <string>
#include <utility>
#include <vector>

#include "pdf_canvas.h"

namespace qx::pdf {

struct TColumn {
  std::string header;
  double weight = 1;  // share of the room the cells leave (of the width when they do not fit)
  TAlign align = TAlign::Right;
};

using TTableRow = std::vector<std::string>;  // the cells

// From the canvas's y down; the canvas's y ends below the table.
void DrawTable(TCanvas& canvas, const std::vector<TColumn>& columns,
               const std::vector<TTableRow>& rows);

// Label and value pairs, `perLine` pairs side by side, the labels `label` points wide.
void DrawFacts(TCanvas& canvas, const std::vector<std::pair<std::string, std::string>>& facts,
               std::size_t perLine, double label);

// A heading of `font` with a little room above, kept on the page with `keepWith` points below.
void DrawHeading(TCanvas& canvas, const std::string& text, TFont font, double keepWith);

// A paragraph over the full width.
void DrawParagraph(TCanvas& canvas, const std::string& text, TFont font = TFont::Body);

}  // namespace qx::pdf
