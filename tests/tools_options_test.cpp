// Every program follows the command-line habits of the system: -h/--help on
// standard output with exit 0 (on each subcommand too), -V/--version with the
// library's version text, --opt=value as --opt value, a usage error on
// standard error with exit 64.
#include <algorithm>

#include "support/test_env.h"
#include "tavsat.h"

namespace {

// One run of a program, with the exit status and the start of the output it must give.
struct OptionCase {
  const char* tool;
  std::vector<std::string> args;
  int exit;
  const char* out;  // the start of standard output; empty: nothing there
};

// RunTool returns standard output alone, so a usage error that printed its message there would
// fail the empty-output cases. Both spellings of an option are covered, such as "--port", "70000"
// and "--port=70000".
TEST(ToolOptionsTest, HelpVersionAndUsageErrors) {
  const OptionCase cases[] = {
      {TAVSAT_CLI_PATH, {"--help"}, 0, "usage: tavsat-cli [--library PATH [--convention stdcall|cdecl]] FUNCTION ARG..."},
      {TAVSAT_CLI_PATH, {"-h"}, 0, "usage: tavsat-cli [--library PATH [--convention stdcall|cdecl]] FUNCTION ARG..."},
      {TAVSAT_CLI_PATH, {"--version"}, 0, "tavsat-cli " TAVSAT_VERSION_TEXT "\n"},
      {TAVSAT_CLI_PATH, {"--frobnicate"}, 64, ""},
      {TAVSAT_CLI_PATH, {}, 64, ""},
      {TAVSAT_EMU_PATH, {"--help"}, 0, "usage: tavsat-emu --port NAME [options]"},
      {TAVSAT_EMU_PATH, {"--version"}, 0, "tavsat-emu " TAVSAT_VERSION_TEXT "\n"},
      {TAVSAT_EMU_PATH, {"--frobnicate"}, 64, ""},
      {TAVSAT_EMU_PATH, {}, 64, ""},
      {TAVSAT_EMU_PATH, {"--com", "7", "--last-contact", "2026-13-01 10:00:00"}, 64, ""},
      {TAVSAT_EMU_PATH, {"--com", "7", "--cert-expiry", "2027011"}, 64, ""},
      {TAVSAT_EMU_PATH, {"--com", "7", "--cert-expiry", "20271301"}, 64, ""},
      {TAVSAT_EMU_PATH, {"--com", "7", "--pending", "-1"}, 64, ""},
      {TAVSAT_HUB_PATH, {"--help"}, 0, "usage: tavsat-hub"},
      {TAVSAT_HUB_PATH, {"--version"}, 0, "tavsat-hub " TAVSAT_VERSION_TEXT "\n"},
      {TAVSAT_HUB_PATH, {"--frobnicate", "1"}, 64, ""},
      {TAVSAT_HUB_PATH, {"--port", "70000"}, 64, ""},
      {TAVSAT_HUB_PATH, {"--queue-limit", "0"}, 64, ""},
      {TAVSAT_HUB_PATH, {"--certificate", "cert.pem"}, 64, ""},  // without its private key
      {TAVSAT_HUB_PATH, {"--config", "/nonexistent/hub.json"}, 64, ""},
      {TAVSAT_CLI_PATH, {"archive"}, 64, ""},
      {TAVSAT_CLI_PATH, {"archive", "export"}, 64, ""},
      {TAVSAT_CLI_PATH, {"archive", "import", "out"}, 64, ""},
      {TAVSAT_CLI_PATH, {"archive", "export", "out", "--frobnicate"}, 64, ""},
      {TAVSAT_CLI_PATH, {"retire", "--frobnicate"}, 64, ""},
      {TAVSAT_CLI_PATH, {"retire"}, 64, ""},  // no activation code
      {TAVSAT_CLI_PATH, {"retire", "--code", "12345678", "--out", "/dev/null/cannot-be-made"}, 64, ""},
      {TAVSAT_CLI_PATH, {"retire", "--help"}, 0, "usage: tavsat-cli retire"},
      {TAVSAT_CLI_PATH, {"archive", "export", "--help"}, 0, "usage: tavsat-cli archive export DIR"},
      {TAVSAT_CLI_PATH, {"EnviarDadosVenda", "--help"}, 0,
       "usage: tavsat-cli EnviarDadosVenda numeroSessao codigoDeAtivacao dadosVenda"},
      {TAVSAT_CLI_PATH, {"-V"}, 0, "tavsat-cli " TAVSAT_VERSION_TEXT "\n"},
      {TAVSAT_CLI_PATH, {"retire", "--yes", "--code", "12345678"}, 64, ""},  // --yes confirms a --block only
      {TAVSAT_EMU_PATH, {"-V"}, 0, "tavsat-emu " TAVSAT_VERSION_TEXT "\n"},
      {TAVSAT_EMU_PATH, {"--com=7", "--pending=-1"}, 64, ""},
      {TAVSAT_HUB_PATH, {"-V"}, 0, "tavsat-hub " TAVSAT_VERSION_TEXT "\n"},
      {TAVSAT_HUB_PATH, {"--port=70000"}, 64, ""},
      {TAVSAT_DOCTOR_PATH, {"--help"}, 0, "usage: tavsat-doctor"},
      {TAVSAT_DOCTOR_PATH, {"-V"}, 0, "tavsat-doctor " TAVSAT_VERSION_TEXT "\n"},
      {TAVSAT_DOCTOR_PATH, {"--frobnicate"}, 64, ""},
      {TAVSAT_EXTRATO_PATH, {"--help"}, 0, "usage: tavsat-extrato [OPTIONS] INPUT"},
      {TAVSAT_EXTRATO_PATH, {"-V"}, 0, "tavsat-extrato " TAVSAT_VERSION_TEXT "\n"},
      {TAVSAT_EXTRATO_PATH, {}, 64, ""},
      {TAVSAT_EXTRATO_PATH, {"--format=svg", "-"}, 64, ""},
      {TAVSAT_EXTRATO_PATH, {"--columns", "0", "-"}, 64, ""},
  };
  for (const OptionCase& c : cases) {
    const auto [status, out] = RunTool(c.tool, c.args);
    // Some cases run without arguments, so args[0] is read only when there is one.
    const std::string what = std::string(c.tool) + " " + (c.args.empty() ? "" : c.args[0]);
    EXPECT_EQ(status, c.exit) << what;
    // Every text starts with the empty string, so a prefix test would accept any output here;
    // silence needs its own comparison. The other cases match from position 0 only, which leaves
    // the rest of a help text free to change. The version cases end in a line feed, so a longer
    // version on that line does not pass.
    if (c.out[0] == '\0') EXPECT_EQ(out, "") << what;
    else EXPECT_EQ(out.rfind(c.out, 0), 0u) << what << ": " << out.substr(0, 80);
  }
}

// A usage error says why and where the help is, in two lines, instead of
// burying the reason above the whole help.
TEST(ToolOptionsTest, AUsageErrorIsTheReasonAndAPointerAtTheHelp) {
  // args is one string because a shell splits it into words; pointer is the hint expected, which
  // names the subcommand where the error arose in one.
  struct Case {
    const char* tool;
    const char* args;
    const char* pointer;
  };
  const Case cases[] = {
      {TAVSAT_CLI_PATH, "--frobnicate", "try 'tavsat-cli --help' for more information"},
      {TAVSAT_CLI_PATH, "archive export out --frobnicate", "try 'tavsat-cli archive export --help' for more information"},
      {TAVSAT_CLI_PATH, "EnviarDadosVenda 1", "try 'tavsat-cli EnviarDadosVenda --help' for more information"},
      {TAVSAT_EMU_PATH, "", "try 'tavsat-emu --help' for more information"},
      {TAVSAT_EXTRATO_PATH, "--columns 0 -", "try 'tavsat-extrato --help' for more information"},
  };
  for (const Case& c : cases) {
    // The program's path goes in as $0 and is quoted, so a path with spaces stays one word, while
    // the arguments are left to be split and must be plain words. The order of the redirections
    // matters: standard error is first joined to the captured output, then standard output alone
    // is discarded. Reversed, both would be lost. The shell's exit status is that of the program.
    const auto [status, err] = RunTool("/bin/sh", {"-c", std::string("\"$0\" ") + c.args + " 2>&1 >/dev/null", c.tool});
    EXPECT_EQ(status, 64) << c.args;
    const size_t lines = static_cast<size_t>(std::count(err.begin(), err.end(), '\n'));
    // Counts line feeds, so both the reason and the hint must end with one; a full help text after
    // them would raise the count.
    EXPECT_EQ(lines, 2u) << c.args << ": " << err;
    EXPECT_NE(err.find(c.pointer), std::string::npos) << c.args << ": " << err;
  }
}

// A misspelt function and a sale that is no XML (the @ before its file
// forgotten) are refused before the device is asked, saying what was meant.
class CliRefusalTest : public ScratchTest {};

// No emulator is started, so each refusal has to come from the arguments alone. Exit status 64
// puts these mistakes in the same class as a wrong option.
TEST_F(CliRefusalTest, TheCliSaysWhatWasMeant) {
  // The file really exists, so "venda.xml" without the @ is refused for how it is written and not
  // for a missing file, and in the misspelt call only the function name is wrong.
  WriteFile("venda.xml", "<CFe/>");
  // The cases cover a letter too many, wrong capitals, a file name given as the document, and
  // plain text given as a cancellation.
  const struct {
    std::vector<std::string> args;
    const char* said;
  } cases[] = {
      {{"EnviarDadosVendas", "1", "12345678", "@venda.xml"}, "no function named EnviarDadosVendas; did you mean EnviarDadosVenda?"},
      {{"consultarsat", "1"}, "did you mean ConsultarSAT?"},
      {{"EnviarDadosVenda", "1", "12345678", "venda.xml"},
       "dadosVenda must be an XML document, not \"venda.xml\"; to pass the file's content, write @venda.xml"},
      {{"CancelarUltimaVenda", "1", "12345678", "CFe1", "cancelamento"}, "dadosCancelamento must be an XML document"},
  };
  for (const auto& c : cases) {
    // The refusal is looked for in both output streams together, so this test does not tell which
    // of them carries it.
    const auto [status, said] = RunToolWithErrors(TAVSAT_CLI_PATH, c.args);
    EXPECT_EQ(status, 64) << c.args[0];
    // said may be any part of the message, which lets a case give only the words that matter, such
    // as the suggested name.
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
  }
}

}  // namespace
