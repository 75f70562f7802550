#include "pdf_canvas.h"

#include <cairo-pdf.h>

#include <stdexcept>

namespace qx::pdf {
namespace {

void Check(cairo_status_t status, const char* what) {
  if (status != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error(std::string(what) + ": " + cairo_status_to_string(status));
}

// Layout in exact (unhinted) metrics: the PDF is scaled by whoever shows it.
PangoLayout* NewLayout(cairo_t* cr) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoContext* context = pango_layout_get_context(layout);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  pango_context_set_round_glyph_positions(context, FALSE);
  pango_layout_context_changed(layout);
  return layout;
}

cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

TPaper PaperOf(const std::string& name) {
  if (name == "a4") return {595.276, 841.89};
  if (name == "letter") return {612, 792};
  throw std::invalid_argument("unknown paper \"" + name + "\" (a4 or letter)");
}

TCanvas::TCanvas(TPaper paper) : paper_(paper) {
  // Order of TFont: family, size in points, bold. Tables and charts in the condensed face.
  const struct {
    const char* family;
    double size;
    bool bold;
  } fonts[] = {{"DejaVu Sans Condensed", 6.8, false}, {"DejaVu Sans Condensed", 6.8, true},
               {"DejaVu Sans", 8.5, false},           {"DejaVu Sans", 8.5, true},
               {"DejaVu Sans", 11.5, true},           {"DejaVu Sans", 16, true}};
  for (const auto& f : fonts) {
    PangoFontDescription* font = pango_font_description_from_string(f.family);
    pango_font_description_set_size(font, static_cast<int>(f.size * PANGO_SCALE));
    pango_font_description_set_weight(font, f.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    fonts_.push_back(font);
  }
  NewPage();
}

TCanvas::~TCanvas() {
  if (layout_) g_object_unref(layout_);
  if (cr_) cairo_destroy(cr_);
  for (cairo_surface_t* page : pages_)
    cairo_surface_destroy(page);
  for (PangoFontDescription* font : fonts_)
    pango_font_description_free(font);
}

void TCanvas::NewPage() {
  if (layout_) g_object_unref(layout_);
  if (cr_) cairo_destroy(cr_);
  const cairo_rectangle_t extents = {0, 0, paper_.width, paper_.height};
  cairo_surface_t* page = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
  pages_.push_back(page);
  cr_ = cairo_create(page);
  Check(cairo_status(cr_), "Cannot start a page");
  layout_ = NewLayout(cr_);
  y = Top();
}

void TCanvas::Reserve(double height) {
  if (y + height > Bottom() && y > Top()) NewPage();
}

void TCanvas::SetLayout(PangoLayout* layout, const std::string& text, TFont font, double width,
                        TAlign align) const {
  pango_layout_set_font_description(layout, fonts_[static_cast<std::size_t>(font)]);
  pango_layout_set_width(layout, width > 0 ? static_cast<int>(width * PANGO_SCALE) : -1);
  // Between words; inside a word (with a hyphen) only when it does not fit alone.
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  pango_layout_set_alignment(layout, align == TAlign::Right    ? PANGO_ALIGN_RIGHT
                                     : align == TAlign::Center ? PANGO_ALIGN_CENTER
                                                               : PANGO_ALIGN_LEFT);
  pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
}

TSize TCanvas::Measure(const std::string& text, TFont font, double width) {
  SetLayout(layout_, text, font, width, TAlign::Left);
  PangoRectangle logical;
  pango_layout_get_extents(layout_, nullptr, &logical);
  return {static_cast<double>(logical.width) / PANGO_SCALE,
          static_cast<double>(logical.height) / PANGO_SCALE};
}

double TCanvas::Text(const std::string& text, TFont font, double x, double top, double width,
                     TAlign align, TRgb colour) {
  SetLayout(layout_, text, font, width, align);
  PangoRectangle logical;
  pango_layout_get_extents(layout_, nullptr, &logical);
  cairo_set_source_rgb(cr_, colour.r, colour.g, colour.b);
  cairo_move_to(cr_, x, top);
  pango_cairo_show_layout(cr_, layout_);
  return static_cast<double>(logical.height) / PANGO_SCALE;
}

std::string TCanvas::Finish(const std::string& footerLeft,
                            const std::function<std::string(int page, int pages)>& footerRight) {
  std::string pdf;
  cairo_surface_t* surface =
      cairo_pdf_surface_create_for_stream(Append, &pdf, paper_.width, paper_.height);
  cairo_t* cr = cairo_create(surface);
  PangoLayout* layout = NewLayout(cr);
  const int pages = static_cast<int>(pages_.size());
  const double footerTop = paper_.height - kMargin + 2;
  for (int i = 0; i < pages; ++i) {
    cairo_set_source_surface(cr, pages_[static_cast<std::size_t>(i)], 0, 0);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.55, 0.55, 0.55);
    cairo_set_line_width(cr, 0.5);
    cairo_move_to(cr, Left(), footerTop - 4);
    cairo_line_to(cr, Right(), footerTop - 4);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
    SetLayout(layout, footerLeft, TFont::Small, Width() * 0.7, TAlign::Left);
    cairo_move_to(cr, Left(), footerTop);
    pango_cairo_show_layout(cr, layout);
    SetLayout(layout, footerRight(i + 1, pages), TFont::Small, Width() * 0.3, TAlign::Right);
    cairo_move_to(cr, Right() - Width() * 0.3, footerTop);
    pango_cairo_show_layout(cr, layout);
    cairo_show_page(cr);
  }
  g_object_unref(layout);
  const cairo_status_t drawn = cairo_status(cr);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  const cairo_status_t written = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  Check(drawn, "Cannot draw the PDF");
  Check(written, "Cannot write the PDF");
  return pdf;
}

}  // namespace qx::pdf
