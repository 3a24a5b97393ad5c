#include "lib/receipt/state_wording.h"

namespace {

struct StateRow {
  const char* ufCode;  // the key's first two digits
  StateWording wording;
};

constexpr char kModel[] = "59";  // the key's digits 21 and 22
constexpr StateWording kGeneric = {"CUPOM FISCAL ELETRÔNICO - SAT", "SAT No.", ""};
constexpr StateRow kStates[] = {
    {"35",
     {"CUPOM FISCAL ELETRÔNICO - SAT", "SAT No.",
      "Consulte o QR Code pelo aplicativo \"De olho na nota\", disponível na AppStore (Apple) e PlayStore (Android)"}},
    {"23",
     {"CUPOM FISCAL ELETRÔNICO - MFE", "MFE No.",
      "Participe do programa \"Sua Nota Tem Valor\" da SEFAZ-CE: consulte o QR Code deste extrato"}},
};

}  // namespace

const StateWording& WordingOf(const std::string& key) {
  if (key.size() != 44 || key.compare(20, 2, kModel) != 0) return kGeneric;
  for (const StateRow& s : kStates)
    if (key.compare(0, 2, s.ufCode) == 0) return s.wording;
  return kGeneric;
}
