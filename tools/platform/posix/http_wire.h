// HTTP/1.1 as the Linux server reads it off a connection of its own: one
// request at a time from the front of what has arrived, within bounds on its
// head and its body, and a reply as the bytes that go back.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "tools/platform/http_server.h"

namespace tplat {

struct WireLimits {
  std::size_t requestLine = 8192;  // method, path and version
  std::size_t headerLine = 8192;   // one header line
  std::size_t head = 32768;        // the request line and every header
  std::size_t headers = 100;
  std::size_t body = 8u << 20;
};

struct WireRead {
  enum class Verdict { kNeedMore, kRequest, kRefused };
  Verdict verdict = Verdict::kNeedMore;
  std::size_t consumed = 0;      // kRequest: the request's bytes at the front
  bool headComplete = false;     // kNeedMore: only the body is still coming
  bool wantsContinue = false;    // ... and the client waits for "100 Continue" before it sends it
  bool keepAlive = false;        // kRequest: the client keeps the connection for another request
  int status = 0;                // kRefused: 400, 413, 414, 431 or 501; the connection ends after it
  std::string why;               // kRefused, for a person
};

// Reads the request at the front of in. A body past limits.body is refused
// with 413 as soon as its length is known; *request then holds the head with
// bodyTooLarge set, so that the routes name the refusal.
WireRead ReadRequest(std::string_view in, const WireLimits& limits, HttpRequest* request);

// The reply's bytes: status line, headers (with Content-Length, and
// "Connection: close" when close) and body.
std::string WireReply(const HttpResponse& response, bool close);

}  // namespace tplat
