/*
 * Measures a receipt in printer dots and hands its lines to a drawing callback. LayOut must
 * succeed first: it encodes the codes and sums the height, and ForEachLine then walks the same
 * lines with the same LineHeight, so the positions agree with the measured page. PdfPageOf
 * converts the finished layout to points.
 */
#include "lib/receipt/page_layout.h"

#include <algorithm>
#include <cmath>

#include "lib/receipt/writers.h"

namespace {

constexpr int kGap = 12;  // dots above and below a code

// m may be null only for text. A QR code of 25 modules at scale 6 takes 2 * 12 + 150 = 174 dots.
double LineHeight(const ReceiptLine& line, const Modules* m, const Receipt& r, const PageGeometry& g) {
  if (line.kind == ReceiptLine::Kind::kText) return g.lineHeight * (line.tall ? 2 : 1);
  const int scale = CodeScale(line, m->width, r.shape);
  return 2 * kGap + (line.kind == ReceiptLine::Kind::kQr ? m->height * scale : kBarHeightDots);
}

}  // namespace

PageGeometry GeometryOf(const Receipt& r) {
  const int dots = PrintableDots(r.shape);
  const double w = static_cast<double>(dots) / r.shape.columns;
  return {dots, w, std::max(w * 2.0, 16.0)};
}

// Codes are appended, so layout must start with none, and its receipt must be r for ForEachLine to
// match them.
bool LayOut(const Receipt& r, PageLayout* layout, std::string* error) {
  layout->geometry = GeometryOf(r);
  double h = layout->geometry.lineHeight;  // a margin line above and below
  for (const ReceiptLine& line : r.lines) {
    if (line.kind != ReceiptLine::Kind::kText) {
      Modules m;
      const bool ok = line.kind == ReceiptLine::Kind::kQr ? QrModules(line.text, &m, error)
                                                           : BarcodeModules(line.text, &m, error);
      if (!ok) return false;
      layout->codes.push_back(std::move(m));
    }
    h += LineHeight(line, line.kind == ReceiptLine::Kind::kText ? nullptr : &layout->codes.back(), r,
                    layout->geometry);
  }
  layout->height = h + layout->geometry.lineHeight;
  return true;
}

void ForEachLine(const PageLayout& layout, double top, double bottom,
                 const std::function<void(const PlacedLine&)>& draw) {
  const Receipt& r = layout.receipt;
  const PageGeometry& g = layout.geometry;
  double y = g.lineHeight;
  size_t code = 0;
  for (const ReceiptLine& line : r.lines) {
    if (y >= bottom) return;
    // The index advances even for lines above top, which keeps codes paired with their lines.
    const Modules* m = line.kind == ReceiptLine::Kind::kText ? nullptr : &layout.codes[code++];
    const double h = LineHeight(line, m, r, g);
    // A line across a band's edge is drawn in both bands: one from 100 to 124 appears in [0, 110)
    // and [110, 220).
    if (y + h > top) {
      PlacedLine placed{line, y, h, y + h * 0.78, m, 0, 0, 0, 0};
      if (m != nullptr) {
        const int scale = CodeScale(line, m->width, r.shape);
        placed.moduleWidth = scale;
        placed.moduleHeight = line.kind == ReceiptLine::Kind::kQr ? scale : kBarHeightDots;
        // Rounded down to a whole dot, so modules stay on the printer's grid.
        placed.codeX = std::floor((g.dots - m->width * scale) / 2.0);
        placed.codeY = y + kGap;
      }
      draw(placed);
    }
    y += h;
  }
}

PdfPage PdfPageOf(const PageLayout& layout) {
  constexpr double kScale = 72.0 / 203.0;
  // 80 mm is about 226.8 points; 576 dots take 204.3, leaving margins of 11.2.
  const double paper = layout.receipt.shape.paperMm * 72.0 / 25.4;
  return {paper, layout.height * kScale, (paper - layout.geometry.dots * kScale) / 2, kScale};
}
