// A build without cairo: no PNG and no PDF.
#include "extrato/writers.h"

bool WritePng(const Receipt&, std::string*, std::string* error) {
  *error = "this build makes no PNG";
  return false;
}

bool WritePdf(const Receipt&, std::string*, std::string* error) {
  *error = "this build makes no PDF";
  return false;
}
