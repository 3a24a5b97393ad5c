// The receipt in each output format. A writer that fails says why in *error.
#pragma once

#include <algorithm>
#include <string>

#include "lib/receipt/codepage.h"
#include "lib/receipt/receipt.h"

// Dots of a 203 dpi printer's line: 576 on 80 mm, 384 on 58 mm.
inline int PrintableDots(const ReceiptShape& s) { return s.paperMm == 58 ? 384 : 576; }
// The codes' sizes, the same on the printer and in every drawn format: a
// barcode 10 mm high, a QR module of at most 5 dots (4 on 58 mm), and each
// code's modules as wide as the line lets them be.
inline constexpr int kBarHeightDots = 80;
inline int MaxQrModuleDots(const ReceiptShape& s) { return s.paperMm == 58 ? 4 : 5; }
inline int CodeScale(const ReceiptLine& line, int modules, const ReceiptShape& s) {
  return std::clamp(PrintableDots(s) / modules, 1, line.kind == ReceiptLine::Kind::kQr ? MaxQrModuleDots(s) : 6);
}
// Each line as the columns show it: left, centred or right in its width.
std::string PlacedText(const ReceiptLine& line, int columns);

std::string WriteText(const Receipt& r);

struct EscPosSettings {
  Codepage codepage = Codepage::kCp860;
  bool raster = false;
  bool cut = true;
};
bool WriteEscPos(const Receipt& r, const EscPosSettings& settings, std::string* out, std::string* error);

// Black on white at 203 dpi, as the printer would print it.
bool WritePng(const Receipt& r, std::string* out, std::string* error);
// A page a receipt, each as long as its receipt, with selectable text.
bool WritePdf(const std::vector<Receipt>& pages, std::string* out, std::string* error);
// One self-contained page, the codes as inline SVG.
bool WriteHtml(const Receipt& r, std::string* out, std::string* error);
