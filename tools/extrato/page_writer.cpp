// The receipt drawn by cairo: PNG as a 203 dpi printer prints it, and PDF.
#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "extrato/symbols.h"
#include "extrato/writers.h"

namespace {

constexpr double kMonoAdvance = 0.6021;  // DejaVu Sans Mono: advance per em
constexpr int kBarHeight = 80;
constexpr int kGap = 12;  // dots above and below a code

struct CairoFree {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Context = std::unique_ptr<cairo_t, CairoFree>;
using Surface = std::unique_ptr<cairo_surface_t, CairoFree>;

// The codes of the receipt, encoded once for measuring and drawing.
struct Drawn {
  std::vector<Modules> codes;  // one for each code line, in order
};

struct Geometry {
  int dots;
  double charWidth, lineHeight;
};

Geometry GeometryOf(const Receipt& r) {
  const int dots = PrintableDots(r.shape);
  const double w = static_cast<double>(dots) / r.shape.columns;
  return {dots, w, std::max(w * 2.0, 16.0)};
}

int CodeScale(const ReceiptLine& line, const Modules& m, const Receipt& r, int dots) {
  if (line.kind == ReceiptLine::Kind::kQr) return std::clamp(dots / m.width, 1, r.shape.paperMm == 58 ? 4 : 5);
  return std::clamp(dots / m.width, 1, 6);
}

double LineHeight(const ReceiptLine& line, const Modules* m, const Receipt& r, const Geometry& g) {
  if (line.kind == ReceiptLine::Kind::kText) return g.lineHeight * (line.tall ? 2 : 1);
  const int scale = CodeScale(line, *m, r, g.dots);
  return 2 * kGap + (line.kind == ReceiptLine::Kind::kQr ? m->height * scale : kBarHeight);
}

bool Encode(const Receipt& r, Drawn* d, std::string* error) {
  for (const ReceiptLine& line : r.lines) {
    if (line.kind == ReceiptLine::Kind::kText) continue;
    Modules m;
    const bool ok = line.kind == ReceiptLine::Kind::kQr ? QrModules(line.text, &m, error)
                                                         : BarcodeModules(line.text, &m, error);
    if (!ok) return false;
    d->codes.push_back(std::move(m));
  }
  return true;
}

double Height(const Receipt& r, const Drawn& d, const Geometry& g) {
  double h = g.lineHeight;  // a margin line above and below
  size_t code = 0;
  for (const ReceiptLine& line : r.lines)
    h += LineHeight(line, line.kind == ReceiptLine::Kind::kText ? nullptr : &d.codes[code++], r, g);
  return h + g.lineHeight;
}

void DrawModules(cairo_t* cr, const Modules& m, double x, double y, double w, double h) {
  for (int row = 0; row < m.height; ++row)
    for (int col = 0; col < m.width; ++col)
      if (m.at(col, row)) cairo_rectangle(cr, x + col * w, y + row * h, w, h);
  cairo_fill(cr);
}

// Draws in dots; the caller's transformation maps them to the page.
void Draw(cairo_t* cr, const Receipt& r, const Drawn& d, const Geometry& g, bool crisp) {
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_font_options_t* options = cairo_font_options_create();
  if (crisp) {
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_FULL);
  }
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  double y = g.lineHeight;
  size_t code = 0;
  for (const ReceiptLine& line : r.lines) {
    if (line.kind != ReceiptLine::Kind::kText) {
      const Modules& m = d.codes[code++];
      const int scale = CodeScale(line, m, r, g.dots);
      const double height = line.kind == ReceiptLine::Kind::kQr ? scale : kBarHeight;
      const double x = std::floor((g.dots - m.width * scale) / 2.0);
      DrawModules(cr, m, x, y + kGap, scale, height);
      y += LineHeight(line, &m, r, g);
      continue;
    }
    const double h = LineHeight(line, nullptr, r, g);
    cairo_select_font_face(cr, "DejaVu Sans Mono", CAIRO_FONT_SLANT_NORMAL,
                           line.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_save(cr);
    cairo_translate(cr, 0, y + h * 0.78);
    if (line.tall) cairo_scale(cr, 1, 2);
    cairo_set_font_size(cr, g.charWidth / kMonoAdvance);
    cairo_move_to(cr, 0, 0);
    cairo_show_text(cr, PlacedText(line, r.shape.columns).c_str());
    cairo_restore(cr);
    y += h;
  }
}

cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

bool Failed(cairo_status_t status, std::string* error) {
  if (status == CAIRO_STATUS_SUCCESS) return false;
  *error = std::string("cairo: ") + cairo_status_to_string(status);
  return true;
}

}  // namespace

bool WritePng(const Receipt& r, std::string* out, std::string* error) {
  Drawn d;
  if (!Encode(r, &d, error)) return false;
  const Geometry g = GeometryOf(r);
  const int height = static_cast<int>(std::ceil(Height(r, d, g)));
  const Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, g.dots, height));
  if (Failed(cairo_surface_status(surface.get()), error)) return false;
  {
    const Context cr(cairo_create(surface.get()));
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_paint(cr.get());
    Draw(cr.get(), r, d, g, true);
    if (Failed(cairo_status(cr.get()), error)) return false;
  }
  std::string png;
  if (Failed(cairo_surface_write_to_png_stream(surface.get(), Append, &png), error)) return false;
  *out = std::move(png);
  return true;
}

bool WritePdf(const Receipt& r, std::string* out, std::string* error) {
  Drawn d;
  if (!Encode(r, &d, error)) return false;
  const Geometry g = GeometryOf(r);
  // Points per dot of a 203 dpi printer; the printable width centred on the paper.
  const double scale = 72.0 / 203.0, paper = r.shape.paperMm * 72.0 / 25.4;
  const double margin = (paper - g.dots * scale) / 2;
  std::string pdf;
  {
    const Surface surface(cairo_pdf_surface_create_for_stream(Append, &pdf, paper, Height(r, d, g) * scale));
    if (Failed(cairo_surface_status(surface.get()), error)) return false;
    const Context cr(cairo_create(surface.get()));
    cairo_translate(cr.get(), margin, 0);
    cairo_scale(cr.get(), scale, scale);
    Draw(cr.get(), r, d, g, false);
    if (Failed(cairo_status(cr.get()), error)) return false;
    cairo_show_page(cr.get());
    cairo_surface_finish(surface.get());
    if (Failed(cairo_surface_status(surface.get()), error)) return false;
  }
  *out = std::move(pdf);
  return true;
}
