// A build without the code encoders: text and the printer's own commands only.
#include "extrato/symbols.h"

bool CodesAvailable() { return false; }

bool QrModules(const std::string&, Modules*, std::string* error) {
  *error = "this build draws no QR codes (only text, and ESC/POS with the printer's own commands)";
  return false;
}

bool BarcodeModules(const std::string&, Modules*, std::string* error) {
  *error = "this build draws no barcodes (only text, and ESC/POS with the printer's own commands)";
  return false;
}
