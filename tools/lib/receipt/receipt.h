// The receipt as lines of a thermal printer: text fitted to the columns,
// with its emphasis, and the places of the barcodes and the QR codes. Every
// output format is written from it.
#pragma once

#include <string>
#include <vector>

#include "lib/core/coupon.h"

enum class Align { kLeft, kCenter, kRight };

struct ReceiptLine {
  enum class Kind { kText, kBarcode, kQr } kind = Kind::kText;
  std::string text;  // UTF-8 of at most the columns; the barcode's digits; the QR code's data
  Align align = Align::kLeft;
  bool bold = false;
  bool tall = false;  // double height
};

struct ReceiptShape {
  int paperMm = 80;
  int columns = 48;
  bool fontB = false;   // columns beyond font A's
  enum class Barcode { kNone, kOne, kSplit } barcode = Barcode::kOne;
  bool appInvitation = false;
  std::string footerText, footerUrl;
};

struct Receipt {
  ReceiptShape shape;
  std::vector<ReceiptLine> lines;
};

Receipt SaleReceipt(const Coupon& sale, const ReceiptShape& shape);
// A cancellation with the sale it cancels.
Receipt CancellationReceipt(const Coupon& cancellation, const Coupon& sale, const ReceiptShape& shape);
