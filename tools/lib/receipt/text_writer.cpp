// The receipt as UTF-8 text, line by line; the codes are the printer's.
#include "lib/receipt/text_fit.h"
#include "lib/receipt/writers.h"

std::string PlacedText(const ReceiptLine& line, int columns) {
  const size_t width = static_cast<size_t>(columns), used = Width(line.text);
  const size_t room = used < width ? width - used : 0;
  if (line.align == Align::kCenter) return std::string(room / 2, ' ') + line.text;
  if (line.align == Align::kRight) return std::string(room, ' ') + line.text;
  return line.text;
}

std::string WriteText(const Receipt& r) {
  std::string out;
  for (const ReceiptLine& line : r.lines)
    if (line.kind == ReceiptLine::Kind::kText) out += PlacedText(line, r.shape.columns) + "\n";
  return out;
}
