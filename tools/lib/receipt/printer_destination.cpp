#include "lib/receipt/printer_destination.h"

#include <cstdlib>

namespace {

bool Prefixed(const std::string& text, const char* prefix, std::string* rest) {
  const std::string p(prefix);
  if (text.compare(0, p.size(), p) != 0) return false;
  *rest = text.substr(p.size());
  return true;
}

bool ReadPort(const std::string& text, int* port) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  // *end catches trailing text as in 9100x, and the range check also catches numbers too big for
  // strtol, which clamps them.
  if (text.empty() || *end != '\0' || v < 1 || v > 65535) return false;
  *port = static_cast<int>(v);
  return true;
}

bool ReadTcp(const std::string& rest, PrinterDestination* out, std::string* error) {
  out->kind = PrinterKind::kTcp;
  std::string host = rest, port;
  // Brackets keep the colons of an IPv6 address apart from the port's: [::1]:9100 gives ::1 and
  // 9100. After the bracket only a colon or the end may follow.
  if (!rest.empty() && rest[0] == '[') {
    const size_t close = rest.find(']');
    if (close == std::string::npos || (close + 1 < rest.size() && rest[close + 1] != ':')) {
      *error = "tcp://[ADDRESS]:PORT has no closing ] before its port: " + rest;
      return false;
    }
    host = rest.substr(1, close - 1);
    port = close + 1 < rest.size() ? rest.substr(close + 2) : "";
  } else if (const size_t colon = rest.rfind(':'); colon != std::string::npos) {
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
  }
  if (host.empty() || host.find_first_of("/?#@") != std::string::npos) {
    *error = "tcp:// takes HOST[:PORT], not " + rest;
    return false;
  }
  out->name = host;
  // The default goes in first, so no port, or a colon with nothing after it, leaves it standing.
  out->port = kRawPrinterPort;
  if (!port.empty() && !ReadPort(port, &out->port)) {
    *error = "a printer's port is from 1 to 65535, not " + port;
    return false;
  }
  return true;
}

}  // namespace

bool ReadPrinterDestination(const std::string& text, PrinterDestination* out, std::string* error) {
  std::string rest;
  if (Prefixed(text, "tcp://", &rest)) return ReadTcp(rest, out, error);
  if (Prefixed(text, "cups:", &rest) || Prefixed(text, "windows:", &rest)) {
    // One of the two prefixes has matched by now, so the first letter is enough to tell them
    // apart.
    out->kind = text[0] == 'c' ? PrinterKind::kCups : PrinterKind::kWindows;
    out->name = rest;
  } else {
    out->kind = PrinterKind::kDevice;
    out->name = text;
  }
  if (out->name.empty()) {
    *error = "no printer named in \"" + text + "\"";
    return false;
  }
  return true;
}
