/*
 * Keeps one table of function addresses for the whole process and sends calls to the SAT library
 * through it. The table starts as the functions linked into the tool; ChooseSatLibrary replaces it
 * with one that LoadSatLibrary fills from a file, once the file's head, a check of its loading and
 * its exports have passed in that order. Entries are found by SatFunction::index, so a table has
 * to be filled in the order of SatFunctions(). A null address marks a function the library lacks,
 * and CallSat answers nothing for it.
 */
#include "lib/core/sat_library.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "lib/core/text_encoding.h"
#include "tavsat.h"
#include "tools/platform/call_convention.h"
#include "tools/platform/platform_tools.h"

namespace {

constexpr char kOwnFunction[] = "VersaoDllTavSAT";

// Built on the first use, so whichever function asks first finds the linked table already there.
// It returns a reference because UseSatLibrary assigns the new table through it.
SatLibrary& InUse() {
  static SatLibrary lib = LinkedSatLibrary();
  return lib;
}

// Writes *error on a failure but does not clear it on success, so a caller that tests the text
// must empty it first.
std::string Head(const std::string& path, std::string* error) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    *error = std::filesystem::exists(path, ec) ? path + " is no library: not a file" : path + ": no such file";
    return {};
  }
  std::ifstream in(path, std::ios::binary);
  std::string head(kBinaryHeadBytes, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  // A file shorter than kBinaryHeadBytes is no failure: the head is cut to the bytes that were
  // read.
  head.resize(static_cast<std::size_t>(in.gcount()));
  // Reaching the end of the file sets the stream's fail state too, so a read error is a failure
  // without eof.
  if (!in && !in.eof()) *error = "cannot read " + path;
  return head;
}

// The function's address by its plain name, else as 32-bit stdcall
// decorates it: each parameter takes four bytes.
SatEntry Find(void* module, const SatFunction& f, bool stdcallAsked) {
  // For AtivarSAT with five parameters this is 4 * 5 = 20, and the names tried are AtivarSAT,
  // _AtivarSAT@20 and AtivarSAT@20.
  const std::string bytes = std::to_string(4 * f.params.size());
  const std::string names[] = {f.name, "_" + std::string(f.name) + "@" + bytes, std::string(f.name) + "@" + bytes};
  for (const std::string& name : names) {
    if (void* address = tplat::ModuleSymbol(module, name.c_str())) {
      const bool decorated = name != f.name;
      // A decorated name settles the convention by itself, even when cdecl was asked for; a plain
      // name tells nothing, so there the asked convention decides.
      return {address, kTwoConventions && (decorated || stdcallAsked), name};
    }
  }
  return {};
}

// Takes a function of any signature and drops its type; the entry's caller has to restore the
// right one.
template <typename F>
constexpr std::pair<std::string_view, void*> Linked(std::string_view name, F* f) {
  return {name, reinterpret_cast<void*>(f)};
}

// This project's own functions as the tool was linked to them.
void* LinkedAddress(std::string_view name) {
  static const std::pair<std::string_view, void*> kLinked[] = {
      Linked("AtivarSAT", AtivarSAT), Linked("ComunicarCertificadoICPBRASIL", ComunicarCertificadoICPBRASIL),
      Linked("EnviarDadosVenda", EnviarDadosVenda), Linked("CancelarUltimaVenda", CancelarUltimaVenda),
      Linked("ConsultarSAT", ConsultarSAT), Linked("TesteFimAFim", TesteFimAFim),
      Linked("ConsultarStatusOperacional", ConsultarStatusOperacional),
      Linked("ConsultarNumeroSessao", ConsultarNumeroSessao),
      Linked("ConfigurarInterfaceDeRede", ConfigurarInterfaceDeRede), Linked("AssociarAssinatura", AssociarAssinatura),
      Linked("AtualizarSoftwareSAT", AtualizarSoftwareSAT), Linked("ExtrairLogs", ExtrairLogs),
      Linked("BloquearSAT", BloquearSAT), Linked("DesbloquearSAT", DesbloquearSAT),
      Linked("TrocarCodigoDeAtivacao", TrocarCodigoDeAtivacao),
      Linked("ConsultarUltimaSessaoFiscal", ConsultarUltimaSessaoFiscal), Linked("VersaoDllTavSAT", VersaoDllTavSAT)};
  for (const auto& [n, address] : kLinked)
    if (n == name) return address;
  // A function listed in SatFunctions() but not in kLinked ends here and counts as missing, so a
  // new one needs its row in both.
  return nullptr;
}

}  // namespace

// The path stays empty, which is how OwnSatLibraryInUse and MissingText recognise the linked
// library.
SatLibrary LinkedSatLibrary() {
  SatLibrary lib;
  lib.stdcallAsked = kLinkedLibraryStdcall;
  for (const SatFunction& f : SatFunctions()) lib.entries.push_back({LinkedAddress(f.name), kLinkedLibraryStdcall, f.name});
  return lib;
}

bool LoadSatLibrary(const std::string& path, const std::string& convention, const std::string& tool,
                    SatLibrary* out, std::string* error) {
  // The test after Head takes any text in *error for a failure, so an old message must not survive
  // to that point.
  error->clear();
  if (convention != "" && convention != "stdcall" && convention != "cdecl") {
    *error = "--convention takes stdcall or cdecl, not " + convention;
    return false;
  }
  const std::string head = Head(path, error);
  if (!error->empty()) return false;
  const BinaryKind kind = KindOfBinary(head);
  const std::string why = WhyNotLoadable(kind, KindOfBinary(Head(tplat::ProgramFile(), error)), tool);
  // Drops what reading the tool's own program file may have reported; that alone does not refuse
  // the library.
  error->clear();
  if (!why.empty()) {
    *error = path + " is " + why;
    return false;
  }
  std::string ended;
  // Has to come before OpenModule: a library that ends the process while loading would take the
  // tool with it.
  if (tplat::LoadEndsProcess(path, &ended)) {
    *error = "the library " + path + " cannot be used: " + ended;
    return false;
  }
  void* module = tplat::OpenModule(path, error);
  if (module == nullptr) {
    *error = "cannot load " + path + ": " + *error;
    return false;
  }
  SatLibrary lib;
  lib.path = path;
  lib.kind = kind;
  lib.stdcallAsked = convention != "cdecl";
  for (const SatFunction& f : SatFunctions()) lib.entries.push_back(Find(module, f, lib.stdcallAsked));
  // MissingSatFunctions leaves VersaoDllTavSAT out, so of seventeen functions at most sixteen can
  // be missing, and sixteen means none was found. A library with a single one of them is accepted.
  if (MissingSatFunctions(lib).size() == SatFunctions().size() - 1) {
    tplat::CloseModule(module);
    *error = path + " exports none of the SAT functions (AtivarSAT, EnviarDadosVenda, ConsultarSAT...)";
    return false;
  }
  *out = std::move(lib);  // the module stays loaded for the process's life
  return true;
}

std::vector<std::string> MissingSatFunctions(const SatLibrary& lib) {
  std::vector<std::string> out;
  for (const SatFunction& f : SatFunctions())
    if (lib.entries[f.index].address == nullptr && std::string_view(f.name) != kOwnFunction) out.push_back(f.name);
  return out;
}

// Find decides the convention function by function, so one library can show both. Functions
// without an address are passed over, as their flag says nothing.
std::string ConventionOf(const SatLibrary& lib) {
  if (!kTwoConventions) return {};
  bool withStdcall = false, withCdecl = false;
  for (const SatEntry& e : lib.entries) {
    if (e.address == nullptr) continue;
    (e.stdcall ? withStdcall : withCdecl) = true;
  }
  return withStdcall && withCdecl ? "stdcall and cdecl" : withStdcall ? "stdcall" : "cdecl";
}

bool ChooseSatLibrary(const LibraryChoice& choice, const std::string& tool, std::string* error) {
  if (choice.path.empty()) return true;
  SatLibrary lib;
  // The library is loaded into a local value, so a failure leaves the table in use as it was.
  if (!LoadSatLibrary(choice.path, choice.convention, tool, &lib, error)) return false;
  std::string missing;
  for (const std::string& name : MissingSatFunctions(lib)) missing += (missing.empty() ? "" : ", ") + name;
  if (!missing.empty())
    std::fprintf(stderr, "%s: %s lacks %s: the calls of those are refused\n", tool.c_str(), choice.path.c_str(),
                 missing.c_str());
  UseSatLibrary(std::move(lib));
  return true;
}

void UseSatLibrary(SatLibrary lib) { InUse() = std::move(lib); }

const SatLibrary& SatLibraryInUse() { return InUse(); }

bool SatHas(const SatFunction& f) { return InUse().entries[f.index].address != nullptr; }

std::optional<std::string> CallSat(const SatFunction& f, const SatArgs& args) {
  const SatEntry& entry = InUse().entries[f.index];
  if (entry.address == nullptr) return std::nullopt;
  // A null reply becomes an empty text, which keeps an empty optional for one meaning: the library
  // lacks the function.
  const char* reply = f.invoke(entry, args);
  return ReplyAsUtf8(reply != nullptr ? reply : "");
}

std::optional<std::string> CallSat(const char* name, const SatArgs& args) {
  return CallSat(*SatFunctionByName(name), args);
}

bool OwnSatLibraryInUse() {
  if (InUse().path.empty()) return true;
  // A library loaded by path is asked for its version; one that lacks the function, or whose text
  // does not begin with TAVSAT, is not this project's own.
  const std::optional<std::string> version = CallSat(kOwnFunction, {});
  return version && version->rfind("TAVSAT", 0) == 0;
}

std::string MissingText(const SatFunction& f) {
  const SatLibrary& lib = InUse();
  return "the library " + (lib.path.empty() ? std::string("in use") : lib.path) + " exports no " + f.name;
}
