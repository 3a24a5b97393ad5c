// Which requests reach the hub's routes at all: those that name this machine
// in their Host (a page of another name that resolves here, DNS rebinding,
// is turned away) and, when they come from a web page, those of the pages the
// shop allowed (their Origin), with the CORS answers those pages need.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct RequestGate {
  std::vector<std::string> hosts;    // served Host names, lower case
  bool anyAddressLiteral = false;    // listening on every address: an address as Host names this machine
  std::vector<std::string> origins;  // scheme://host[:port], as browsers send them
};

// The gate of a hub listening on listen: that address, localhost, the
// machine's own names and those the shop added; the origins it allowed.
RequestGate MakeGate(const std::string& listen, const std::vector<std::string>& machineNames,
                     const std::vector<std::string>& allowHosts, const std::vector<std::string>& allowOrigins);
// The Host header's name (its port aside) is one the hub serves.
bool HostServed(const RequestGate& gate, std::string_view host);
bool OriginAllowed(const RequestGate& gate, std::string_view origin);
// An --allow-origin value in the form a browser sends: scheme "http" or
// "https", a host, an optional port, nothing more; lower-cased into *origin.
bool ReadOrigin(std::string_view text, std::string* origin);
