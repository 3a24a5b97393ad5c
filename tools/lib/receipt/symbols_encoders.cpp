// The codes by libqrencode and zint.
#include <qrencode.h>
#include <zint.h>

#include <memory>

#include "lib/receipt/symbols.h"

namespace {

// These deleters let unique_ptr release the libraries' own structures on every return path, errors
// included.
struct QrFree {
  void operator()(QRcode* q) const { QRcode_free(q); }
};
struct ZintFree {
  void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};

}  // namespace

bool QrModules(const std::string& data, Modules* out, std::string* error) {
  // Version 0 lets the library choose the smallest symbol that holds the data. The length is
  // passed along, so the bytes need no terminator.
  const std::unique_ptr<QRcode, QrFree> qr(
      QRcode_encodeData(static_cast<int>(data.size()), reinterpret_cast<const unsigned char*>(data.data()), 0,
                        QR_ECLEVEL_M));
  if (!qr) {
    *error = "the data do not fit in a QR code";
    return false;
  }
  out->width = out->height = qr->width;
  out->dark.resize(static_cast<size_t>(qr->width) * qr->width);
  // The library keeps one byte per module; its lowest bit is the colour and the others are flags,
  // so they are masked off.
  for (size_t i = 0; i < out->dark.size(); ++i) out->dark[i] = qr->data[i] & 1;
  return true;
}

bool BarcodeModules(const std::string& digits, Modules* out, std::string* error) {
  const std::unique_ptr<zint_symbol, ZintFree> symbol(ZBarcode_Create());
  if (!symbol) {
    *error = "no memory for the barcode";
    return false;
  }
  // Code 128 takes an even run of digits in code set C by itself.
  symbol->symbology = BARCODE_CODE128;
  // Without the printed digits the bitmap holds bars only.
  symbol->show_hrt = 0;
  symbol->scale = 0.5f;  // one pixel per module
  symbol->height = 1.0f;
  // Results below ZINT_ERROR are warnings and accepted. The width test confirms one pixel per
  // module, which the sampling loop depends on.
  if (ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(digits.data()),
                      static_cast<int>(digits.size())) >= ZINT_ERROR ||
      ZBarcode_Buffer(symbol.get(), 0) >= ZINT_ERROR || symbol->bitmap_width != symbol->width) {
    *error = std::string("barcode: ") + symbol->errtxt;
    return false;
  }
  out->width = symbol->bitmap_width;
  out->height = 1;
  out->dark.resize(static_cast<size_t>(out->width));
  // Takes the middle row, at three bytes per pixel; the first of the three is enough to tell black
  // from white.
  const unsigned char* row = symbol->bitmap + static_cast<size_t>(symbol->bitmap_height / 2) * symbol->bitmap_width * 3;
  for (int x = 0; x < out->width; ++x) out->dark[static_cast<size_t>(x)] = row[x * 3] < 128;
  return true;
}
