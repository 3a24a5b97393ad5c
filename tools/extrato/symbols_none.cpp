// A build without the code encoders: text and the printer's own commands only.
#include "extrato/symbols.h"

bool CodesAvailable() { return false; }

bool QrModules(const std::string&, Modules*, std::string* error) {
  *error = "esta compilação não desenha QR codes (só texto e ESC/POS com os comandos da impressora)";
  return false;
}

bool BarcodeModules(const std::string&, Modules*, std::string* error) {
  *error = "esta compilação não desenha códigos de barras (só texto e ESC/POS com os comandos da impressora)";
  return false;
}
