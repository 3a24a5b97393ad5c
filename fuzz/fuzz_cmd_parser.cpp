// The command-line walk and the frame tracer over any text.
#include <string>

#include "zyt_sat_utils/sat_tables.h"
#include "zyt_sat_utils/zyt_sat_utils.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  SAT_APP_CmdParcer(text.c_str());
  SAT_API_CmdPktParcer(text.c_str(), static_cast<std::int32_t>(text.size()));
  return 0;
}
