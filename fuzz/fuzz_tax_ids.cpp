// The CNPJ and CPF checks over any text.
#include <string>

#include "zyt_utils/zyt_utils.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  ZYT_Check_CNPJ(text.c_str());
  ZYT_Check_CPF(text.c_str());
  return 0;
}
