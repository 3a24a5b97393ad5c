// The receipt drawn by cairo: PNG as a 203 dpi printer prints it (black and
// white), and PDF.
#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "lib/receipt/page_layout.h"
#include "lib/receipt/pages.h"
#include "lib/receipt/png_file.h"
#include "lib/receipt/writers.h"

namespace {

// One deleter serves both handle types: the pointer's type picks the overload.
struct CairoFree {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Context = std::unique_ptr<cairo_t, CairoFree>;
using Surface = std::unique_ptr<cairo_surface_t, CairoFree>;

// The dark modules gather as rectangles in one path, which a single fill then paints in the
// caller's colour. The fill also empties the path, so the next line starts clean.
void DrawModules(cairo_t* cr, const PlacedLine& p) {
  const Modules& m = *p.code;
  for (int row = 0; row < m.height; ++row)
    for (int col = 0; col < m.width; ++col)
      if (m.at(col, row))
        cairo_rectangle(cr, p.codeX + col * p.moduleWidth, p.codeY + row * p.moduleHeight, p.moduleWidth,
                        p.moduleHeight);
  cairo_fill(cr);
}

void DrawText(cairo_t* cr, const PlacedLine& p, const PageLayout& layout) {
  cairo_select_font_face(cr, "DejaVu Sans Mono", CAIRO_FONT_SLANT_NORMAL,
                         p.line.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_save(cr);
  // The origin moves to the baseline before any stretch, so tall text grows from its own baseline.
  // With the scale first, a baseline at 100 would land at 200.
  cairo_translate(cr, 0, p.baseline);
  if (p.line.tall) cairo_scale(cr, 1, 2);
  // The em size is chosen so that its advance, em times kMonoAdvance, comes back to charWidth and
  // the text keeps to the printer's columns.
  cairo_set_font_size(cr, layout.geometry.charWidth / kMonoAdvance);
  cairo_move_to(cr, 0, 0);
  cairo_show_text(cr, PlacedText(p.line, layout.receipt.shape.columns).c_str());
  cairo_restore(cr);
}

// Draws in dots the lines that reach into [top, bottom); the caller's
// transformation maps them to the page.
void Draw(cairo_t* cr, const PageLayout& layout, bool crisp, double top, double bottom) {
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_font_options_t* options = cairo_font_options_create();
  // The PNG ends up with one bit a pixel, so its edges are drawn hard here instead of leaving gray
  // ones to the threshold in PackRow. The PDF keeps cairo's defaults.
  if (crisp) {
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_FULL);
  }
  cairo_set_font_options(cr, options);
  // cairo keeps its own copy of the options, so they can go at once.
  cairo_font_options_destroy(options);
  ForEachLine(layout, top, bottom, [&](const PlacedLine& p) {
    if (p.code != nullptr)
      DrawModules(cr, p);
    else
      DrawText(cr, p, layout);
  });
}

// True means an error, with its text in *error; on success *error is left alone.
bool Failed(cairo_status_t status, std::string* error) {
  if (status == CAIRO_STATUS_SUCCESS) return false;
  *error = std::string("cairo: ") + cairo_status_to_string(status);
  return true;
}

bool DrawPng(const Receipt& r, std::string* out, std::string* error) {
  PageLayout layout{r, {}, {}, 0};
  if (!LayOut(r, &layout, error)) return false;
  const int width = layout.geometry.dots;
  // One surface serves the whole page: WriteDrawnPng has used up a strip's rows before it asks for
  // the next, so memory does not grow with the receipt.
  const Surface strip(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, kStripRows));
  const auto draw = [&](int top) -> const unsigned char* {
    // A new context for each strip starts from the identity transformation, so the shifts by top
    // do not add up. The white paint wipes the strip before.
    const Context cr(cairo_create(strip.get()));
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_paint(cr.get());
    // Page row top becomes strip row 0: with top 1024, a dot at row 1030 falls on row 6.
    cairo_translate(cr.get(), 0, -top);
    Draw(cr.get(), layout, true, top, top + kStripRows);
    // cairo may hold drawing back; the flush must come before the pixels are read directly.
    cairo_surface_flush(strip.get());
    return cairo_status(cr.get()) == CAIRO_STATUS_SUCCESS ? cairo_image_surface_get_data(strip.get()) : nullptr;
  };
  // cairo reports a failed creation through the surface's status, not a null pointer, so it is
  // checked before the first draw. The height rounds up: 1500.2 dots take 1501 rows.
  if (cairo_surface_status(strip.get()) != CAIRO_STATUS_SUCCESS ||
      !WriteDrawnPng(width, static_cast<int>(std::ceil(layout.height)),
                     static_cast<std::size_t>(cairo_image_surface_get_stride(strip.get())), draw, out)) {
    *error = "no PNG was made";
    return false;
  }
  return true;
}

// closure is the string DrawPdf collects into; it must outlive the surface, which still writes
// when it is finished.
cairo_status_t AppendPdf(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

bool DrawPdf(const std::vector<Receipt>& receipts, std::string* out, std::string* error) {
  std::string pdf;
  {
    // The 1 by 1 size is only a start: each page sets its own before it is drawn. A failure on any
    // receipt returns with *out untouched.
    const Surface surface(cairo_pdf_surface_create_for_stream(AppendPdf, &pdf, 1, 1));
    if (Failed(cairo_surface_status(surface.get()), error)) return false;
    for (const Receipt& r : receipts) {
      PageLayout layout{r, {}, {}, 0};
      if (!LayOut(r, &layout, error)) return false;
      const PdfPage page = PdfPageOf(layout);
      // Each page as long as its own receipt.
      cairo_pdf_surface_set_size(surface.get(), page.width, page.height);
      const Context cr(cairo_create(surface.get()));
      // The margin is applied before the scale, so it counts in page units and not in dots.
      cairo_translate(cr.get(), page.margin, 0);
      cairo_scale(cr.get(), page.scale, page.scale);
      Draw(cr.get(), layout, false, 0, layout.height);
      // A cairo context keeps its first error and ignores later drawing, so one check after Draw
      // covers all of it.
      if (Failed(cairo_status(cr.get()), error)) return false;
      cairo_show_page(cr.get());
    }
    // Finishing writes the end of the PDF through AppendPdf, so the status is read after it and
    // pdf is moved out only then.
    cairo_surface_finish(surface.get());
    if (Failed(cairo_surface_status(surface.get()), error)) return false;
  }
  *out = std::move(pdf);
  return true;
}

}  // namespace

// C linkage keeps the name unmangled, so that the loader finds it by the text in kPagesEntry. The
// table is static: its pointer holds as long as the library stays loaded.
extern "C" __attribute__((visibility("default"))) const PageWriters* tavsat_extrato_page_writers() {
  static constexpr PageWriters kWriters{DrawPng, DrawPdf};
  return &kWriters;
}
