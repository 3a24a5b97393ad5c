// tavsat-extrato [OPTIONS] INPUT: the receipt of a CF-e, from its XML or from
// the device's reply line, as text, ESC/POS, PNG, PDF or HTML.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform_tools.h"
#include "tavsat.h"
#include "tavsat_extrato.h"
#include "extrato/text_fit.h"

namespace {

// Turns one CF-e document, read from a file or standard input, into a receipt on standard output
// or in a file. Parse fills a Settings from the defaults, then settings files, then the command
// line, with Apply as the common path for both sources of options. main then reads the inputs,
// hands them to tavsat_extrato_render and delivers the bytes it returns. Bad usage and unreadable
// settings end the process inside the helpers, so main goes on only with options that passed their
// checks. A failure of the renderer becomes the exit status unchanged.
constexpr int kExitUsage = 64;
constexpr int kExitDataErr = 65;
constexpr int kExitNoInput = 66;
constexpr int kExitCantCreate = 73;
// Read no further than this: the renderer refuses anything bigger anyway.
constexpr size_t kReadLimit = 4 * 1024 * 1024 + 1;

void Help(FILE* out) {
  std::fputs(
      "usage: tavsat-extrato [OPTIONS] INPUT\n"
      "  The receipt (extrato) of a CF-e-SAT sale or cancellation. INPUT is a CF-e XML file, or a\n"
      "  file holding a reply line of EnviarDadosVenda, CancelarUltimaVenda, ConsultarNumeroSessao\n"
      "  or ConsultarUltimaSessaoFiscal (the driver's archive files); '-' reads standard input.\n"
      "  --format F          text (default, UTF-8), escpos, png, pdf or html\n"
      "  --out FILE          write FILE (whole or not at all) instead of standard output\n"
      "  --paper P           80mm (default) or 58mm\n"
      "  --columns N         characters per line: 48 or 32 (font A), up to 64 or 42 (font B)\n"
      "  --codepage C        ESC/POS text: cp860 (default), cp850, cp1252 or utf8\n"
      "  --raster            ESC/POS: QR code and barcode as raster images (GS v 0)\n"
      "  --barcode B         none, one or split (the key in two barcodes of 22 digits);\n"
      "                      default one on 80mm, split on 58mm\n"
      "  --no-cut            ESC/POS: no cut at the end\n"
      "  --sale FILE         a cancellation's sale: its CF-e XML or its reply line\n"
      "  --app-invitation    print the tax office's app invitation\n"
      "  --footer-text TEXT  the shop's own last line\n"
      "  --footer-url URL    and its address\n"
      "  --settings FILE     options from FILE, one per line as name=value (footer-text=...),\n"
      "                      those of the command line taking precedence\n"
      "exit status: 0 done, 64 usage (a binary format to a terminal too), 65 the input is no\n"
      "issued CF-e or lacks a field, 66 an input cannot be read, 69 a format this build lacks,\n"
      "73 the output cannot be written.\n",
      out);
}

// Never returns, which Pick relies on: it has no return after its loop. The reason is printed
// ahead of the help, both on stderr, so a piped receipt stays free of them.
[[noreturn]] void Usage(const std::string& why) {
  std::fprintf(stderr, "tavsat-extrato: %s\n", why.c_str());
  Help(stderr);
  std::exit(kExitUsage);
}

struct Choice {
  const char* name;
  int value;
};
constexpr Choice kFormats[] = {{"text", TAVSAT_EXTRATO_TEXT}, {"escpos", TAVSAT_EXTRATO_ESCPOS},
                               {"png", TAVSAT_EXTRATO_PNG},   {"pdf", TAVSAT_EXTRATO_PDF},
                               {"html", TAVSAT_EXTRATO_HTML}};
constexpr Choice kPapers[] = {{"80mm", 80}, {"58mm", 58}};
constexpr Choice kCodepages[] = {{"cp860", TAVSAT_EXTRATO_CP860},
                                 {"cp850", TAVSAT_EXTRATO_CP850},
                                 {"cp1252", TAVSAT_EXTRATO_CP1252},
                                 {"utf8", TAVSAT_EXTRATO_UTF8}};
constexpr Choice kBarcodes[] = {{"none", TAVSAT_EXTRATO_BARCODE_NONE},
                                {"one", TAVSAT_EXTRATO_BARCODE_ONE},
                                {"split", TAVSAT_EXTRATO_BARCODE_SPLIT}};

// Looks the value up by exact, case-sensitive name and returns its number. The names passed over
// are collected on the way for the message: "70mm" for --paper ends in: --paper takes 80mm, 58mm,
// not "70mm".
template <size_t N>
int Pick(const Choice (&choices)[N], const std::string& option, const std::string& value) {
  std::string names;
  for (const Choice& c : choices) {
    if (value == c.name) return c.value;
    names += (names.empty() ? "" : ", ") + std::string(c.name);
  }
  Usage(option + " takes " + names + ", not \"" + value + "\"");
}

// The footers stay here as strings. The pointers in options are set by main only after Parse has
// returned, because they point into these strings and would not survive the strings being moved.
struct Settings {
  tavsat_extrato_options options{};
  std::string input, out, sale, footerText, footerUrl;
  bool footerTextSet = false, footerUrlSet = false;
};

// A path that names something else than a regular file (a FIFO, a
// device): refused at once, never waited on.
bool NoRegularFile(const std::string& path) {
  plat::FileStatus st{};
  // A path for which Stat fails is not refused here: fopen in ReadAll then decides whether it can
  // be read.
  return path != "-" && plat::Stat(path.c_str(), &st) && (st.mode & plat::kTypeMask) != plat::kTypeReg;
}

// The whole of a file or of standard input ("-"), up to the read limit.
bool ReadAll(const std::string& path, std::string* text) {
  if (NoRegularFile(path)) return false;
  FILE* f = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  // A unique_ptr holding null does not call its deleter, so standard input is left open while a
  // file opened here is closed on return.
  std::unique_ptr<FILE, int (*)(FILE*)> closer(f == stdin ? nullptr : f, std::fclose);
  char buf[65536];
  // The limit is tested before each read, so the text can pass it by almost a buffer. After 64
  // full reads it holds 4194304 bytes, one short of the limit, and a 65th may bring it to 4259840.
  // An input that is too big therefore still arrives longer than the renderer accepts, instead of
  // cut to a size that might pass.
  size_t n = 0;
  while (text->size() < kReadLimit && (n = std::fread(buf, 1, sizeof buf, f)) > 0) text->append(buf, n);
  // A read error and the end of the file both stop the loop with n at 0; only ferror tells them
  // apart. It runs before closer closes the file.
  return !std::ferror(f);
}

// The name comes without its dashes. hasValue separates an empty value ("out=") from none at all
// ("out"), and only the latter is refused by need. There is no branch for "settings", so a
// settings file that names another one ends as an unknown option.
void Apply(Settings& s, const std::string& name, const std::string& value, bool hasValue) {
  tavsat_extrato_options& o = s.options;
  auto need = [&] {
    if (!hasValue) Usage("--" + name + " needs a value");
  };
  if (name == "format") { need(); o.format = Pick(kFormats, "--format", value); }
  else if (name == "out") { need(); s.out = value; }
  else if (name == "paper") { need(); o.paper_mm = Pick(kPapers, "--paper", value); }
  else if (name == "columns") {
    need();
    char* end = nullptr;
    const long n = std::strtol(value.c_str(), &end, 10);
    // The end pointer refuses trailing characters such as "48x". The upper bound also catches
    // overflow, where strtol returns its largest or smallest value, and so keeps the cast to int
    // exact.
    if (value.empty() || *end != '\0' || n <= 0 || n > 1000) Usage("--columns needs a number");
    o.columns = static_cast<int>(n);
  } else if (name == "codepage") { need(); o.codepage = Pick(kCodepages, "--codepage", value); }
  else if (name == "barcode") { need(); o.barcode = Pick(kBarcodes, "--barcode", value); }
  else if (name == "sale") { need(); s.sale = value; }
  else if (name == "footer-text") { need(); s.footerText = value; }
  else if (name == "footer-url") { need(); s.footerUrl = value; }
  else if (name == "raster") o.raster = 1;
  else if (name == "no-cut") o.no_cut = 1;
  else if (name == "app-invitation") o.app_invitation = 1;
  else Usage("unknown option --" + name);
}

void ApplySettingsFile(Settings& s, const std::string& path) {
  std::string text;
  if (!ReadAll(path, &text)) {
    std::fprintf(stderr, "tavsat-extrato: %s: cannot be read\n", path.c_str());
    std::exit(kExitNoInput);
  }
  size_t at = 0;
  // The count rises for blank lines and comments too, since continue still runs the loop's
  // increment; the number reported is thus the one an editor shows.
  for (size_t number = 1; at < text.size(); ++number) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    // For a last line without a line feed this goes one past the size, which ends the loop.
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (!ValidUtf8(line)) {
      std::fprintf(stderr, "tavsat-extrato: %s: a line is not UTF-8: %zu\n", path.c_str(), number);
      std::exit(kExitDataErr);
    }
    // Only the first "=" splits, so a URL may hold more of them: "footer-url=x?a=1" gives the
    // value "x?a=1". Nothing is trimmed, and blanks around the "=" become part of the name or the
    // value.
    const size_t eq = line.find('=');
    Apply(s, line.substr(0, eq), eq == std::string::npos ? "" : line.substr(eq + 1), eq != std::string::npos);
  }
}

bool SameFile(const std::string& a, const std::string& b) {
  plat::FileStamp x, y;
  if (a == b) return true;
  // Different spellings can name one file, so the identities are compared too. An identity of zero
  // never counts as a match, and neither does a file without a stamp, such as an output that does
  // not exist yet.
  return plat::StampOf(a.c_str(), &x) && plat::StampOf(b.c_str(), &y) && x.identity != 0 && x.identity == y.identity;
}

Settings Parse(int argc, char** argv) {
  Settings s;
  // The defaults must come before any option, or they would overwrite what was set.
  tavsat_extrato_default_options(&s.options);
  // The settings file first, so that the command line overrides it.
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--settings") == 0) ApplySettingsFile(s, argv[i + 1]);
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") { Help(stdout); std::exit(0); }
    if (a == "--version") { std::printf("tavsat-extrato %s\n", TAVSAT_VERSION_TEXT); std::exit(0); }
    // Already applied by the first pass; the option and its path are only stepped over here.
    if (a == "--settings") { ++i; continue; }
    if (a.rfind("--", 0) == 0 && a.size() > 2) {
      const std::string name = a.substr(2);
      // Everything but these three flags consumes the next argument, even if that starts with
      // "--". A new flag without a value must be added here as well as in Apply.
      const bool takesValue = name != "raster" && name != "no-cut" && name != "app-invitation";
      if (takesValue && i + 1 >= argc) Usage(a + " needs a value");
      Apply(s, name, takesValue ? argv[++i] : "", takesValue);
      continue;
    }
    if (!s.input.empty()) Usage("one INPUT only");
    // Whatever does not start with "--" lands here, including "-" for standard input.
    s.input = a;
  }
  if (s.input.empty()) Usage("INPUT is required ('-' for standard input)");
  // The receipts are declared UTF-8: a footer that is not would reach them raw.
  for (const auto& [option, value] : {std::pair{"--footer-text", &s.footerText}, {"--footer-url", &s.footerUrl}})
    if (!ValidUtf8(*value)) Usage(std::string(option) + " is not UTF-8");
  // Writing the receipt over the coupon would lose the coupon's only XML.
  for (const std::string* in : {&s.input, &s.sale})
    if (!s.out.empty() && !in->empty() && SameFile(s.out, *in)) Usage("--out " + s.out + " is an input of the receipt");
  return s;
}

bool Binary(int format) { return format == TAVSAT_EXTRATO_ESCPOS || format == TAVSAT_EXTRATO_PNG || format == TAVSAT_EXTRATO_PDF; }

std::string Named(const std::string& path) { return path == "-" ? "entrada padrão" : path; }

}  // namespace

int main(int argc, char** argv) {
  Settings s = Parse(argc, argv);
  // Must come before the inputs are read and the receipt is written: in the text mode of Windows,
  // line ends would be translated and a PNG or PDF damaged.
  plat::BinaryStandardStreams();
  // Checked before any input is read, so a wrong call fails at once instead of waiting on standard
  // input.
  if (s.out.empty() && Binary(s.options.format) && plat::StandardOutputIsTerminal())
    Usage("a binary format goes to a file (--out) or a pipe, not to a terminal");
  // These point into s, which must stay unchanged until the renderer has returned. An empty footer
  // counts as none.
  s.options.footer_text = s.footerText.empty() ? nullptr : s.footerText.c_str();
  s.options.footer_url = s.footerUrl.empty() ? nullptr : s.footerUrl.c_str();

  std::string input, sale;
  for (const auto& [path, text] : {std::pair{&s.input, &input}, std::pair{&s.sale, &sale}}) {
    if (path->empty() || ReadAll(*path, text)) continue;
    std::fprintf(stderr, "tavsat-extrato: %s: cannot be read\n", Named(*path).c_str());
    return kExitNoInput;
  }
  unsigned char* out = nullptr;
  size_t size = 0;
  char error[512];
  // The path, not the text, decides whether there is a sale: null means that --sale was not given,
  // while an empty sale file still arrives as a non-null pointer of size 0.
  const int status = tavsat_extrato_render(input.data(), input.size(), s.sale.empty() ? nullptr : sale.data(),
                                           sale.size(), &s.options, &out, &size, error, sizeof error);
  if (status != TAVSAT_EXTRATO_OK) {
    // The renderer names its inputs "entrada" and "--sale": here they have paths.
    std::string why = error;
    // With the input a.xml, an error "entrada: no key" becomes "a.xml: no key".
    for (const auto& [tag, path] : {std::pair{"entrada: ", &s.input}, std::pair{"--sale: ", &s.sale}})
      if (why.rfind(tag, 0) == 0) why = Named(*path) + ": " + why.substr(std::strlen(tag));
    std::fprintf(stderr, "tavsat-extrato: %s\n", why.c_str());
    return status;
  }
  // The renderer's buffer goes back through its own free function on every return below. bytes is
  // only a view of it and must not outlive held.
  const std::unique_ptr<unsigned char, void (*)(unsigned char*)> held(out, tavsat_extrato_free);
  const std::string_view bytes(reinterpret_cast<const char*>(out), size);
  if (!s.out.empty()) {
    // Whole or not at all: a temporary file renamed into place.
    if (plat::ReplaceFileContent(s.out.c_str(), bytes) == plat::ReplaceResult::kOk) return 0;
    std::fprintf(stderr, "tavsat-extrato: %s: cannot be written\n", s.out.c_str());
    return kExitCantCreate;
  }
  // fwrite may only fill the stream's buffer; the flush brings out a write that fails late, such
  // as on a full disk.
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "tavsat-extrato: standard output: cannot be written\n");
    return kExitCantCreate;
  }
  return 0;
}
