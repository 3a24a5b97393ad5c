// tavsat-cli FUNCTION ARG...: calls one function of the library with its
// arguments in parameter order and prints the text it returns.
#include "cli/cli.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "lib/core/sat_functions.h"

// Calls one library function from command-line words. RunFunction looks the function up, has
// Collect turn the words into SatArgs by each parameter's kind, and only then chooses the library
// and makes the call. The reply goes to standard output, refusals and library failures elsewhere,
// and the exit status tells them apart.
int DrawSession() {
  std::random_device rd;
  return std::uniform_int_distribution<int>(1, 999999)(rd);
}

std::string FunctionsHelp() {
  std::string out = "functions:\n";
  for (const SatFunction& f : SatFunctions()) out += "  " + std::string(f.name) + " " + ParamNames(f) + "\n";
  return out;
}

namespace {

constexpr char kArgumentsHelp[] =
    "  The arguments in the order of the function's parameters. A session number of - draws one;\n"
    "  a text @FILE is read from FILE. Exit status: 0 device reply, 2 \"SAT Erro[\" text, 64 usage error.\n";

bool ParseInt(const char* s, int* out) {
  char* end = nullptr;
  long v = std::strtol(s, &end, 10);
  // An empty text leaves end at its start, where *end is also the terminator, so *s is tested on
  // its own. "12a" stops at 'a' and is refused; a value outside 32 bits is refused before the cast
  // could change it.
  if (*s == '\0' || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
  *out = static_cast<int>(v);
  return true;
}

// Why a text that must be an XML document is none: the device would only
// refuse it, and a forgotten @ before a file's name is the usual cause.
std::string NotXml(const SatParam& p, const char* arg) {
  std::error_code ec;
  // The error_code overload keeps a text that is no usable path from throwing. With a file
  // venda.xml here, the argument "venda.xml" gets the advice to write @venda.xml.
  const bool file = arg[0] != '@' && std::filesystem::is_regular_file(arg, ec);
  return std::string(p.name) + " must be an XML document, not \"" + std::string(arg).substr(0, 40) + "\"" +
         (file ? std::string("; to pass the file's content, write @") + arg : "; a file's content is passed as @FILE");
}

// Reads argv[k] for each parameter without a bound of its own, so the caller must have matched the
// count first. Integers and texts go to separate lists, each in parameter order.
bool Collect(const SatFunction& f, char** argv, SatArgs* a, std::string* why) {
  for (size_t k = 0; k < f.params.size(); ++k) {
    const char* arg = argv[k];
    const SatParamKind kind = f.params[k].kind;
    int v = 0;
    if (kind == SatParamKind::kSession && std::strcmp(arg, "-") == 0) {
      a->ints.push_back(DrawSession());
    } else if (kind == SatParamKind::kSession || kind == SatParamKind::kInteger) {
      if (!ParseInt(arg, &v)) { *why = std::string("not an integer: ") + arg; return false; }
      a->ints.push_back(v);
    } else if (arg[0] == '@') {
      // Binary, so that the bytes reach the device as the file holds them, with no line-end
      // translation.
      std::ifstream in(arg + 1, std::ios::binary);
      if (!in) { *why = std::string("cannot read ") + (arg + 1); return false; }
      std::ostringstream ss;
      ss << in.rdbuf();
      a->texts.push_back(ss.str());
    } else {
      a->texts.emplace_back(arg);
    }
    // Tested after the text is in place, so for @FILE it is the file's content that must look like
    // XML, not the name.
    if (kind == SatParamKind::kXml && !StartsAsXml(a->texts.back())) {
      *why = NotXml(f.params[k], arg);
      return false;
    }
  }
  return true;
}

}  // namespace

int LibraryFailed(const std::string& why) {
  std::fprintf(stderr, "tavsat-cli: %s\n", why.c_str());
  return kExitSatError;
}

int RunFunction(int argc, char** argv, const LibraryChoice& choice) {
  // Not tested for null: main comes here only after the same lookup has found the name.
  const SatFunction& f = *SatFunctionByName(argv[0]);
  const std::string usage = "usage: tavsat-cli " + std::string(f.name) + " " + ParamNames(f) + "\n";
  if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
    std::fputs((usage + kArgumentsHelp).c_str(), stdout);
    return 0;
  }
  auto refused = [&](const std::string& why) { return UsageErrorOf("tavsat-cli", "tavsat-cli " + std::string(f.name), why); };
  if (static_cast<size_t>(argc - 1) != f.params.size()) return refused(std::string(f.name) + " takes: " + ParamNames(f));
  SatArgs a;
  std::string why;
  // The arguments are settled before the library is chosen, so a typing mistake is reported even
  // where no library can be loaded.
  if (!Collect(f, argv + 1, &a, &why)) return refused(why);
  if (!ChooseSatLibrary(choice, "tavsat-cli", &why)) return LibraryFailed(why);
  const std::optional<std::string> reply = CallSat(f, a);
  if (!reply) return LibraryFailed(MissingText(f) + ": this call is refused");
  std::fputs(reply->c_str(), stdout);
  std::fputc('\n', stdout);
  // The text is printed either way. A refusal by the device is still a device reply and gives 0;
  // only the library's own failure text gives 2.
  return ReadSatReplyHead(*reply).libraryFailure ? kExitSatError : 0;
}
