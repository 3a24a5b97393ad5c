// The receipt in the ESC/POS commands that every thermal printer sold in
// Brazil takes: ESC @, ESC !, ESC a, ESC t, ESC d, GS h/w/H, GS ( k, GS k,
// GS v 0 and GS V.
#include <algorithm>

#include "lib/receipt/symbols.h"
#include "lib/receipt/writers.h"

namespace {

constexpr char ESC = 0x1B, GS = 0x1D, LF = 0x0A;

std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out += static_cast<char>(b);
  return out;
}

int TextMode(const ReceiptLine& line, bool fontB) {
  return (fontB ? 0x01 : 0) | (line.bold ? 0x08 : 0) | (line.tall ? 0x10 : 0);
}

void NativeBarcode(std::string& out, const ReceiptLine& line, const ReceiptShape& shape) {
  const std::string& digits = line.text;
  // Start, check and stop around one code set C symbol per pair of digits.
  const int modules = 35 + 11 * static_cast<int>((digits.size() + 1) / 2);
  out += Bytes({GS, 'h', kBarHeightDots, GS, 'w', CodeScale(line, modules, shape), GS, 'H', 0});
  // Function B, Code 128: "{C" selects code set C, then one byte per pair.
  std::string data = "{C";
  for (size_t i = 0; i + 1 < digits.size(); i += 2) data += static_cast<char>((digits[i] - '0') * 10 + digits[i + 1] - '0');
  out += Bytes({GS, 'k', 73, static_cast<int>(data.size())}) + data;
}

void NativeQr(std::string& out, const std::string& data, const ReceiptShape& shape) {
  const size_t n = data.size() + 3;
  out += Bytes({GS, '(', 'k', 4, 0, '1', 'A', '2', 0});                    // model 2
  out += Bytes({GS, '(', 'k', 3, 0, '1', 'C', MaxQrModuleDots(shape)});    // module size
  out += Bytes({GS, '(', 'k', 3, 0, '1', 'E', '1'});                       // error level M
  out += Bytes({GS, '(', 'k', static_cast<int>(n & 0xFF), static_cast<int>(n >> 8), '1', 'P', '0'}) + data;
  out += Bytes({GS, '(', 'k', 3, 0, '1', 'Q', '0'});                       // print
}

// A code drawn into a GS v 0 raster image, each module scale x height dots.
void Raster(std::string& out, const Modules& m, int scale, int rowHeight) {
  const int widthDots = m.width * scale, bytesPerRow = (widthDots + 7) / 8, rows = m.height * rowHeight;
  out += Bytes({GS, 'v', '0', 0, bytesPerRow & 0xFF, bytesPerRow >> 8, rows & 0xFF, rows >> 8});
  std::string row(static_cast<size_t>(bytesPerRow), '\0');
  for (int y = 0; y < rows; ++y) {
    std::fill(row.begin(), row.end(), '\0');
    for (int x = 0; x < widthDots; ++x)
      if (m.at(x / scale, y / rowHeight)) row[static_cast<size_t>(x / 8)] |= static_cast<char>(0x80 >> (x % 8));
    out += row;
  }
}

bool RasterCode(std::string& out, const ReceiptLine& line, const ReceiptShape& shape, std::string* error) {
  Modules m;
  const bool qr = line.kind == ReceiptLine::Kind::kQr;
  if (!(qr ? QrModules(line.text, &m, error) : BarcodeModules(line.text, &m, error))) return false;
  const int scale = CodeScale(line, m.width, shape);
  Raster(out, m, scale, qr ? scale : kBarHeightDots);
  return true;
}

}  // namespace

bool WriteEscPos(const Receipt& r, const EscPosSettings& settings, std::string* out, std::string* error) {
  std::string o = Bytes({ESC, '@'});
  if (const int t = EscTNumber(settings.codepage); t >= 0) o += Bytes({ESC, 't', t});
  for (const ReceiptLine& line : r.lines) {
    if (line.kind == ReceiptLine::Kind::kText) {
      o += Bytes({ESC, '!', TextMode(line, r.shape.fontB)});
      o += Encode(PlacedText(line, r.shape.columns), settings.codepage);
      o += LF;
      continue;
    }
    o += Bytes({ESC, 'a', 1});
    if (settings.raster) {
      if (!RasterCode(o, line, r.shape, error)) return false;
    } else if (line.kind == ReceiptLine::Kind::kQr) {
      NativeQr(o, line.text, r.shape);
    } else {
      NativeBarcode(o, line, r.shape);
    }
    o += LF;
    o += Bytes({ESC, 'a', 0});
  }
  o += Bytes({ESC, '!', r.shape.fontB ? 1 : 0, ESC, 'd', 4});
  if (settings.cut) o += Bytes({GS, 'V', 66, 0});
  *out = std::move(o);
  return true;
}
