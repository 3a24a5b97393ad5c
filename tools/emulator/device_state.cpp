// The state file: a header line, then one "key=value" line per field, with
// "%", line feeds and carriage returns escaped in values.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "emulator/emulator.h"

namespace {

// Keeps a DeviceState in a text file that SaveState writes and LoadState reads back. TextFields
// names the string fields once and runs in both directions, while numbers, flags and the repeated
// session and key lines are handled by hand in each function. Escape on the way out and Unescape
// on the way in keep a value on one line. LoadState fills a separate state and hands it over after
// the last line has parsed, so a refused file leaves the caller's state untouched.
constexpr char kHeader[] = "TAVSAT-EMU-STATE 1";

// '%' is escaped too, or a value holding the text %0A would come back as a line feed; it is
// written as %250A.
std::string Escape(const std::string& v) {
  std::string out;
  for (char c : v) {
    if (c == '%') out += "%25";
    else if (c == '\n') out += "%0A";
    else if (c == '\r') out += "%0D";
    else out += c;
  }
  return out;
}

bool Unescape(const std::string& v, std::string* out) {
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] != '%') { *out += v[i]; continue; }
    // Two characters must follow the '%': "%25" passes at i = 0, "%2" is refused.
    if (i + 2 >= v.size()) return false;
    const std::string hex = v.substr(i + 1, 2);
    if (hex == "25") *out += '%';
    else if (hex == "0A") *out += '\n';
    else if (hex == "0D") *out += '\r';
    else return false;
    i += 2;
  }
  return true;
}

bool ParseLong(const std::string& v, long* out) {
  char* end = nullptr;
  *out = std::strtol(v.c_str(), &end, 10);
  // strtol stops at the first character it cannot use, so 12x is refused; an empty value also ends
  // on '\0' and needs its own test.
  return !v.empty() && *end == '\0';
}

// One table of the text fields, for both directions.
template <typename State, typename F>
void TextFields(State& s, F&& f) {
  f("activationCode", s.activationCode);
  f("taxpayerCnpj", s.taxpayerCnpj);
  f("signatureCnpjs", s.signatureCnpjs);
  f("signature", s.signature);
  f("lastSaleKey", s.lastSaleKey);
  f("lastSaleReply", s.lastSaleReply);
  f("lastSaleTotal", s.lastSaleTotal);
  f("lastSaleBuyer", s.lastSaleBuyer);
  f("lastSaleTime", s.lastSaleTime);
  f("lastFiscalReply", s.lastFiscalReply);
  f("lastFiscalTime", s.lastFiscalTime);
  f("lanType", s.lanType);
  f("lanIp", s.lanIp);
  f("lanMask", s.lanMask);
  f("lanGateway", s.lanGateway);
  f("lanDns1", s.lanDns1);
  f("lanDns2", s.lanDns2);
  f("log", s.log);
  f("lastContact", s.lastContact);
  f("deviceKey", s.deviceKey);
  f("certificate", s.certificate);
}

}  // namespace

bool LoadState(const std::string& path, DeviceState* state, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  if (!std::getline(in, line) || line != kHeader) {
    *error = "the first line is not \"" + std::string(kHeader) + "\"";
    return false;
  }
  // Fields without a line in the file keep their DeviceState defaults.
  DeviceState s;
  for (int n = 2; std::getline(in, line); ++n) {
    // Splits at the first '=', so the value may hold more of them.
    const size_t eq = line.find('=');
    std::string key = line.substr(0, eq), value;
    if (eq == std::string::npos || !Unescape(line.substr(eq + 1), &value)) {
      *error = "line " + std::to_string(n) + " is not key=value";
      return false;
    }
    bool known = false;
    TextFields(s, [&](const char* k, std::string& field) {
      if (key == k) { field = value; known = true; }
    });
    long v = 0;
    if (key == "session") {
      // The first bar ends the session number and later ones belong to the reply: 123456|a|b gives
      // the reply a|b.
      const size_t bar = value.find('|');
      if (bar == std::string::npos) { *error = "line " + std::to_string(n) + ": a session without a reply"; return false; }
      s.sessions.emplace_back(value.substr(0, bar), value.substr(bar + 1));
      known = true;
    } else if (key == "pending" || key == "issued") {
      (key == "pending" ? s.pendingKeys : s.issuedKeys).push_back(value);
      known = true;
    } else if (key == "activated" || key == "uf" || key == "operationState" || key == "couponCounter" ||
               key == "lastSaleCancelled") {
      if (!ParseLong(value, &v)) { *error = "line " + std::to_string(n) + ": " + key + " is not a number"; return false; }
      if (key == "activated") s.activated = v != 0;
      if (key == "uf") s.uf = static_cast<int>(v);
      if (key == "operationState") s.operationState = static_cast<int>(v);
      if (key == "couponCounter") s.couponCounter = v;
      if (key == "lastSaleCancelled") s.lastSaleCancelled = v != 0;
      known = true;
    }
    if (!known) { *error = "line " + std::to_string(n) + ": unknown key \"" + key + "\""; return false; }
  }
  *state = std::move(s);
  return true;
}

bool SaveState(const std::string& path, const DeviceState& state) {
  std::ostringstream out;
  out << kHeader << "\n";
  out << "activated=" << (state.activated ? 1 : 0) << "\nuf=" << state.uf << "\noperationState=" << state.operationState
      << "\ncouponCounter=" << state.couponCounter << "\nlastSaleCancelled=" << (state.lastSaleCancelled ? 1 : 0)
      << "\n";
  TextFields(state, [&](const char* k, const std::string& v) { out << k << "=" << Escape(v) << "\n"; });
  for (const auto& [session, reply] : state.sessions) out << "session=" << session << "|" << Escape(reply) << "\n";
  for (const std::string& key : state.pendingKeys) out << "pending=" << Escape(key) << "\n";
  for (const std::string& key : state.issuedKeys) out << "issued=" << Escape(key) << "\n";
  return tplat::ReplaceFileContent(path.c_str(), out.str()) == tplat::ReplaceResult::kOk;
}
