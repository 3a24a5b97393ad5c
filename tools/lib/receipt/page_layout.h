// Where each line of a drawn receipt goes, in dots of a 203 dpi printer:
// the same for every page writer (PNG and PDF, whatever draws them).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "lib/receipt/receipt.h"
#include "lib/receipt/symbols.h"

struct PageGeometry {
  int dots;  // the printable width
  double charWidth, lineHeight;
};
PageGeometry GeometryOf(const Receipt& r);

// The receipt with its codes encoded once, for measuring and drawing.
struct PageLayout {
  const Receipt& receipt;
  PageGeometry geometry;
  std::vector<Modules> codes;  // one for each code line, in order
  double height = 0;           // the whole page, margins included
};
// False with the reason when a code cannot be encoded.
bool LayOut(const Receipt& r, PageLayout* layout, std::string* error);

// One line placed on the page: a text line from its baseline, or a code's
// modules from their top left corner, each module moduleWidth by moduleHeight.
struct PlacedLine {
  const ReceiptLine& line;
  double top, height;
  double baseline;        // text
  const Modules* code;    // nullptr for text
  double codeX, codeY, moduleWidth, moduleHeight;
};
// Calls draw for each line that reaches into [top, bottom), in order.
void ForEachLine(const PageLayout& layout, double top, double bottom, const std::function<void(const PlacedLine&)>& draw);

// A PDF page in points: as wide as the paper, the printable width centred
// on it, scale points to a dot of a 203 dpi printer.
struct PdfPage {
  double width, height, margin, scale;
};
PdfPage PdfPageOf(const PageLayout& layout);

// DejaVu Sans Mono's advance per em: the font size that makes a character
// charWidth wide.
inline constexpr double kMonoAdvance = 0.6021;
