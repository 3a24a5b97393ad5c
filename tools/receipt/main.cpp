// tavsat-extrato [OPTIONS] INPUT: the receipt of a CF-e, from its XML or from
// the device's reply line, as text, ESC/POS, PNG, PDF or HTML.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/core/options.h"
#include "tools/platform/platform_tools.h"
#include "tavsat_extrato.h"
#include "lib/receipt/print_command.h"
#include "lib/receipt/receipt_choices.h"
#include "lib/receipt/text_fit.h"

namespace {

// These are the values of sysexits.h, and kFooter tells the user the same numbers, so a change
// belongs in both places.
constexpr int kExitDataErr = 65;
constexpr int kExitNoInput = 66;
constexpr int kExitCantCreate = 73;
// The most the tool reads of a document: the renderer refuses more than 4 MB
// itself. A kept receipt (a long raster may be larger) is read up to its own
// limit, and printed whole or refused, never cut.
constexpr size_t kDocumentLimit = (4u << 20) + 1;
// A kept receipt of exactly 67108864 bytes is still taken: ReadAll refuses only what is larger.
constexpr size_t kReceiptLimit = 64u << 20;

constexpr char kUsage[] =
    "usage: tavsat-extrato [OPTIONS] INPUT\n"
    "  The receipt (extrato) of a CF-e-SAT sale or cancellation. INPUT is a CF-e XML file, or a\n"
    "  file holding a reply line of EnviarDadosVenda, CancelarUltimaVenda, ConsultarNumeroSessao\n"
    "  or ConsultarUltimaSessaoFiscal (the driver's archive files); '-' reads standard input.";

constexpr char kFooter[] =
    "exit status: 0 done, 64 usage (a binary format to a terminal too), 65 the input is no\n"
    "issued CF-e or lacks a field, 66 an input cannot be read, 69 a format this build lacks,\n"
    "73 the output cannot be written; with --printer, 69 the printer cannot be reached, 74 it failed\n"
    "while printing, 75 it reports paper out, cover open or offline (each keeps the receipt).";

// The renderer's options point into footerText and footerUrl, and the option callbacks hold
// references to the fields, so one Settings must stay in place from AddOptions until the receipt
// is rendered.
struct Settings {
  tavsat_extrato_options options{};
  std::string input, out, sale, footerText, footerUrl, settingsFile;
  PrintSettings print;
};

// A path that names something else than a regular file (a FIFO, a
// device): refused at once, never waited on.
bool NoRegularFile(const std::string& path) {
  tplat::FileStatus st{};
  // A path that Stat cannot look up gives false: opening it is left to fopen, whose failure
  // ReadAll reports like any other. "-" is exempt because standard input is often a pipe.
  return path != "-" && tplat::Stat(path.c_str(), &st) && (st.mode & tplat::kTypeMask) != tplat::kTypeReg;
}

// The whole of a file or of standard input ("-"), up to its read limit;
// *tooLarge where a kept receipt holds more, which is then not read on.
bool ReadAll(const std::string& path, std::string* text, bool* tooLarge) {
  if (NoRegularFile(path)) return false;
  FILE* f = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  // For standard input the pointer is null, and unique_ptr runs no deleter on null, so stdin stays
  // open while a file is closed on every return.
  std::unique_ptr<FILE, int (*)(FILE*)> closer(f == stdin ? nullptr : f, std::fclose);
  char buf[65536];
  size_t n = 0;
  // Asked again before each read, because an empty text cannot yet be told for a kept receipt:
  // only the first bytes decide between the two limits. The loop stops once the text is past its
  // limit, so it may hold up to one buffer more. A document cut there is already over 4 MB, which
  // the renderer refuses, so a cut one is never taken for a whole one.
  const auto limit = [&] { return IsRenderedReceipt(*text) ? kReceiptLimit : kDocumentLimit; };
  while (text->size() <= limit() && (n = std::fread(buf, 1, sizeof buf, f)) > 0) text->append(buf, n);
  *tooLarge = IsRenderedReceipt(*text) && text->size() > kReceiptLimit;
  // fread returns 0 at the end of the file and on an error alike; ferror tells them apart. It runs
  // before closer closes the file.
  return !std::ferror(f);
}

void AddOptions(CLI::App& app, Settings& s) {
  tavsat_extrato_options& o = s.options;
  app.add_option("INPUT", s.input, "the CF-e XML or the reply line; - for standard input")->required()->type_name("");
  AddChoice(app, "--format", "F", kFormats, &o.format, "text (default, UTF-8), escpos, png, pdf or html");
  app.add_option("--out", s.out, "write FILE (whole or not at all) instead of standard output")->type_name("FILE");
  AddChoice(app, "--paper", "P", kPapers, &o.paper_mm, "80mm (default) or 58mm");
  AddCheckedOption(app, "--columns", "characters per line: 48 or 32 (font A), up to 64 or 42 (font B)", "N",
                   [&o](const std::string& value) {
                     long n = 0;
                     // The upper bound keeps the cast to int from changing the value. An empty
                     // string accepts the option, any other text is the reason for refusing it.
                     if (!WholeNumber(value, &n) || n <= 0 || n > 1000) return std::string("--columns needs a number");
                     o.columns = static_cast<int>(n);
                     return std::string();
                   });
  AddChoice(app, "--codepage", "C", kCodepages, &o.codepage, "ESC/POS text: cp860 (default), cp850, cp1252 or utf8");
  // The callback writes the field only when the flag is given, so without it the renderer's
  // default stands. The same holds for --no-cut and --app-invitation.
  app.add_flag_callback("--raster", [&o] { o.raster = 1; }, "ESC/POS: QR code and barcode as raster images (GS v 0)");
  AddChoice(app, "--barcode", "B", kBarcodes, &o.barcode,
            "none, one or split (the key in two barcodes of 22 digits); default one on 80mm, split on 58mm");
  app.add_flag_callback("--no-cut", [&o] { o.no_cut = 1; }, "ESC/POS: no cut at the end");
  app.add_option("--sale", s.sale, "a cancellation's sale: its CF-e XML or its reply line")->type_name("FILE");
  app.add_flag_callback("--app-invitation", [&o] { o.app_invitation = 1; }, "print the tax office's app invitation");
  app.add_option("--footer-text", s.footerText, "the shop's own last line")->type_name("TEXT");
  app.add_option("--footer-url", s.footerUrl, "and its address")->type_name("URL");
  app.add_option("--printer", s.print.destination,
                 "print the receipt as ESC/POS: tcp://HOST[:PORT] (a network printer's raw port, 9100 by default) or "
                 "a device (/dev/usb/lp0, /dev/ttyUSB0); a kept receipt (.escpos) given as INPUT is printed as it is")
      ->type_name("DEST");
  AddCheckedOption(app, "--baud", "a serial printer's speed: 9600, 19200, 38400, 57600 or 115200", "N",
                   [&s](const std::string& value) {
                     long n = 0;
                     if (!WholeNumber(value, &n) || n <= 0 || n > 115200) return std::string("--baud needs a speed");
                     s.print.baud = static_cast<int>(n);
                     return std::string();
                   });
  app.add_flag("--status", s.print.askStatus,
               "ask the printer its status first (tcp and serial): paper out, cover open or offline print nothing "
               "and exit 75");
  app.add_option("--keep", s.print.keepDir, "where a receipt the printer did not take is kept (default: this folder)")
      ->type_name("DIR");
  app.add_option("--settings", s.settingsFile,
                 "options from FILE, one per line as name=value (footer-text=...), those of the command line "
                 "taking precedence")
      ->type_name("FILE");
}

// The path after --settings (or in --settings=FILE), read before the rest.
std::string SettingsFileOf(int argc, char** argv) {
  // The last --settings wins, as each one overwrites the path. One without a value at the end of
  // the line is passed over here and left to the parser, which sees the same arguments again.
  std::string path;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    // ++i steps over the value, so that a file name is never itself read as an option. In the
    // other form, 11 is the length of "--settings=".
    if (a == "--settings" && i + 1 < argc) path = argv[++i];
    else if (a.rfind("--settings=", 0) == 0) path = a.substr(11);
  }
  return path;
}

// The lines of a settings file as the options they stand for ("--name=value").
std::vector<std::string> SettingsFileArgs(const std::string& path) {
  std::vector<std::string> args;
  std::string text;
  bool tooLarge = false;
  // Exits instead of returning an error: without its settings the receipt could lack the shop's
  // footer unnoticed.
  if (!ReadAll(path, &text, &tooLarge) || tooLarge) {
    std::fprintf(stderr, "tavsat-extrato: %s: cannot be read\n", path.c_str());
    std::exit(kExitNoInput);
  }
  size_t at = 0;
  // Blank lines and comments count too, since continue still runs ++number, so the number reported
  // is the one an editor shows. For "a=1\nb=2" the lines end at 3 and 7; at then becomes 8, past
  // the size of 7, and the loop ends without a final newline.
  for (size_t number = 1; at < text.size(); ++number) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    // A file saved with CRLF would otherwise leave a carriage return at the end of each value.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (!ValidUtf8(line)) {
      std::fprintf(stderr, "tavsat-extrato: %s: a line is not UTF-8: %zu\n", path.c_str(), number);
      std::exit(kExitDataErr);
    }
    // The whole line is one argument, so spaces need no quotes: footer-text=Volte sempre becomes
    // "--footer-text=Volte sempre".
    args.push_back("--" + line);
  }
  return args;
}

bool SameFile(const std::string& a, const std::string& b) {
  tplat::FileStamp x, y;
  if (a == b) return true;
  // Finds one file behind two spellings of its path. An identity of 0 counts as no match, and so
  // does a file whose stamp cannot be had, such as an output that does not exist yet.
  return tplat::StampOf(a.c_str(), &x) && tplat::StampOf(b.c_str(), &y) && x.identity != 0 && x.identity == y.identity;
}

// The settings file first, so that the command line overrides it; a
// usage error exits.
std::optional<int> Parse(int argc, char** argv, Settings& s, CLI::App& app) {
  // The defaults come before the parse, which overwrites only the options that were given.
  tavsat_extrato_default_options(&s.options);
  AddOptions(app, s);
  std::vector<std::string> args;
  if (const std::string path = SettingsFileOf(argc, argv); !path.empty()) args = SettingsFileArgs(path);
  args.insert(args.end(), argv + 1, argv + argc);
  std::vector<char*> all = {argv[0]};
  // The pointers lead into the strings of args, so they are taken once args is complete: another
  // insertion could move the strings and leave the pointers dangling.
  for (std::string& a : args) all.push_back(a.data());
  // A status of 0 or more ends the program with it; a negative one means that the parse went
  // through and the work goes on.
  if (const int status = ParseOptions(app, static_cast<int>(all.size()), all.data()); status >= 0) return status;
  // The receipts are declared UTF-8: a footer that is not would reach them raw.
  for (const auto& [option, value] : {std::pair{"--footer-text", &s.footerText}, {"--footer-url", &s.footerUrl}})
    if (!ValidUtf8(*value)) return UsageError(app, std::string(option) + " is not UTF-8");
  if (!s.print.destination.empty()) {
    if (!s.out.empty()) return UsageError(app, "--printer and --out: one or the other");
    // Text is let through because it is the default and cannot be told here from a --format text
    // that was typed. Both become ESC/POS below.
    if (s.options.format != TAVSAT_EXTRATO_TEXT && s.options.format != TAVSAT_EXTRATO_ESCPOS)
      return UsageError(app, "--printer prints ESC/POS: give no other --format");
    s.options.format = TAVSAT_EXTRATO_ESCPOS;
  }
  // Writing the receipt over the coupon would lose the coupon's only XML.
  for (const std::string* in : {&s.input, &s.sale})
    if (!s.out.empty() && !in->empty() && SameFile(s.out, *in))
      return UsageError(app, "--out " + s.out + " is an input of the receipt");
  // No value means that main goes on; a value is the exit status.
  return std::nullopt;
}

bool Binary(int format) { return format == TAVSAT_EXTRATO_ESCPOS || format == TAVSAT_EXTRATO_PNG || format == TAVSAT_EXTRATO_PDF; }

std::string Named(const std::string& path) { return path == "-" ? "standard input" : path; }

}  // namespace

int main(int argc, char** argv) {
  Settings s;
  CLI::App app{"", "tavsat-extrato"};
  StandardOptions(app, kUsage, kFooter);
  if (const std::optional<int> status = Parse(argc, argv, s, app)) return *status;
  // Windows translates line ends in text mode, which would damage ESC/POS, PNG and PDF bytes. The
  // mode is therefore set before the input is read and the receipt written.
  tplat::BinaryStandardStreams();
  if (s.out.empty() && s.print.destination.empty() && Binary(s.options.format) && tplat::StandardOutputIsTerminal())
    return UsageError(app, "a binary format goes to a file (--out) or a pipe, not to a terminal");
  // Null stands for no footer. The pointers stay valid because s is not changed after this.
  s.options.footer_text = s.footerText.empty() ? nullptr : s.footerText.c_str();
  s.options.footer_url = s.footerUrl.empty() ? nullptr : s.footerUrl.c_str();

  std::string input, sale;
  for (const auto& [path, text] : {std::pair{&s.input, &input}, std::pair{&s.sale, &sale}}) {
    bool tooLarge = false;
    // An option that was not given has an empty path and leaves its text empty without an error.
    if (!path->empty() && !ReadAll(*path, text, &tooLarge)) {
      std::fprintf(stderr, "tavsat-extrato: %s: cannot be read\n", Named(*path).c_str());
      return kExitNoInput;
    }
    if (tooLarge) {
      std::fprintf(stderr, "tavsat-extrato: %s: larger than %zu MB: nothing was printed or written\n",
                   Named(*path).c_str(), kReceiptLimit >> 20);
      return TAVSAT_EXTRATO_BAD_INPUT;
    }
  }
  // A kept receipt is already ESC/POS, so it goes to the printer byte for byte and past the
  // renderer. Without --printer it is handed to the renderer like any other input.
  if (!s.print.destination.empty() && IsRenderedReceipt(input)) return PrintReceipt(input, s.print);
  unsigned char* out = nullptr;
  size_t size = 0;
  char error[512];
  // Whether there is a sale is decided by its path, not its content: an empty file given to --sale
  // still reaches the renderer as a sale of size 0.
  const int status = tavsat_extrato_render(input.data(), input.size(), s.sale.empty() ? nullptr : sale.data(),
                                           sale.size(), &s.options, &out, &size, error, sizeof error);
  if (status != TAVSAT_EXTRATO_OK) {
    // The renderer names its inputs "input" and "--sale": here they have paths.
    std::string why = error;
    // With INPUT venda.xml, "input: no key" becomes "venda.xml: no key". A message that starts
    // with neither tag is printed as it is.
    for (const auto& [tag, path] : {std::pair{"input: ", &s.input}, std::pair{"--sale: ", &s.sale}})
      if (why.rfind(tag, 0) == 0) why = Named(*path) + ": " + why.substr(std::strlen(tag));
    std::fprintf(stderr, "tavsat-extrato: %s\n", why.c_str());
    return status;
  }
  // From here each return gives the buffer back through the renderer's own free function. bytes is
  // only a view of it and must not outlive held.
  const std::unique_ptr<unsigned char, void (*)(unsigned char*)> held(out, tavsat_extrato_free);
  const std::string_view bytes(reinterpret_cast<const char*>(out), size);
  if (!s.print.destination.empty()) return PrintReceipt(bytes, s.print);
  if (!s.out.empty()) {
    // Whole or not at all: a temporary file renamed into place.
    if (tplat::ReplaceFileContent(s.out.c_str(), bytes) == tplat::ReplaceResult::kOk) return 0;
    std::fprintf(stderr, "tavsat-extrato: %s: cannot be written\n", s.out.c_str());
    return kExitCantCreate;
  }
  // fwrite may leave bytes in the stream's buffer, so a full disk can show only at the flush;
  // without it the program could end with 0 for a cut receipt.
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "tavsat-extrato: standard output: cannot be written\n");
    return kExitCantCreate;
  }
  return 0;
}
