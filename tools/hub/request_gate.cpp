/*
 * Decides from the Host and Origin headers whether a request is served. MakeGate builds the lists
 * once from the settings; HostServed and OriginAllowed then compare each header with them as
 * exact, lower-case strings. Both sides must therefore be in the same form, which HostForm and
 * NameOfHost see to for hosts and ReadOrigin for origins.
 */
#include "hub/request_gate.h"

#include <algorithm>

#include "tools/platform/ascii_lower.h"

namespace {

// False for an empty string, so a host that ends in a bare colon is refused.
bool Digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "name", "name:port", "[v6]" or "[v6]:port" to the name alone (a v6
// address keeps its brackets); empty when it is none of those.
std::string NameOfHost(std::string_view host) {
  std::string_view name = host;
  if (!host.empty() && host.front() == '[') {
    const std::size_t close = host.find(']');
    if (close == std::string_view::npos) return {};
    name = host.substr(0, close + 1);
    const std::string_view rest = host.substr(close + 1);
    if (!rest.empty() && (rest.front() != ':' || !Digits(rest.substr(1)))) return {};
  } else if (const std::size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    if (!Digits(host.substr(colon + 1))) return {};
    name = host.substr(0, colon);
  }
  // A fully qualified name may end in a dot: "till.local." is the same host as "till.local".
  if (!name.empty() && name.back() == '.') name.remove_suffix(1);
  return tplat::AsciiLower(name);
}

bool Ipv4Literal(std::string_view s) {
  int parts = 0;
  while (true) {
    const std::size_t dot = s.find('.');
    const std::string_view part = s.substr(0, dot);
    // The length is tested before std::stoi, which would throw on a number too large for an int.
    if (!Digits(part) || part.size() > 3 || std::stoi(std::string(part)) > 255) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    s.remove_prefix(dot + 1);
  }
  // Exactly four parts: "10.0.1" is refused, and so is a part of 256.
  return parts == 4;
}

// Expects the lower-case form NameOfHost gives. Between brackets only the characters are checked,
// not the grammar of a v6 address.
bool AddressLiteral(const std::string& name) {
  if (name.size() > 2 && name.front() == '[' && name.back() == ']')
    return std::all_of(name.begin() + 1, name.end() - 1, [](char c) {
      return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == ':' || c == '.';
    });
  return Ipv4Literal(name);
}

bool ListenAll(const std::string& listen) { return listen == "0.0.0.0" || listen == "::" || listen == "[::]"; }

// How a listening address is named in a Host header: a v6 address in brackets.
std::string HostForm(const std::string& address) {
  const std::string lower = tplat::AsciiLower(address);
  // "::1" becomes "[::1]", while an address already in brackets is left alone; NameOfHost keeps
  // the brackets too, so the two compare equal.
  return lower.find(':') != std::string::npos && lower.front() != '[' ? "[" + lower + "]" : lower;
}

}  // namespace

RequestGate MakeGate(const std::string& listen, const std::vector<std::string>& machineNames,
                     const std::vector<std::string>& allowHosts, const std::vector<std::string>& allowOrigins) {
  RequestGate g;
  g.anyAddressLiteral = ListenAll(listen);
  g.hosts = {HostForm(listen), "localhost"};
  for (const std::string& n : machineNames) g.hosts.push_back(HostForm(n));
  for (const std::string& n : allowHosts) g.hosts.push_back(HostForm(n));
  // Taken as they are: they must be lower case already, as ReadOrigin leaves them, because
  // OriginAllowed lowers only the header's side.
  g.origins = allowOrigins;
  return g;
}

bool HostServed(const RequestGate& g, std::string_view host) {
  const std::string name = NameOfHost(host);
  if (name.empty()) return false;
  // When the hub listens on every address, the one a till used is not in hosts, so a literal
  // address is accepted by its form.
  if (g.anyAddressLiteral && AddressLiteral(name)) return true;
  return std::find(g.hosts.begin(), g.hosts.end(), name) != g.hosts.end();
}

bool OriginAllowed(const RequestGate& g, std::string_view origin) {
  return std::find(g.origins.begin(), g.origins.end(), tplat::AsciiLower(origin)) != g.origins.end();
}

bool ReadOrigin(std::string_view text, std::string* origin) {
  const std::string lower = tplat::AsciiLower(text);
  std::string_view rest = lower;
  for (const char* scheme : {"http://", "https://"})
    if (rest.rfind(scheme, 0) == 0) rest.remove_prefix(std::char_traits<char>::length(scheme));
  // An unchanged length means that no scheme was found in front.
  if (rest.size() == lower.size() || rest.empty()) return false;
  // A slash is not among these characters, so a path or even a trailing slash is refused; a
  // browser's Origin has neither.
  const bool hostChars = std::all_of(rest.begin(), rest.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '-' || c == '.' || c == ':' || c == '[' || c == ']';
  });
  if (!hostChars || NameOfHost(rest).empty()) return false;
  *origin = lower;
  return true;
}
