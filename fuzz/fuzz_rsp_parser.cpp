// The reply walk and the reply frame tracer over any text.
#include <string>

#include "zyt_sat_utils/sat_tables.h"
#include "zyt_sat_utils/zyt_sat_utils.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::int32_t lastSale = 0, session = 0, code = 0;
  SAT_APP_RspParcer("EnviarDadosVenda", 123, &lastSale, &session, &code, text.c_str());
  SAT_API_RspPktParcer(text.c_str(), static_cast<std::uint32_t>(text.size()));
  return 0;
}
