/*
 * Decides which functions tills may call, which fields they must send, and how those values become
 * the library's arguments. The routes look a function up and check its TillFields; CallLibrary
 * then relies on those checks.
 */
#include "hub/hub_calls.h"

#include <cstdlib>

#include "lib/core/sat_library.h"

namespace {

const SatFunction* Served(const SatFunction* f) { return f != nullptr && HubServes(*f) ? f : nullptr; }

std::string ValueOf(const TillValues& values, const char* field) {
  const auto it = values.find(field);
  return it == values.end() ? std::string() : it->second;
}

// Option 2 of TrocarCodigoDeAtivacao proves itself with the emergency code,
// which the till gives, instead of the activation code that the hub holds.
bool TillGivesCode(const SatFunction& f, const SatParam& p, const TillValues& values) {
  // A code parameter with no field gets the hub's code, and a required field the till's. An
  // optional one depends on opcao: "2" takes the till's value, "1" the hub's.
  if (p.field == nullptr) return false;
  if (!p.optional) return true;
  return std::string_view(f.name) == "TrocarCodigoDeAtivacao" && ValueOf(values, "opcao") == "2";
}

}  // namespace

const SatFunction* ServedByRoute(std::string_view route) { return Served(SatFunctionByRoute(route)); }
const SatFunction* ServedByName(std::string_view name) { return Served(SatFunctionByName(name)); }

std::vector<const SatParam*> TillFields(const SatFunction& f) {
  std::vector<const SatParam*> out;
  for (const SatParam& p : f.params) {
    if (p.field == nullptr) continue;
    bool seen = false;
    // Parameters sharing a field name are asked for once, and CallLibrary gives each the same
    // value. The text is compared, not the pointer.
    for (const SatParam* q : out) seen = seen || std::string_view(q->field) == p.field;
    if (!seen) out.push_back(&p);
  }
  return out;
}

std::string CallLibrary(const SatFunction& f, int session, const std::string& code, const TillValues& values) {
  SatArgs a;
  // Integers and texts go into separate lists, each in the order of f.params, so that order
  // matters.
  for (const SatParam& p : f.params) {
    if (p.kind == SatParamKind::kSession) a.ints.push_back(session);
    else if (p.kind == SatParamKind::kInteger) a.ints.push_back(std::atoi(ValueOf(values, p.field).c_str()));
    else if (p.kind == SatParamKind::kCode) a.texts.push_back(TillGivesCode(f, p, values) ? ValueOf(values, p.field) : code);
    else a.texts.push_back(ValueOf(values, p.field));
  }
  return CallSat(f, a).value_or(MissingText(f));
}
