// The emulator's device over any sale or cancellation document: an
// activated, associated device with one sale issued takes the input as a
// sale, as an end-to-end test and as the cancellation of that sale.
#include <string>

#include "emulator/emulator.h"

namespace {

const std::string kCode = "12345678";

std::string Field(const std::string& reply, int n) {
  size_t from = 0;
  for (int i = 0; i < n && from != std::string::npos; ++i) from = reply.find('|', from) + 1;
  return from == std::string::npos ? "" : reply.substr(from, reply.find('|', from) - from);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  Device device;
  Execute(device, "AtivarSAT|000001|1|" + kCode + "|08723218000186|35");
  Execute(device, "AssociarAssinatura|000002|" + kCode +
                      "|1671611400017208723218000186|SGR-SAT SISTEMA DE GESTAO E RETAGUARDA DO SAT");
  const std::string sale = Execute(device, "EnviarDadosVenda|000003|" + kCode + "|" + input);
  Execute(device, "TesteFimAFim|000004|" + kCode + "|" + input);
  const std::string key = Field(sale, 8);
  Execute(device, "CancelarUltimaVenda|000005|" + kCode + "|" + (key.empty() ? "CFe0" : key) + "|" + input);
  Habits cp1252;
  cp1252.cp1252 = true;
  (void)WireText(sale, cp1252);
  return 0;
}
