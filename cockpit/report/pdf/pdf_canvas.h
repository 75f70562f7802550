#pragma once
// The pages of a report being drawn. Each page is recorded first (a cairo recording surface), so
// that the footer's "Page n of m" is written once the number of pages is known; then all are
// played into one PDF, vector throughout, with the fonts (from fontconfig, DejaVu Sans) embedded
// as subsets. Lengths in PostScript points (1/72 inch), y downwards from the page's top.

#include <cairo.h>
#include <pango/pangocairo.h>

#include <functional>
#include <string>
#include <vector>

namespace qx::pdf {

struct TPaper {
  double width = 0;
  double height = 0;
};
// "a4" (210 × 297 mm) or "letter" (8.5 × 11 in); raises std::invalid_argument for another.
TPaper PaperOf(const std::string& name);

enum class TFont { Small, SmallBold, Body, Bold, Heading, Title };
enum class TAlign { Left, Right, Center };

struct TRgb {
  double r = 0, g = 0, b = 0;
};

struct TSize {
  double width = 0;
  double height = 0;
};

class TCanvas {
 public:
  explicit TCanvas(TPaper paper);
  ~TCanvas();
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  cairo_t* Cairo() const { return cr_; }
  double Left() const { return kMargin; }
  double Right() const { return paper_.width - kMargin; }
  double Width() const { return Right() - Left(); }
  double Top() const { return kMargin; }
  double Bottom() const { return paper_.height - kMargin - kFooterHeight; }

  // Where the next block goes.
  double y = kMargin;
  // Starts a new page when `height` does not fit below y (and something is on this page).
  void Reserve(double height);
  void NewPage();

  // A text set in `font`, wrapped at `width` (0: one line).
  TSize Measure(const std::string& text, TFont font, double width = 0);
  // Draws text with its top left at (x, top), aligned within `width` when given; its height.
  double Text(const std::string& text, TFont font, double x, double top, double width = 0,
              TAlign align = TAlign::Left, TRgb colour = {});

  // The PDF: the recorded pages, each with `footer(page, pages)` left and its page text right.
  std::string Finish(const std::string& footerLeft,
                     const std::function<std::string(int page, int pages)>& footerRight);

  static constexpr double kMargin = 34;  // 12 mm
  static constexpr double kFooterHeight = 16;

 private:
  void SetLayout(PangoLayout* layout, const std::string& text, TFont font, double width,
                 TAlign align) const;

  TPaper paper_;
  std::vector<cairo_surface_t*> pages_;
  cairo_t* cr_ = nullptr;
  PangoLayout* layout_ = nullptr;
  std::vector<PangoFontDescription*> fonts_;
};

}  // namespace qx::pdf
