/*
 * Picks a receipt's wording and state letters from fixed positions of the access key. Both lookups
 * scan small constant tables and require the full 44 digits; a key that fails the tests gets a
 * neutral answer, not an error.
 */
#include "lib/receipt/state_wording.h"

#include <utility>

namespace {

struct StateRow {
  // Must be exactly two digits, because it is compared with the key's first two as a whole.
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

// The states by the IBGE codes that begin their keys.
constexpr std::pair<const char*, const char*> kStateLetters[] = {
    {"11", "RO"}, {"12", "AC"}, {"13", "AM"}, {"14", "RR"}, {"15", "PA"}, {"16", "AP"}, {"17", "TO"},
    {"21", "MA"}, {"22", "PI"}, {"23", "CE"}, {"24", "RN"}, {"25", "PB"}, {"26", "PE"}, {"27", "AL"},
    {"28", "SE"}, {"29", "BA"}, {"31", "MG"}, {"32", "ES"}, {"33", "RJ"}, {"35", "SP"}, {"41", "PR"},
    {"42", "SC"}, {"43", "RS"}, {"50", "MS"}, {"51", "MT"}, {"52", "GO"}, {"53", "DF"}};

}  // namespace

std::string StateOfKey(const std::string& key) {
  for (const auto& [code, letters] : kStateLetters)
    if (key.size() == 44 && key.compare(0, 2, code) == 0) return letters;
  return {};
}

const StateWording& WordingOf(const std::string& key) {
  // The length is tested first, so the positions compared are known to exist. Offset 20 is the
  // key's 21st digit.
  if (key.size() != 44 || key.compare(20, 2, kModel) != 0) return kGeneric;
  // Returns a reference into the constant table, which stays valid for the whole run.
  for (const StateRow& s : kStates)
    if (key.compare(0, 2, s.ufCode) == 0) return s.wording;
  return kGeneric;
}
