// What the benchmarks put on the wire: frames, the 1.5 MB sale, and a bare
// client that does only what the wire needs (16384-byte blocks, each
// acknowledged, and the reply's checksum checked).
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "zyt_sat_utils/zyt_sat_utils.h"

namespace bench {

inline constexpr std::size_t kBigReply = 4 * 1024 * 1024;
inline constexpr std::size_t kSaleBytes = 1500 * 1000;
inline constexpr char kCode[] = "codigo";

inline std::string Framed(const std::string& payload) {
  std::string f(1, static_cast<char>(STX));
  f += payload;
  f += static_cast<char>(SatChecksum(reinterpret_cast<const unsigned char*>(payload.data()), payload.size()));
  f += static_cast<char>(ETX);
  return f;
}

inline std::string Session(int n) {
  char s[16];
  std::snprintf(s, sizeof s, "%06d", n);
  return s;
}

// A sale whose command frame is kSaleBytes long.
inline const std::string& SaleText() {
  static const std::string sale = [] {
    const std::string head = "<CFe><infCFe versaoDadosEnt=\"0.07\"><det nItem=\"1\"><prod><xProd>";
    const std::string tail = "</xProd></prod></det></infCFe></CFe>";
    const std::size_t frameOverhead = std::strlen("EnviarDadosVenda|000000|") + std::strlen(kCode) + 1 + 3;
    return head + std::string(kSaleBytes - frameOverhead - head.size() - tail.size(), 'x') + tail;
  }();
  return sale;
}

// The command frame that the library would build for a benchmark call.
inline std::string BareCommand(const char* function, int session) {
  std::string text = std::string(function) + "|" + Session(session);
  if (std::strcmp(function, "ExtrairLogs") == 0) text += std::string("|") + kCode;
  if (std::strcmp(function, "EnviarDadosVenda") == 0) text += std::string("|") + kCode + "|" + SaleText();
  return Framed(text);
}

inline bool WriteWhole(plat::Handle port, const char* p, std::size_t n) {
  while (n > 0) {
    const long w = plat::SerialWrite(port, p, n, 1000);
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// The command in acknowledged blocks, then the reply acknowledged block by
// block and its checksum checked, on a port with Write(p, n) -> bool and
// Read(p, n) -> long (bytes read, or <= 0). The reply's length, or 0.
template <typename Port>
std::size_t ExchangeOn(Port& port, const std::string& command, std::vector<char>* rx) {
  for (std::size_t off = 0; off < command.size(); off += kSatBlockSize) {
    if (!port.Write(command.data() + off, std::min(kSatBlockSize, command.size() - off))) return 0;
    char ack = 0;
    if (port.Read(&ack, 1) != 1) return 0;
  }
  std::size_t pos = 0;
  const char ackByte = static_cast<char>(ACK);
  for (;;) {
    const std::size_t want = (pos / kSatBlockSize + 1) * kSatBlockSize - pos;
    if (rx->size() < pos + want) rx->resize(pos + want);
    const long n = port.Read(rx->data() + pos, want);
    if (n <= 0) return 0;
    pos += static_cast<std::size_t>(n);
    const bool ended = (*rx)[pos - 1] == static_cast<char>(ETX);
    if ((pos % kSatBlockSize == 0 || ended) && !port.Write(&ackByte, 1)) return 0;
    if (!ended) continue;
    const auto* u = reinterpret_cast<const unsigned char*>(rx->data());
    return SatChecksum(u + 1, pos - 3) == u[pos - 2] ? pos : 0;
  }
}

// The same through the library's platform layer.
inline std::size_t BareExchange(plat::Handle h, const std::string& command, std::vector<char>* rx) {
  struct PlatPort {
    plat::Handle h;
    bool Write(const char* p, std::size_t n) { return WriteWhole(h, p, n); }
    long Read(char* p, std::size_t n) { return plat::SerialRead(h, p, n, 2000); }
  } port{h};
  return ExchangeOn(port, command, rx);
}

}  // namespace bench
