/*
 * Describes the SAT functions in one table and calls them through an address that may belong to
 * this library or to another. Rows pairs each name with its parameters, an Invoke instance of the
 * matching C types and the linked function; Build turns the rows into SatFunction entries once,
 * and the lookups search that list. On a call, Invoke takes the values from SatArgs into a tuple,
 * and CallAt passes them on by the entry's calling convention. The values must match the
 * function's parameters in number and order, as nothing here checks them.
 */
#include "common/sat_functions.h"

#include <cstdint>
#include <tuple>
#include <utility>

#include "tavsat.h"
#include "tavsat_shared.h"
#include "tools/platform/call_convention.h"

namespace {

constexpr SatParamKind S = SatParamKind::kSession, I = SatParamKind::kInteger, T = SatParamKind::kText,
                       C = SatParamKind::kCode;

// A call through a function's address, its values taken from the args in
// the order of its parameters: ints and texts each in their own order.
template <typename V>
V Take(const SatArgs& a, std::size_t& i, std::size_t& t);
// The counters are references shared by all the values of one call, so each Take moves on to the
// next int or text.
template <>
int Take<int>(const SatArgs& a, std::size_t& i, std::size_t&) { return a.ints[i++]; }
// The pointer is into the string held by the args, so they must stay alive and unchanged until the
// called function returns.
template <>
const char* Take<const char*>(const SatArgs& a, std::size_t&, std::size_t& t) { return a.texts[t++].c_str(); }

// GCC drops a calling convention from a type that depends on a template's
// parameters, so stdcall is called through plain types, by the number of
// parameters: on 32-bit Windows, the only system with stdcall, an int and a
// pointer are each one four-byte word on the stack.
using Word = std::uintptr_t;
using Std0 = char*(TAVSAT_TOOLS_STDCALL*)();
using Std1 = char*(TAVSAT_TOOLS_STDCALL*)(Word);
using Std2 = char*(TAVSAT_TOOLS_STDCALL*)(Word, Word);
using Std3 = char*(TAVSAT_TOOLS_STDCALL*)(Word, Word, Word);
using Std4 = char*(TAVSAT_TOOLS_STDCALL*)(Word, Word, Word, Word);
using Std5 = char*(TAVSAT_TOOLS_STDCALL*)(Word, Word, Word, Word, Word);

// The default case passes five words, the most that a function of the table takes. A function with
// six would need its own type and case here, or it would be called with too few.
char* CallStdcall(void* f, const Word* w, std::size_t n) {
  switch (n) {
    case 0: return reinterpret_cast<Std0>(f)();
    case 1: return reinterpret_cast<Std1>(f)(w[0]);
    case 2: return reinterpret_cast<Std2>(f)(w[0], w[1]);
    case 3: return reinterpret_cast<Std3>(f)(w[0], w[1], w[2]);
    case 4: return reinterpret_cast<Std4>(f)(w[0], w[1], w[2], w[3]);
    default: return reinterpret_cast<Std5>(f)(w[0], w[1], w[2], w[3], w[4]);
  }
}

// On 32 bits a negative number keeps its bit pattern, so the called function reads the same int
// back.
Word AsWord(int v) { return static_cast<Word>(v); }
Word AsWord(const char* v) { return reinterpret_cast<Word>(v); }

template <typename... P, std::size_t... K>
char* CallAt(const SatEntry& e, const std::tuple<P...>& v, std::index_sequence<K...>) {
  if (e.stdcall) {
    // The extra element keeps the array from having no elements when the function takes no
    // parameters.
    const Word words[sizeof...(P) + 1] = {AsWord(std::get<K>(v))...};
    return CallStdcall(e.address, words, sizeof...(P));
  }
  // Here the true parameter types are used, so P must be exactly those of the function at the
  // address; the cast hides a mismatch from the compiler.
  return reinterpret_cast<char* (*)(P...)>(e.address)(std::get<K>(v)...);
}

// For AtivarSAT the order is ints[0], ints[1], texts[0], texts[1], ints[2]: session, subcommand,
// code, CNPJ and state, though the args hold three ints and two texts in separate lists.
template <typename... P>
char* Invoke(const SatEntry& e, const SatArgs& a) {
  [[maybe_unused]] std::size_t i = 0, t = 0;  // none is taken by a function of no parameters
  // A braced list takes the values left to right.
  const std::tuple<P...> values{Take<P>(a, i, t)...};
  return CallAt(e, values, std::index_sequence_for<P...>{});
}

using Invoker = char* (*)(const SatEntry&, const SatArgs&);
using Txt = const char*;

// One line of the table before the library's own data is joined to it. The types inside invoke and
// the params describe the same parameters and must agree.
struct Row {
  const char* name;
  std::vector<SatParam> params;
  bool admin;
  Invoker invoke;
  void* linked;
};

// The type is deduced from the function given, so its calling convention need not be written in
// the table.
template <typename F>
void* Address(F* f) {
  return reinterpret_cast<void*>(f);
}

// A row states its parameters twice, as names with kinds and as the types of Invoke. Both must
// change together: params tell a caller what to supply, Invoke decides what is taken. The order of
// the rows becomes the index of the functions.
std::vector<Row> Rows() {
  return {
      {"AtivarSAT", {{"numeroSessao", S}, {"subComando", I}, {"codigoDeAtivacao", C}, {"CNPJ", T}, {"cUF", I}}, true,
       Invoke<int, int, Txt, Txt, int>, Address(AtivarSAT)},
      {"ComunicarCertificadoICPBRASIL", {{"numeroSessao", S}, {"codigoDeAtivacao", C}, {"certificado", T}}, false,
       Invoke<int, Txt, Txt>, Address(ComunicarCertificadoICPBRASIL)},
      {"EnviarDadosVenda", {{"numeroSessao", S}, {"codigoDeAtivacao", C}, {"dadosVenda", T}}, false,
       Invoke<int, Txt, Txt>, Address(EnviarDadosVenda)},
      {"CancelarUltimaVenda", {{"numeroSessao", S}, {"codigoDeAtivacao", C}, {"chave", T}, {"dadosCancelamento", T}},
       false, Invoke<int, Txt, Txt, Txt>, Address(CancelarUltimaVenda)},
      {"ConsultarSAT", {{"numeroSessao", S}}, false, Invoke<int>, Address(ConsultarSAT)},
      {"TesteFimAFim", {{"numeroSessao", S}, {"codigoDeAtivacao", C}, {"dadosVenda", T}}, false,
       Invoke<int, Txt, Txt>, Address(TesteFimAFim)},
      {"ConsultarStatusOperacional", {{"numeroSessao", S}, {"codigoDeAtivacao", C}}, false, Invoke<int, Txt>,
       Address(ConsultarStatusOperacional)},
      {"ConsultarNumeroSessao", {{"numeroSessao", S}, {"codigoDeAtivacao", C}, {"cNumeroDeSessao", I}}, false,
       Invoke<int, Txt, int>, Address(ConsultarNumeroSessao)},
      {"ConfigurarInterfaceDeRede", {{"numeroSessao", S}, {"codigoDeAtivacao", C}, {"dadosConfiguracao", T}}, true,
       Invoke<int, Txt, Txt>, Address(ConfigurarInterfaceDeRede)},
      {"AssociarAssinatura",
       {{"numeroSessao", S}, {"codigoDeAtivacao", C}, {"CNPJvalue", T}, {"assinaturaCNPJs", T}}, false,
       Invoke<int, Txt, Txt, Txt>, Address(AssociarAssinatura)},
      {"AtualizarSoftwareSAT", {{"numeroSessao", S}, {"codigoDeAtivacao", C}}, true, Invoke<int, Txt>,
       Address(AtualizarSoftwareSAT)},
      {"ExtrairLogs", {{"numeroSessao", S}, {"codigoDeAtivacao", C}}, false, Invoke<int, Txt>, Address(ExtrairLogs)},
      {"BloquearSAT", {{"numeroSessao", S}, {"codigoDeAtivacao", C}}, true, Invoke<int, Txt>, Address(BloquearSAT)},
      {"DesbloquearSAT", {{"numeroSessao", S}, {"codigoDeAtivacao", C}}, false, Invoke<int, Txt>,
       Address(DesbloquearSAT)},
      {"TrocarCodigoDeAtivacao",
       {{"numeroSessao", S}, {"codigoDeAtivacao", C}, {"opcao", I}, {"novoCodigo", C}, {"confNovoCodigo", C}}, true,
       Invoke<int, Txt, int, Txt, Txt>, Address(TrocarCodigoDeAtivacao)},
      {"ConsultarUltimaSessaoFiscal", {{"numeroSessao", S}, {"codigoDeAtivacao", C}}, false, Invoke<int, Txt>,
       Address(ConsultarUltimaSessaoFiscal)},
      {"VersaoDllTavSAT", {}, false, Invoke<>, Address(VersaoDllTavSAT)},
  };
}

// Changes only ASCII letters, whatever the locale, so a route is the same on every system.
std::string Lower(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::vector<SatFunction> Build() {
  std::vector<SatFunction> out;
  for (Row& r : Rows()) {
    // The row is a temporary, so its parameters can be moved out; the name is still used below and
    // is only a pointer.
    SatFunction f{r.name, std::move(r.params), r.admin, Lower(r.name)};
    // Taken before the entry is appended, so it equals the entry's place in the list.
    f.index = out.size();
    f.invoke = r.invoke;
    f.linked = r.linked;
    // The time-out and the code family are the library's own.
    if (const SatFunctionRow* lib = SatFunctionNamed(r.name)) {
      // A function that the library's table does not list keeps the defaults of SatFunction.
      f.defaultTimeoutS = lib->defaultTimeoutS;
      f.codeFamily = lib->codePrefix;
    }
    out.push_back(std::move(f));
  }
  return out;
}

}  // namespace

// Built at the first call and never changed after, so pointers from the lookups stay valid while
// the program runs.
const std::vector<SatFunction>& SatFunctions() {
  static const std::vector<SatFunction> kFunctions = Build();
  return kFunctions;
}

// The name must match in case as well; an unknown one gives null.
const SatFunction* SatFunctionByName(std::string_view name) {
  for (const SatFunction& f : SatFunctions())
    if (name == f.name) return &f;
  return nullptr;
}

// The route is not lowered here: "consultarsat" is found, "ConsultarSAT" is not.
const SatFunction* SatFunctionByRoute(std::string_view route) {
  for (const SatFunction& f : SatFunctions())
    if (route == f.route) return &f;
  return nullptr;
}

// A blank separates the names; a function without parameters gives an empty text.
std::string ParamNames(const SatFunction& f) {
  std::string out;
  for (const SatParam& p : f.params) out += (out.empty() ? "" : " ") + std::string(p.name);
  return out;
}
