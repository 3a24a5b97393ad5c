// The hub's JSON of any reply text: the reply read once, its fields by name,
// the documents decoded, the status read.
#include <cstddef>
#include <string>

#include "hub/reply_json.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const SatReply reply = ReadSatReply(std::string_view(reinterpret_cast<const char*>(data), size));
  (void)ReplyJson(*SatFunctionByName("EnviarDadosVenda"), reply).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return 0;
}
