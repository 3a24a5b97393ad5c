// tavsat-cli FUNCTION ARG...: calls one function of the library with its
// arguments in parameter order and prints the text it returns.
#include "cli/cli.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tavsat.h"

namespace {

// Parameter kinds: s session number, i integer, t text.
struct Function {
  const char* name;
  const char* params;
  const char* names;
};

constexpr Function kFunctions[] = {
    {"AtivarSAT", "sitti", "numeroSessao subComando codigoDeAtivacao CNPJ cUF"},
    {"ComunicarCertificadoICPBRASIL", "stt", "numeroSessao codigoDeAtivacao certificado"},
    {"EnviarDadosVenda", "stt", "numeroSessao codigoDeAtivacao dadosVenda"},
    {"CancelarUltimaVenda", "sttt", "numeroSessao codigoDeAtivacao chave dadosCancelamento"},
    {"ConsultarSAT", "s", "numeroSessao"},
    {"TesteFimAFim", "stt", "numeroSessao codigoDeAtivacao dadosVenda"},
    {"ConsultarStatusOperacional", "st", "numeroSessao codigoDeAtivacao"},
    {"ConsultarNumeroSessao", "sti", "numeroSessao codigoDeAtivacao cNumeroDeSessao"},
    {"ConfigurarInterfaceDeRede", "stt", "numeroSessao codigoDeAtivacao dadosConfiguracao"},
    {"AssociarAssinatura", "sttt", "numeroSessao codigoDeAtivacao CNPJvalue assinaturaCNPJs"},
    {"AtualizarSoftwareSAT", "st", "numeroSessao codigoDeAtivacao"},
    {"ExtrairLogs", "st", "numeroSessao codigoDeAtivacao"},
    {"BloquearSAT", "st", "numeroSessao codigoDeAtivacao"},
    {"DesbloquearSAT", "st", "numeroSessao codigoDeAtivacao"},
    {"TrocarCodigoDeAtivacao", "stitt", "numeroSessao codigoDeAtivacao opcao novoCodigo confNovoCodigo"},
    {"ConsultarUltimaSessaoFiscal", "st", "numeroSessao codigoDeAtivacao"},
    {"VersaoDllTavSAT", "", ""},
};

}  // namespace

int DrawSession() {
  std::random_device rd;
  return std::uniform_int_distribution<int>(1, 999999)(rd);
}

void FunctionsHelp(FILE* out) {
  std::fprintf(out, "functions:\n");
  for (const Function& f : kFunctions) std::fprintf(out, "  %s %s\n", f.name, f.names);
}

namespace {

bool ParseInt(const char* s, int* out) {
  char* end = nullptr;
  long v = std::strtol(s, &end, 10);
  if (*s == '\0' || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
  *out = static_cast<int>(v);
  return true;
}

struct Args {
  std::vector<int> ints;
  std::vector<std::string> texts;
};

bool Collect(const Function& f, char** argv, Args* a, std::string* why) {
  for (size_t k = 0; f.params[k] != '\0'; ++k) {
    const char* arg = argv[k];
    const char kind = f.params[k];
    int v = 0;
    if (kind == 's' && std::strcmp(arg, "-") == 0) {
      a->ints.push_back(DrawSession());
    } else if (kind != 't') {
      if (!ParseInt(arg, &v)) { *why = std::string("not an integer: ") + arg; return false; }
      a->ints.push_back(v);
    } else if (arg[0] == '@') {
      std::ifstream in(arg + 1, std::ios::binary);
      if (!in) { *why = std::string("cannot read ") + (arg + 1); return false; }
      std::ostringstream ss;
      ss << in.rdbuf();
      a->texts.push_back(ss.str());
    } else {
      a->texts.emplace_back(arg);
    }
  }
  return true;
}

const char* Call(const Function& f, const Args& a) {
  const auto& i = a.ints;
  auto t = [&](size_t k) { return a.texts[k].c_str(); };
  const std::string name = f.name;
  if (name == "AtivarSAT") return AtivarSAT(i[0], i[1], t(0), t(1), i[2]);
  if (name == "ComunicarCertificadoICPBRASIL") return ComunicarCertificadoICPBRASIL(i[0], t(0), t(1));
  if (name == "EnviarDadosVenda") return EnviarDadosVenda(i[0], t(0), t(1));
  if (name == "CancelarUltimaVenda") return CancelarUltimaVenda(i[0], t(0), t(1), t(2));
  if (name == "ConsultarSAT") return ConsultarSAT(i[0]);
  if (name == "TesteFimAFim") return TesteFimAFim(i[0], t(0), t(1));
  if (name == "ConsultarStatusOperacional") return ConsultarStatusOperacional(i[0], t(0));
  if (name == "ConsultarNumeroSessao") return ConsultarNumeroSessao(i[0], t(0), i[1]);
  if (name == "ConfigurarInterfaceDeRede") return ConfigurarInterfaceDeRede(i[0], t(0), t(1));
  if (name == "AssociarAssinatura") return AssociarAssinatura(i[0], t(0), t(1), t(2));
  if (name == "AtualizarSoftwareSAT") return AtualizarSoftwareSAT(i[0], t(0));
  if (name == "ExtrairLogs") return ExtrairLogs(i[0], t(0));
  if (name == "BloquearSAT") return BloquearSAT(i[0], t(0));
  if (name == "DesbloquearSAT") return DesbloquearSAT(i[0], t(0));
  if (name == "TrocarCodigoDeAtivacao") return TrocarCodigoDeAtivacao(i[0], t(0), i[1], t(1), t(2));
  if (name == "ConsultarUltimaSessaoFiscal") return ConsultarUltimaSessaoFiscal(i[0], t(0));
  return VersaoDllTavSAT();
}

}  // namespace

int RunFunction(int argc, char** argv) {
  for (const Function& f : kFunctions) {
    if (std::strcmp(argv[0], f.name) != 0) continue;
    const size_t want = std::strlen(f.params);
    if (static_cast<size_t>(argc - 1) != want) return Usage(std::string(f.name) + " takes: " + f.names);
    Args a;
    std::string why;
    if (!Collect(f, argv + 1, &a, &why)) return Usage(why);
    const char* reply = Call(f, a);
    std::fputs(reply, stdout);
    std::fputc('\n', stdout);
    return IsLibraryFailure(reply) ? kExitSatError : 0;
  }
  return Usage(std::string("unknown function: ") + argv[0]);
}
