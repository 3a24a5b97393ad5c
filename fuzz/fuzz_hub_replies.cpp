// The hub's JSON of any reply text, for every function: the fields by name,
// the documents decoded, the status read.
#include <cstddef>
#include <string>

#include "hub/reply_json.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string reply(reinterpret_cast<const char*>(data), size);
  for (const HubFunction& f : HubFunctions())
    (void)ReplyJson(f, reply).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return 0;
}
