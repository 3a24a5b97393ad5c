// The receipt's PNG where the system draws it (Windows), a strip at a time;
// the PDF is the project's own writer (pdf_writer.cpp).
#include <cmath>
#include <string>
#include <vector>

#include "lib/receipt/page_layout.h"
#include "lib/receipt/png_file.h"
#include "lib/receipt/writers.h"
#include "tools/platform/drawn_strip.h"

namespace {

// Each character in its own column, whatever the face's own advance.
std::vector<int> Advances(std::size_t count, double w) {
  std::vector<int> out(count);
  for (std::size_t i = 0; i < count; ++i)
    out[i] = static_cast<int>(std::lround((i + 1) * w) - std::lround(i * w));
  return out;
}

void DrawText(tplat::DrawnStrip& strip, const PlacedLine& p, const PageLayout& layout, int top) {
  const std::string text = PlacedText(p.line, layout.receipt.shape.columns);
  // Advances by character, not by byte: as many as the text has code points.
  std::size_t points = 0;
  for (unsigned char c : text) points += (c & 0xC0) != 0x80;
  strip.Text(text, static_cast<int>(std::lround(p.baseline)) - top, Advances(points, layout.geometry.charWidth), p.line.bold,
             p.line.tall);
}

void DrawModules(tplat::DrawnStrip& strip, const PlacedLine& p, int top) {
  const Modules& m = *p.code;
  for (int row = 0; row < m.height; ++row)
    for (int col = 0; col < m.width; ++col) {
      if (!m.at(col, row)) continue;
      strip.Box(std::lround(p.codeX + col * p.moduleWidth), std::lround(p.codeY + row * p.moduleHeight) - top,
                std::lround(p.codeX + (col + 1) * p.moduleWidth), std::lround(p.codeY + (row + 1) * p.moduleHeight) - top);
    }
}

}  // namespace

bool WritePng(const Receipt& r, std::string* out, std::string* error) {
  PageLayout layout{r, {}, {}, 0};
  if (!LayOut(r, &layout, error)) return false;
  const int width = layout.geometry.dots;
  const double charWidth = layout.geometry.charWidth;
  tplat::DrawnStrip strip(width, kStripRows, static_cast<int>(std::lround(charWidth / kMonoAdvance)),
                          static_cast<int>(std::lround(charWidth)));
  if (const std::string fault = strip.fault(); !fault.empty()) {
    *error = fault;
    return false;
  }
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  const auto draw = [&](int top) -> const unsigned char* {
    strip.Clear();
    ForEachLine(layout, top, top + kStripRows, [&](const PlacedLine& p) {
      if (p.code != nullptr)
        DrawModules(strip, p, top);
      else
        DrawText(strip, p, layout, top);
    });
    return strip.Pixels();
  };
  if (!WriteDrawnPng(width, static_cast<int>(std::ceil(layout.height)), stride, draw, out)) {
    *error = "no PNG was made";
    return false;
  }
  return true;
}
