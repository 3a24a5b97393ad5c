// The hub's reading of requests off the wire, as any client may send them:
// every request of a connection in turn, each within its bounds, and the
// gate's reading of its Host and Origin.
#include <cstddef>
#include <string>

#include "hub/request_gate.h"
#include "tools/platform/posix/http_wire.h"

using tplat::ReadRequest;
using tplat::WireLimits;
using tplat::WireRead;
using tplat::WireReply;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  static const RequestGate gate = MakeGate("0.0.0.0", {"till-host"}, {"hub.shop"}, {"http://127.0.0.1:8080"});
  WireLimits limits;
  limits.body = 4096;
  std::string_view in(reinterpret_cast<const char*>(data), size);
  for (int requests = 0; requests < 64; ++requests) {
    tplat::HttpRequest request;
    const WireRead r = ReadRequest(in, limits, &request);
    if (r.verdict != WireRead::Verdict::kRequest) break;
    for (const char* name : {"host", "origin"})
      if (const auto it = request.headers.find(name); it != request.headers.end())
        (void)(HostServed(gate, it->second) || OriginAllowed(gate, it->second));
    (void)WireReply({200, "text/plain", request.body, {}}, !r.keepAlive);
    if (r.consumed == 0 || r.consumed > in.size()) __builtin_trap();  // a request reads at least its own line
    in.remove_prefix(r.consumed);
  }
  return 0;
}
