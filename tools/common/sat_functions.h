// The seventeen functions of the library as the tools call them: each one's
// parameters in order with their kinds and names, the route the hub serves it
// on, whether only an administrator may call it, the library's default
// time-out and the family of its return codes; and how it is called.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class SatParamKind { kSession, kInteger, kText, kCode };  // kCode: an activation code, never shown

struct SatParam {
  const char* name;  // "numeroSessao"
  SatParamKind kind;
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
  // Calls the function at entry with the values (as the params order them);
  // the library's text.
  char* (*invoke)(const SatEntry& entry, const SatArgs& args) = nullptr;
  void* linked = nullptr;         // this project's own, linked into the tool
};

const std::vector<SatFunction>& SatFunctions();
const SatFunction* SatFunctionByName(std::string_view name);
const SatFunction* SatFunctionByRoute(std::string_view route);
// The parameters' names, separated by blanks.
std::string ParamNames(const SatFunction& f);
