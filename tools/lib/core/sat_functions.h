// The seventeen functions of the library as the tools call them, one row
// each: its parameters in order with their kinds and names and the hub's field
// for each, the route the hub serves it on, whether only an administrator may
// call it, the library's default time-out and the family of its return codes,
// the layout of its reply; and how it is called. A new function or parameter
// is one row here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// kXml: a text that is an XML document; kCode: an activation code, never shown.
enum class SatParamKind { kSession, kInteger, kText, kXml, kCode };

struct SatParam {
  const char* name;  // "numeroSessao"
  SatParamKind kind;
  // The hub's form field or JSON member that gives it ("dados_venda"); null
  // where the hub gives it itself (the session, its activation code). Two
  // parameters of one field take the same value (a code and its confirmation).
  const char* field = nullptr;
  long min = 0, max = 0;   // an integer field's range
  bool optional = false;   // the till may leave the field out
};

// One field of a reply after its return code, by the device's name, and the
// member the hub's JSON gives it as.
struct SatReplyField {
  const char* name;              // "chaveConsulta"
  const char* json;              // "chave"; null: given only decoded
  const char* decoded = nullptr; // "xml": a Base64 field's text, decoded
  bool omissible = false;        // some devices leave it out (LISTA_FINAL)
};

// Whether a field is the function's own, not one of every reply's (mensagem,
// cod, mensagemSEFAZ).
bool FunctionOwn(const SatReplyField& field);

// The fields of a function's replies after the session and the return code.
struct SatReplyLayout {
  bool detail = false;               // a four-digit detail code (CCCC) comes first
  std::vector<SatReplyField> fields; // mensagem, cod, mensagemSEFAZ, then the function's own
};

// A call's values in the order of the parameters: sessions and integers in
// ints, texts and codes in texts.
struct SatArgs {
  std::vector<std::int32_t> ints;
  std::vector<std::string> texts;
};

// A function of a library as the tools found it: its address, null where
// the library lacks it, and how it is called.
struct SatEntry {
  void* address = nullptr;
  bool stdcall = false;  // 32-bit Windows only; one convention elsewhere
  std::string symbol;    // the name it was found by: "AtivarSAT", or "_AtivarSAT@20"
};

struct SatFunction {
  const char* name;               // "EnviarDadosVenda"
  std::vector<SatParam> params;
  bool admin = false;             // changes what the device is
  std::string route;              // "enviardadosvenda"
  int defaultTimeoutS = 0;        // SAT.ini's [SAT_TIMEOUT] when it names none; 0 for VersaoDllTavSAT
  std::string codeFamily;         // "060": the first three digits of its return codes; empty for VersaoDllTavSAT
  std::size_t index = 0;          // its place in SatFunctions()
  SatReplyLayout reply;
  // Calls the function at entry with the values (as the params order them);
  // the library's text.
  char* (*invoke)(const SatEntry& entry, const SatArgs& args) = nullptr;
};

const std::vector<SatFunction>& SatFunctions();
const SatFunction* SatFunctionByName(std::string_view name);
const SatFunction* SatFunctionByRoute(std::string_view route);
// The function whose name is nearest to name, for a misspelt one; null when
// none is near.
const SatFunction* NearestSatFunction(std::string_view name);
// The function whose return codes begin with the three digits of code
// ("06000": EnviarDadosVenda); null for none.
const SatFunction* SatFunctionOfCode(std::string_view code);
// The functions the hub serves: each of the device's (not VersaoDllTavSAT).
bool HubServes(const SatFunction& f);
// The names of the functions that change what the device is, as a list for a
// person: "A, B and C".
std::string AdminFunctionNames();
// The parameters' names, separated by blanks.
std::string ParamNames(const SatFunction& f);
