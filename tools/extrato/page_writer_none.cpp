// A build without cairo: no PNG and no PDF.
#include "extrato/writers.h"

bool WritePng(const Receipt&, std::string*, std::string* error) {
  *error = "esta compilação não gera PNG";
  return false;
}

bool WritePdf(const Receipt&, std::string*, std::string* error) {
  *error = "esta compilação não gera PDF";
  return false;
}
