// The receipt drawn by cairo: PNG as a 203 dpi printer prints it (written by
// libpng, black and white), and PDF.
#include <cairo-pdf.h>
#include <cairo.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "extrato/pages.h"
#include "extrato/symbols.h"
#include "extrato/writers.h"

namespace {

// Draws a receipt in printer dots through cairo and returns it as PNG or PDF bytes in memory. Both
// formats first encode the codes, then derive the geometry and the total height, and share Draw
// for the content. The PNG is rendered strip by strip, with StripRows feeding libpng one row at a
// time, while the PDF is a single page drawn once under a scale from dots to points. Height and
// Draw must advance by the same LineHeight and count codes alike, or the content would no longer
// fit the page.
constexpr double kMonoAdvance = 0.6021;  // DejaVu Sans Mono: advance per em
constexpr int kGap = 12;  // dots above and below a code

// One deleter serves both handle types by overload. unique_ptr does not call it for a null handle.
struct CairoFree {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Context = std::unique_ptr<cairo_t, CairoFree>;
using Surface = std::unique_ptr<cairo_surface_t, CairoFree>;

// The codes of the receipt, encoded once for measuring and drawing.
struct Drawn {
  // Text lines have no entry, so a reader needs its own counter that moves on at each code line,
  // even one it does not draw.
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

// m may be null only for a text line. A QR code of 33 modules at scale 6 takes 2 * 12 + 198 = 222
// dots; a barcode's height does not depend on its modules.
double LineHeight(const ReceiptLine& line, const Modules* m, const Receipt& r, const Geometry& g) {
  if (line.kind == ReceiptLine::Kind::kText) return g.lineHeight * (line.tall ? 2 : 1);
  const int scale = CodeScale(line, m->width, r.shape);
  return 2 * kGap + (line.kind == ReceiptLine::Kind::kQr ? m->height * scale : kBarHeightDots);
}

bool Encode(const Receipt& r, Drawn* d, std::string* error) {
  for (const ReceiptLine& line : r.lines) {
    if (line.kind == ReceiptLine::Kind::kText) continue;
    Modules m;
    const bool ok = line.kind == ReceiptLine::Kind::kQr ? QrModules(line.text, &m, error)
                                                         : BarcodeModules(line.text, &m, error);
    // The encoder has set the error. The codes gathered so far no longer match the lines, so the
    // caller must give up on d.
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
  // The rectangles collect in one path, so the whole symbol is filled by a single call.
  cairo_fill(cr);
}

// Draws in dots the lines that reach into [top, bottom); the caller's
// transformation maps them to the page.
void Draw(cairo_t* cr, const Receipt& r, const Drawn& d, const Geometry& g, bool crisp, double top, double bottom) {
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_font_options_t* options = cairo_font_options_create();
  // Without smoothing, glyphs and modules have hard edges that survive the reduction to black and
  // white in Row. The PDF keeps cairo's defaults.
  if (crisp) {
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_FULL);
  }
  cairo_set_font_options(cr, options);
  // The context has taken its own copy of the options.
  cairo_font_options_destroy(options);
  double y = g.lineHeight;
  size_t code = 0;
  for (const ReceiptLine& line : r.lines) {
    // y only grows, so no later line can reach into the range either.
    if (y >= bottom) break;
    // The counter has to move before the test that skips lines above the range; otherwise a later
    // strip would draw an earlier code in place of its own.
    const Modules* codeModules = line.kind == ReceiptLine::Kind::kText ? nullptr : &d.codes[code++];
    const double h = LineHeight(line, codeModules, r, g);
    if (y + h <= top) {
      y += h;
      continue;
    }
    if (codeModules != nullptr) {
      const Modules& m = *codeModules;
      const int scale = CodeScale(line, m.width, r.shape);
      // This is the height of one module row. A barcode has a single row, which is stretched to
      // the full bar height.
      const double height = line.kind == ReceiptLine::Kind::kQr ? scale : kBarHeightDots;
      // Centred, and rounded down to a whole dot so that the modules keep equal widths: 575 dots
      // and a code of 198 give 188, not 188.5.
      const double x = std::floor((g.dots - m.width * scale) / 2.0);
      DrawModules(cr, m, x, y + kGap, scale, height);
      y += h;
      continue;
    }
    cairo_select_font_face(cr, "DejaVu Sans Mono", CAIRO_FONT_SLANT_NORMAL,
                           line.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_save(cr);
    // Moves the origin to the baseline, 78% down the line. The save and restore around it keep the
    // shift and the stretch from adding up over the lines.
    cairo_translate(cr, 0, y + h * 0.78);
    // Stretches upwards and downwards from the baseline only, so a tall line keeps its column
    // widths.
    if (line.tall) cairo_scale(cr, 1, 2);
    // Chosen so that one advance fills one column: for 12 dots, 12 / 0.6021 is a size of about
    // 19.9.
    cairo_set_font_size(cr, g.charWidth / kMonoAdvance);
    cairo_move_to(cr, 0, 0);
    cairo_show_text(cr, PlacedText(line, r.shape.columns).c_str());
    cairo_restore(cr);
    y += h;
  }
}

bool Failed(cairo_status_t status, std::string* error) {
  if (status == CAIRO_STATUS_SUCCESS) return false;
  *error = std::string("cairo: ") + cairo_status_to_string(status);
  return true;
}

// The PNG in strips: a receipt of a thousand items is far taller than one
// image surface may be, and memory stays that of one strip.
class StripRows {
 public:
  // Keeps references to the receipt and its codes, which must outlive this object. The row buffer
  // is rounded up to whole bytes: 580 dots need 73.
  StripRows(const Receipt& r, const Drawn& d, const Geometry& g, int height)
      : r_(r), d_(d), g_(g), height_(height),
        strip_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, g.dots, kStripRows)),
        bits_(static_cast<size_t>((g.dots + 7) / 8)) {}
  bool ok() const { return cairo_surface_status(strip_.get()) == CAIRO_STATUS_SUCCESS; }
  int width() const { return g_.dots; }
  int height() const { return height_; }
  // Row y as 1-bit gray, a set bit white.
  const unsigned char* Row(int y) {
    // Rows asked for in order cause one rendering per 1024 rows, at 0, 1024, 2048 and so on. The
    // returned row is valid only until the next call, which reuses the buffer.
    if (y < top_ || y >= top_ + kStripRows) Render(y);
    // Cairo requires a flush before its pixels are read directly.
    cairo_surface_flush(strip_.get());
    const unsigned char* pixels = cairo_image_surface_get_data(strip_.get()) +
                                  static_cast<size_t>(y - top_) * cairo_image_surface_get_stride(strip_.get());
    std::fill(bits_.begin(), bits_.end(), 0);
    for (int x = 0; x < g_.dots; ++x) {
      const unsigned char* p = pixels + 4 * x;  // B G R x
      // A pixel is white from a mean brightness of 128 up. The leftmost pixel is the highest bit:
      // x = 10 sets 0x20 in byte 1.
      if (p[0] + p[1] + p[2] >= 3 * 128) bits_[static_cast<size_t>(x / 8)] |= static_cast<unsigned char>(0x80 >> (x % 8));
    }
    return bits_.data();
  }

 private:
  static constexpr int kStripRows = 1024;
  void Render(int y) {
    top_ = y;
    const Context cr(cairo_create(strip_.get()));
    // The surface still holds the previous strip, so it is painted white before drawing.
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_paint(cr.get());
    // Puts receipt row top_ on the strip's first row. A line across a strip's edge is drawn in
    // both strips, each keeping its own part.
    cairo_translate(cr.get(), 0, -top_);
    Draw(cr.get(), r_, d_, g_, true, top_, top_ + kStripRows);
  }
  const Receipt& r_;
  const Drawn& d_;
  Geometry g_;
  int height_;
  Surface strip_;
  std::vector<unsigned char> bits_;
  // One strip before the start, so that the first call for row 0 renders.
  int top_ = -kStripRows;
};

void AppendPng(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}
void FlushPng(png_structp) {}

// libpng reports its errors by longjmp: nothing here has a destructor.
bool WriteRows(png_structp png, png_infop info, StripRows* rows, std::string* out) {
  // An error in any libpng call below returns here a second time, with a non-zero value. The rows
  // and the output string belong to the caller, so the jump skips no destructor; the context that
  // Row may create is gone before png_write_row starts.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, out, AppendPng, FlushPng);
  png_set_IHDR(png, info, static_cast<png_uint_32>(rows->width()), static_cast<png_uint_32>(rows->height()), 1,
               PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // 203 / 0.0254 is about 7992 dots per metre.
  png_set_pHYs(png, info, 7992, 7992, PNG_RESOLUTION_METER);  // 203 dpi
  png_write_info(png, info);
  for (int y = 0; y < rows->height(); ++y) png_write_row(png, rows->Row(y));
  png_write_end(png, nullptr);
  return true;
}

bool DrawPng(const Receipt& r, std::string* out, std::string* error) {
  Drawn d;
  if (!Encode(r, &d, error)) return false;
  const Geometry g = GeometryOf(r);
  StripRows rows(r, d, g, static_cast<int>(std::ceil(Height(r, d, g))));
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  std::string png_bytes;
  // The order matters: WriteRows needs both libpng structures and a usable strip.
  const bool written = info != nullptr && rows.ok() && WriteRows(png, info, &rows, &png_bytes);
  // Reached after success and failure alike, since a libpng error ends in WriteRows and not here.
  png_destroy_write_struct(&png, &info);
  if (!written) {
    *error = "no PNG was made";
    return false;
  }
  *out = std::move(png_bytes);
  return true;
}

cairo_status_t AppendPdf(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

bool DrawPdf(const Receipt& r, std::string* out, std::string* error) {
  Drawn d;
  if (!Encode(r, &d, error)) return false;
  const Geometry g = GeometryOf(r);
  // Points per dot of a 203 dpi printer; the printable width centred on the paper.
  const double scale = 72.0 / 203.0, paper = r.shape.paperMm * 72.0 / 25.4;
  // For 80 mm paper and 576 dots, the paper is about 226.8 points wide and the print 204.3, which
  // leaves 11.2 on each side.
  const double margin = (paper - g.dots * scale) / 2, height = Height(r, d, g);
  // Declared outside the block so that it outlives the surface, which writes into it through
  // AppendPdf.
  std::string pdf;
  {
    const Surface surface(cairo_pdf_surface_create_for_stream(AppendPdf, &pdf, paper, height * scale));
    if (Failed(cairo_surface_status(surface.get()), error)) return false;
    const Context cr(cairo_create(surface.get()));
    // Before the scale, because the margin is already in points.
    cairo_translate(cr.get(), margin, 0);
    cairo_scale(cr.get(), scale, scale);
    Draw(cr.get(), r, d, g, false, 0, height);
    if (Failed(cairo_status(cr.get()), error)) return false;
    cairo_show_page(cr.get());
    // Writes out what cairo still holds. Only after this is pdf complete, and the status that
    // follows covers those last writes too.
    cairo_surface_finish(surface.get());
    if (Failed(cairo_surface_status(surface.get()), error)) return false;
  }
  *out = std::move(pdf);
  return true;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const PageWriters* tavsat_extrato_page_writers() {
  // Static, so the returned pointer stays valid after the call and the caller has nothing to free.
  static constexpr PageWriters kWriters{DrawPng, DrawPdf};
  return &kWriters;
}
