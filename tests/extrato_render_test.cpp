// The receipt read back from what was rendered: the text's lines, the ESC/POS
// commands (each line's width, the QR code's data, the barcode's digits), the
// codes decoded from the PNG by zbar and the PDF's text read by poppler.
#include <libxml/HTMLparser.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "support/coupon_fixture.h"
#include "support/iconv_text.h"
#include "support/test_env.h"
#include "tavsat_extrato.h"

namespace {

// One row of the parametrised suite: what goes in and what must be read back. Every row runs at
// both paper widths in each TEST_P, so an expected phrase has to hold on 32 columns as well as on
// 48.
struct CouponCase {
  // Also becomes the test's name, with each character that is not a letter or digit turned into
  // '_'. Two rows must therefore still differ after that change, as gtest refuses duplicate names.
  const char* what;
  FixtureCoupon coupon;
  std::vector<std::string> present;  // on the receipt
  // Looked for by the text test alone, and as written: unlike the phrases above it does not go
  // through Words, so it must hold single blanks to be able to match.
  std::vector<std::string> absent;
  // Makes the fixture render a cancellation of this coupon and hand the sale's XML over beside it.
  bool cancellation = false;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of CouponCase.
// Without it a failing parameter would be shown as a dump of the struct's bytes.
void PrintTo(const CouponCase& c, std::ostream* os) { *os << c.what; }

// Takes a plain function pointer, so the lambdas passed in cannot capture anything. Each call
// starts from a fresh default coupon, and no row sees another's changes.
FixtureCoupon With(void (*change)(FixtureCoupon&)) {
  FixtureCoupon c;
  change(c);
  return c;
}

// 44 digits, like a sale's key. The suite uses it in three ways: whole as a barcode on 80 mm, as
// two halves of 22 on 58 mm, and in groups of four as text, the last two being "2330 6880".
const std::string kCancellationKey = "35261208723218000186599000040190000023306880";

// The figures in each row are kept consistent by hand, because the expected phrases are fixed
// strings. Change an amount and its total, payments and phrases have to follow.
std::vector<CouponCase> Cases() {
  return {
      {"anonymous buyer", FixtureCoupon{},
       {"PADARIA BOM PÃO", "PANIFICADORA BOM PÃO LTDA", "AV. PAULISTA, 1000 - CONJ. 12", "CEP 01310100",
        "CNPJ 08.723.218/0001-86", "IE 562377111111", "IM 123123", "Extrato No. 000123",
        "CUPOM FISCAL ELETRÔNICO - SAT", "CONSUMIDOR NÃO IDENTIFICADO", "001 7891000100000 Pão francês", "TOTAL R$",
        "Dinheiro", "SAT No. 900004019", "23/12/2026 18:15:30", "3526 1208 7232"},
       {"T E S T E", "CANCELAMENTO"}},
      {"buyer with a CPF and a name", With([](FixtureCoupon& c) { c.cpf = "11144477735"; c.buyerName = "Maria José"; }),
       {"CPF/CNPJ do Consumidor: 111.444.777-35", "Razão Social/Nome: Maria José"}, {"CONSUMIDOR NÃO"}},
      {"buyer with a CNPJ", With([](FixtureCoupon& c) { c.cnpj = "11222333000181"; }),
       {"CPF/CNPJ do Consumidor: 11.222.333/0001-81"}, {}},
      {"discounts and surcharges", With([](FixtureCoupon& c) {
         // The sums: 10.00 - 1.00 + 4.50 + 0.50 - 0.30 = 13.70. The last two columns of the first
         // item are its surcharge (none) and its share of the subtotal discount; the shares 0.20
         // and 0.10 add up to the 0.30 below. The net of item discount and surcharge is the
         // expected "-0,50".
         c.items = {{"Café", "2.0000", "5.00", "10.00", "1.00", "", "0.20"},
                    {"Açúcar", "1.0000", "4.50", "4.50", "", "0.50", "0.10"}};
         c.vProd = "14.50";
         c.vDescSubtot = "0.30";
         c.vCFe = "13.70";
         c.payments = {{"01", "13.70"}};
       }),
       {"desconto sobre item", "-1,00", "acréscimo sobre item", "+0,50", "rateio de desconto sobre subtotal", "-0,20",
        "Total de descontos/acréscimos sobre item", "-0,50", "Desconto sobre subtotal", "-0,30", "13,70", "14,50"},
       {}},
      {"several payments with change", With([](FixtureCoupon& c) {
         // Paid 50.00 + 20.00 + 1.00 = 71.00 for 30.27, which leaves the change of 40.73.
         c.vCFe = "30.27";
         c.payments = {{"01", "50.00"}, {"03", "20.00"}, {"10", "1.00"}};
         c.vTroco = "40.73";
       }),
       {"Dinheiro", "50,00", "Cartão de Crédito", "20,00", "Vale Alimentação", "Troco R$", "40,73"}, {}},
      {"a hundred items with long names", With([](FixtureCoupon& c) {
         // The default items go first, so that the loop's last item is number 100 on the receipt.
         c.items.clear();
         for (int i = 1; i <= 100; ++i)
           c.items.push_back({"Produto de nome bem comprido para quebrar em várias linhas número " + std::to_string(i),
                              "3.5000", "352.73", "1234.56"});
         // A hundred items of 1234.56, where 3.5 x 352.73 = 1234.555 is rounded up. The amounts
         // are large enough to need the thousands separator: "1.234,56" and "123.456,00".
         c.vProd = c.vCFe = "123456.00";
         c.payments = {{"04", "123456.00"}};
       }),
       {"100 7891000100099", "1.234,56", "123.456,00", "3,5000 UN X 352,73", "Cartão de Débito"}, {}},
      {"accents, notes and taxes", With([](FixtureCoupon& c) {
         c.items[0].vTaxes = "1.35";
         c.vTaxes = "1.35";
         // The ampersand is escaped because this goes into XML; the receipt must show a bare '&'.
         c.infCpl = "Obrigado pela preferência! Ação &amp; reação, côco e maçã.";
         c.obsFiscoField = "xCampo1";
         c.obsFiscoText = "Lei da transparência fiscal";
       }),
       {"OBSERVAÇÕES DO CONTRIBUINTE", "Ação & reação, côco e maçã.", "OBSERVAÇÕES DO FISCO",
        "xCampo1: Lei da transparência fiscal", "Valor aproximado dos tributos deste cupom R$", "(1,35)*",
        "*Valor aproximado dos tributos do item"},
       {}},
      {"test condition", With([](FixtureCoupon& c) { c.tpAmb = "2"; }), {"= T E S T E =", ">>>>>>>>>>>>>>>>>>>>"}, {}},
      {"a service with delivery", With([](FixtureCoupon& c) {
         // The service flag brings the ISSQN lines and the delivery flag the address block, where
         // the buyer's name must appear as the recipient.
         c.items[0].service = true;
         c.delivery = true;
         c.cpf = "11144477735";
         c.buyerName = "João Entregas";
       }),
       {"dedução para ISSQN", "base de cálculo ISSQN", "DADOS PARA ENTREGA", "RUA DAS ACÁCIAS, 45", "CAMPINAS/SP",
        "Destinatário: João Entregas"},
       {}},
      {"a cancellation", With([](FixtureCoupon& c) { c.cpf = "11144477735"; }),
       {"CANCELAMENTO", "DADOS DO CUPOM FISCAL ELETRÔNICO CANCELADO", "DE CANCELAMENTO", "111.444.777-35",
        "2330 6880", "1596 1409", "23/12/2026 18:20:00"},
       {},
       true},
  };
}

struct Rendered {
  // Starts at -1 so that a result nobody filled in cannot pass for 0, the success the tests ask
  // for.
  int status = -1;
  std::string bytes, error;
};

// Wraps the C interface: an empty sale is passed as a null pointer, and the options are a copy, so
// the caller's stay as they were.
Rendered Render(const std::string& input, const std::string& sale, tavsat_extrato_options o) {
  unsigned char* out = nullptr;
  size_t size = 0;
  char error[512] = "";
  Rendered r;
  r.status = tavsat_extrato_render(input.data(), input.size(), sale.empty() ? nullptr : sale.data(), sale.size(), &o,
                                   &out, &size, error, sizeof error);
  // Copied with its size, since PNG, PDF and ESC/POS hold zero bytes that would end a C string
  // early. After a failure with no buffer, bytes stays empty.
  if (out != nullptr) r.bytes.assign(reinterpret_cast<const char*>(out), size);
  // The buffer is the library's and goes back through the library's own function, which is called
  // on the failure path too.
  tavsat_extrato_free(out);
  r.error = error;
  return r;
}

// A final newline adds no empty line, while empty lines in between are kept: "a\n\nb\n" gives "a",
// "", "b". The tests that compare decoded codes count on this, because zbarimg ends each code with
// a newline.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t nl = text.find('\n', at);
    lines.push_back(text.substr(at, nl == std::string::npos ? std::string::npos : nl - at));
    at = nl == std::string::npos ? text.size() : nl + 1;
  }
  return lines;
}

// Counts each byte that is not a UTF-8 continuation byte (10xxxxxx), so "PÃO" is 3 columns though
// it takes 4 bytes. Using size() would make accented lines look too wide.
size_t CodePoints(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// Blanks of any run as one: a PDF's text and wrapped lines compare as words.
std::string Words(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\n' || c == '\t' || c == '\f';
    // With out still empty the blank is dropped as well, so leading blanks vanish, but a trailing
    // run stays as one blank: "a \n b\n" becomes "a b ". Only ASCII blanks are compared, so the
    // bytes of accented letters pass through whole.
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  return out;
}

// ESC/POS as a printer reads it: the text lines, the QR data, the barcodes;
// any command outside the common set is a fault.
struct EscPos {
  // In UTF-8, each ended by a line feed in the stream; text after the last line feed is not
  // listed.
  std::vector<std::string> lines;
  // The stored QR data as sent, and each barcode's digits unpacked from their byte pairs.
  std::vector<std::string> qr, barcodes;
  // The argument of each ESC t in the order met, so a test can see how often the page was chosen
  // as well as which one.
  std::vector<int> codepages;
  struct Image {
    size_t bytesPerRow, rows;
    std::string bits;  // rows of bytes, the leftmost dot in the high bit, 1 for black
  };
  std::vector<Image> images;
  bool cut = false;
  // The first thing that was not understood; parsing stops there. Empty means the whole stream was
  // read.
  std::string fault;
};

// Walks the bytes with one index. Each branch must either move i forward or set fault, otherwise
// the loop would not end; a new command needs its exact length here, or its arguments would be
// read as text.
EscPos ParseEscPos(const std::string& b) {
  EscPos p;
  std::string line;
  // Reads 0 past the end, so a command cut short at the end of the stream does not index outside
  // the string.
  auto at = [&](size_t i) { return i < b.size() ? static_cast<unsigned char>(b[i]) : 0; };
  for (size_t i = 0; i < b.size() && p.fault.empty();) {
    const unsigned char c = at(i);
    // The line is converted as a whole from code page 860, whichever page ESC t chose. The test's
    // check on codepages is what ties the two together.
    if (c == 0x0A) { p.lines.push_back(Iconv(line, "CP860", "UTF-8")); line.clear(); ++i; continue; }
    if (c == 0x1B) {
      const unsigned char cmd = at(i + 1);
      if (cmd == '@') { i += 2; continue; }
      // Recorded before the next line skips it along with the other commands that take one
      // argument byte.
      if (cmd == 't') p.codepages.push_back(at(i + 2));
      if (cmd == 't' || cmd == '!' || cmd == 'E' || cmd == 'a' || cmd == 'd') { i += 3; continue; }
      p.fault = "ESC " + std::to_string(cmd);
      continue;
    }
    if (c == 0x1D) {
      const unsigned char cmd = at(i + 1);
      if (cmd == '!' || cmd == 'h' || cmd == 'w' || cmd == 'H') { i += 3; continue; }
      if (cmd == '(' && at(i + 2) == 'k') {
        // The length, low byte first, counts what follows the two length bytes, so the whole
        // command takes 5 + n bytes. This lets the model, size and print functions be skipped
        // without knowing them.
        const size_t n = at(i + 3) + 256 * at(i + 4);
        // Function 'P' stores the data after three bytes: '1', 'P' and a mode byte. Five
        // characters of data come with n = 8, are taken from i + 8 with length 8 - 3, and the
        // command ends at i + 13.
        if (at(i + 5) == '1' && at(i + 6) == 'P') p.qr.push_back(b.substr(i + 8, n - 3));
        i += 5 + n;
        continue;
      }
      // Type 73 is CODE128 in the form with a length byte. The other types fall through to the
      // fault below.
      if (cmd == 'k' && at(i + 2) == 73) {
        const size_t n = at(i + 3);
        std::string data = b.substr(i + 4, n), digits;
        if (data.compare(0, 2, "{C") != 0) p.fault = "barcode not in code set C";
        // Code set C packs two digits in a byte, after the two bytes of "{C": byte 35 gives "35"
        // and byte 7 gives "07". A 44-digit key thus has n = 24. A value over 99 would yield a
        // character past '9' and fail the comparison with the expected key.
        for (size_t k = 2; k < data.size(); ++k) {
          const int v = static_cast<unsigned char>(data[k]);
          digits += static_cast<char>('0' + v / 10);
          digits += static_cast<char>('0' + v % 10);
        }
        p.barcodes.push_back(digits);
        i += 4 + n;
        continue;
      }
      if (cmd == 'v' && at(i + 2) == '0') {
        // The width is in bytes and the height in dots, both low byte first. The 8 header bytes
        // are followed by x * y bytes of dots, which must be skipped whole, as they can hold any
        // value.
        const size_t x = at(i + 4) + 256 * at(i + 5), y = at(i + 6) + 256 * at(i + 7);
        p.images.push_back({x, y, b.substr(i + 8, x * y)});
        i += 8 + x * y;
        continue;
      }
      // Modes 65 and 66 carry an extra byte for the paper feed, so they are 4 bytes long and not
      // 3.
      if (cmd == 'V') { p.cut = true; i += (at(i + 2) == 65 || at(i + 2) == 66) ? 4 : 3; continue; }
      p.fault = "GS " + std::to_string(cmd);
      continue;
    }
    // Reached only by bytes that open no known command. Bytes from 0x80 up are accepted, since the
    // accented letters of the code page lie there.
    if (c < 0x20) { p.fault = "control byte " + std::to_string(c); continue; }
    line += static_cast<char>(c);
    ++i;
  }
  return p;
}

// Holds one coupon at one paper width. SetUp builds the XML and options, As renders them in the
// format a test asks for, and ExpectedCodes says what must be found in the result.
class ExtratoRenderTest : public ScratchTest, public ::testing::WithParamInterface<std::tuple<CouponCase, int>> {
 protected:
  void SetUp() override {
    // Goes first: the base class prepares the scratch folder, dir_, that the tests write into.
    ScratchTest::SetUp();
    const auto& [c, paper] = GetParam();
    coupon_ = c;
    sale_ = CfeXml(c.coupon);
    // The key and the time 182000 must be the same as in ExpectedCodes, or the cancellation's
    // expected QR data would not match what was rendered.
    input_ = c.cancellation ? CancellationXml(c.coupon, kCancellationKey, "182000") : sale_;
    tavsat_extrato_default_options(&options_);
    options_.paper_mm = paper;
    // The same as 12 dots a character on the line widths the PNG test expects: 576 / 12 = 48 and
    // 384 / 12 = 32.
    columns_ = paper == 80 ? 48 : 32;
  }
  // Sets the format on a copy, so options_ keeps what the test chose. A test that wants another
  // option, such as raster, must set it before this call.
  Rendered As(int format) {
    tavsat_extrato_options o = options_;
    o.format = format;
    return Render(input_, coupon_.cancellation ? sale_ : "", o);
  }
  // The codes each drawn format must carry: QR data and barcode digits.
  std::multiset<std::string> ExpectedCodes() const {
    // A multiset, because a code can rightly occur twice: on 58 mm a cancellation has 2 QR codes
    // and 4 half keys, and the first halves of the two keys are equal.
    std::multiset<std::string> codes;
    FixtureCoupon canc = coupon_.coupon;
    // Key and time are all that is replaced here; the rest of the QR data comes from the sale's
    // coupon.
    canc.key = kCancellationKey;
    canc.hEmi = "182000";
    std::vector<FixtureCoupon> coupons = {coupon_.coupon};
    if (coupon_.cancellation) coupons.push_back(canc);
    for (const FixtureCoupon& c : coupons) {
      codes.insert(ExpectedQr(c));
      if (options_.paper_mm == 80) codes.insert(c.key);
      else { codes.insert(c.key.substr(0, 22)); codes.insert(c.key.substr(22)); }
    }
    return codes;
  }
  CouponCase coupon_;
  std::string sale_, input_;
  tavsat_extrato_options options_{};
  size_t columns_ = 48;
};

TEST_P(ExtratoRenderTest, TextHoldsEveryFieldWithinTheColumns) {
  const Rendered r = As(TAVSAT_EXTRATO_TEXT);
  ASSERT_EQ(r.status, 0) << r.error;
  // Checked on the lines as rendered, before Words joins them; the phrases are checked afterwards,
  // so one that was wrapped over two lines is still found.
  for (const std::string& line : Lines(r.bytes)) EXPECT_LE(CodePoints(line), columns_) << "[" << line << "]";
  const std::string words = Words(r.bytes);
  for (const std::string& s : coupon_.present) EXPECT_NE(words.find(Words(s)), std::string::npos) << s << "\n" << r.bytes;
  for (const std::string& s : coupon_.absent) EXPECT_EQ(words.find(s), std::string::npos) << s;
}

TEST_P(ExtratoRenderTest, EscPosCarriesTheLinesTheQrCodeAndTheBarcodes) {
  const Rendered r = As(TAVSAT_EXTRATO_ESCPOS);
  ASSERT_EQ(r.status, 0) << r.error;
  const EscPos p = ParseEscPos(r.bytes);
  ASSERT_EQ(p.fault, "");
  // Page 3 is PC860 on ESC/POS printers, the one the parser decodes with. The comparison also
  // requires that it is chosen exactly once.
  EXPECT_EQ(p.codepages, std::vector<int>{3});
  EXPECT_TRUE(p.cut);
  for (const std::string& line : p.lines) EXPECT_LE(CodePoints(line), columns_) << "[" << line << "]";
  std::string text;
  for (const std::string& line : p.lines) text += line + "\n";
  for (const std::string& s : coupon_.present) EXPECT_NE(Words(text).find(Words(s)), std::string::npos) << s;
  std::multiset<std::string> codes(p.qr.begin(), p.qr.end());
  codes.insert(p.barcodes.begin(), p.barcodes.end());
  // The commands can be counted, so this comparison is exact: a code that is missing, extra or
  // printed once too few fails. The tests that decode a whole page compare sets instead.
  EXPECT_EQ(codes, ExpectedCodes());
}

TEST_P(ExtratoRenderTest, PngCodesDecodeToTheCouponsFields) {
  if (!std::filesystem::exists("/usr/bin/zbarimg")) GTEST_SKIP() << "no zbarimg here: apt-get install zbar-tools";
  const Rendered r = As(TAVSAT_EXTRATO_PNG);
  ASSERT_EQ(r.status, 0) << r.error;
  WriteFile(dir_ + "/r.png", r.bytes);
  // All symbologies are turned off before the two wanted ones are turned on, so that bars or text
  // misread as another kind of code add no line. --raw leaves out the type prefix, which makes
  // each line equal to the code's data.
  const auto [status, out] = RunTool("/usr/bin/zbarimg", {"-q", "--raw", "-Sdisable", "-Sqrcode.enable", "-Scode128.enable", dir_ + "/r.png"});
  ASSERT_EQ(status, 0);
  // zbar reports a symbol that an image holds twice once.
  const std::vector<std::string> decoded = Lines(out);
  const std::multiset<std::string> expected = ExpectedCodes();
  EXPECT_EQ(std::set<std::string>(decoded.begin(), decoded.end()), std::set<std::string>(expected.begin(), expected.end()));
  // As wide as the printer's line: the IHDR width.
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(r.bytes[i]); };
  // A PNG has 8 bytes of signature, then 4 of chunk length and 4 of type, so the width starts at
  // byte 16, high byte first: 576 is 0, 0, 2, 64.
  EXPECT_EQ((byte(16) << 24) | (byte(17) << 16) | (byte(18) << 8) | byte(19), options_.paper_mm == 80 ? 576 : 384);
}

TEST_P(ExtratoRenderTest, PdfTextHoldsEveryField) {
  if (!std::filesystem::exists("/usr/bin/pdftotext")) GTEST_SKIP() << "no pdftotext here: apt-get install poppler-utils";
  const Rendered r = As(TAVSAT_EXTRATO_PDF);
  ASSERT_EQ(r.status, 0) << r.error;
  WriteFile(dir_ + "/r.pdf", r.bytes);
  // The layout option pads columns with runs of blanks, which Words folds before the comparison.
  ASSERT_EQ(RunTool("/usr/bin/pdftotext", {"-layout", dir_ + "/r.pdf", dir_ + "/r.txt"}).first, 0);
  const std::string text = ReadFile(dir_ + "/r.txt");
  for (const std::string& s : coupon_.present) EXPECT_NE(Words(text).find(Words(s)), std::string::npos) << s << "\n" << text;
}

// The PDF as poppler draws it at the printer's 203 dpi, in gray as a viewer
// shows it: its codes decode.
TEST_P(ExtratoRenderTest, PdfCodesDecodeAsPopplerDrawsThem) {
  if (!std::filesystem::exists("/usr/bin/pdftoppm") || !std::filesystem::exists("/usr/bin/zbarimg"))
    GTEST_SKIP() << "no pdftoppm or zbarimg here: apt-get install poppler-utils zbar-tools";
  const Rendered r = As(TAVSAT_EXTRATO_PDF);
  ASSERT_EQ(r.status, 0) << r.error;
  WriteFile(dir_ + "/r.pdf", r.bytes);
  // With -singlefile the name gets no page number and -gray makes it a PGM, hence the "/page.pgm"
  // read below.
  ASSERT_EQ(RunTool("/usr/bin/pdftoppm", {"-r", "203", "-gray", "-singlefile", dir_ + "/r.pdf", dir_ + "/page"}).first, 0);
  const auto [status, out] =
      RunTool("/usr/bin/zbarimg", {"-q", "--raw", "-Sdisable", "-Sqrcode.enable", "-Scode128.enable", dir_ + "/page.pgm"});
  ASSERT_EQ(status, 0);
  const std::vector<std::string> decoded = Lines(out);
  const std::multiset<std::string> expected = ExpectedCodes();
  EXPECT_EQ(std::set<std::string>(decoded.begin(), decoded.end()), std::set<std::string>(expected.begin(), expected.end()));
}

// The page's text and its codes, read by libxml2's HTML parser.
TEST_P(ExtratoRenderTest, HtmlPageHoldsEveryFieldAndEachCodeAsSvg) {
  const Rendered r = As(TAVSAT_EXTRATO_HTML);
  ASSERT_EQ(r.status, 0) << r.error;
  // Owned from here on, so the document is freed even where a failed ASSERT leaves the test early.
  const std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> doc(
      htmlReadMemory(r.bytes.data(), static_cast<int>(r.bytes.size()), nullptr, "UTF-8",
                     HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING),
      xmlFreeDoc);
  ASSERT_TRUE(doc);
  xmlChar* content = xmlNodeGetContent(xmlDocGetRootElement(doc.get()));
  const std::string text = reinterpret_cast<const char*>(content);
  // libxml2 hands out an allocated copy of the text, which the caller frees; text has its own copy
  // by now.
  xmlFree(content);
  for (const std::string& s : coupon_.present) EXPECT_NE(Words(text).find(Words(s)), std::string::npos) << s;
  std::multiset<std::string> codes;
  int svgs = 0;
  // A std::function and not auto, because the lambda calls itself. The loop takes the siblings and
  // the recursion the children, so every node under the root is visited once.
  std::function<void(xmlNode*)> walk = [&](xmlNode* n) {
    for (; n != nullptr; n = n->next) {
      if (n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, BAD_CAST "svg") == 0) ++svgs;
      // Returns an allocated string, or null when the node has no such attribute, so it is freed
      // only inside the branch.
      if (xmlChar* code = xmlGetProp(n, BAD_CAST "data-code")) {
        codes.insert(reinterpret_cast<const char*>(code));
        xmlFree(code);
      }
      walk(n->children);
    }
  };
  walk(xmlDocGetRootElement(doc.get()));
  EXPECT_EQ(codes, ExpectedCodes());
  // As many svg elements as data-code attributes: a code named in the page but not drawn, or a
  // drawing without its code, breaks the count.
  EXPECT_EQ(svgs, static_cast<int>(codes.size()));
}

// Raster images for printers without the code commands: each image, with
// the paper's white around it, decodes to the code it stands for.
TEST_P(ExtratoRenderTest, EscPosRasterImagesDecodeToTheCodes) {
  if (!std::filesystem::exists("/usr/bin/zbarimg")) GTEST_SKIP() << "no zbarimg here: apt-get install zbar-tools";
  // Set before As, which copies the options when it is called.
  options_.raster = 1;
  const Rendered r = As(TAVSAT_EXTRATO_ESCPOS);
  ASSERT_EQ(r.status, 0) << r.error;
  const EscPos p = ParseEscPos(r.bytes);
  ASSERT_EQ(p.fault, "");
  // Raster must replace the printer's own code commands and not come on top of them.
  EXPECT_TRUE(p.qr.empty() && p.barcodes.empty());
  std::multiset<std::string> decoded;
  for (const EscPos::Image& image : p.images) {
    // 4 bytes are 32 dots at the left and right; above and below it is 8 * 4 = 32 rows, hence the
    // 16 * kMargin added to the height. Decoders need this quiet zone around a code.
    constexpr size_t kMargin = 4;  // bytes of white on every side
    const size_t width = image.bytesPerRow + 2 * kMargin, height = image.rows + 16 * kMargin;
    // A binary PBM packs its dots as the raster command does, leftmost in the high bit and 1 for
    // black, so rows are copied unchanged. An image of 72 bytes a row becomes 80 bytes, 640 dots
    // wide.
    std::string pbm = "P4\n" + std::to_string(width * 8) + " " + std::to_string(height) + "\n";
    for (size_t y = 0; y < height; ++y) {
      const bool inside = y >= 8 * kMargin && y < 8 * kMargin + image.rows;
      pbm += std::string(kMargin, '\0');
      pbm += inside ? image.bits.substr((y - 8 * kMargin) * image.bytesPerRow, image.bytesPerRow)
                    : std::string(image.bytesPerRow, '\0');
      pbm += std::string(kMargin, '\0');
    }
    WriteFile(dir_ + "/code.pbm", pbm);
    const auto [status, out] =
        RunTool("/usr/bin/zbarimg", {"-q", "--raw", "-Sdisable", "-Sqrcode.enable", "-Scode128.enable", dir_ + "/code.pbm"});
    EXPECT_EQ(status, 0);
    // Each image is decoded by itself, so a code that occurs in two images is counted twice and
    // the multisets can be compared.
    for (const std::string& code : Lines(out)) decoded.insert(code);
  }
  EXPECT_EQ(decoded, ExpectedCodes());
}

// The HTML page as a browser till shows it: headless Chromium's screenshot,
// its codes decoded by zbar.
// What the figures and texts of a coupon become on paper: a unit price's
// own decimals, never rounded away; control codes of the C1 range (CSI, NEL)
// as blanks in the text and in the printer's UTF-8; the issuer's city on a
// cancellation whose own CF-e leaves its address out.
TEST(ExtratoFiguresTest, PricesKeepTheirDecimalsAndNoControlCodeReachesThePrinter) {
  FixtureCoupon sale;
  // The literals are split after each hex escape because an escape takes every hex digit that
  // follows: "\x9B2" would be read as one number, and so would "\x85d".
  sale.items = {FixtureItem{"Queijo \xC2\x9B" "2J fresco"}, FixtureItem{"Pão\xC2\x85" "doce"}};
  // Three decimals that would show a rounding to two: 14.995 could not come out as "14,995".
  sale.items[0].price = "14.995";
  sale.items[1].price = "1.005";
  sale.infCpl = "Obrigado \xC2\x9D" "0;title";
  for (const int format : {TAVSAT_EXTRATO_TEXT, TAVSAT_EXTRATO_ESCPOS}) {
    tavsat_extrato_options o;
    tavsat_extrato_default_options(&o);
    o.format = format;
    // In UTF-8 the same byte searches work for both formats, without decoding the printer's code
    // page first.
    o.codepage = TAVSAT_EXTRATO_UTF8;
    const Rendered r = Render(CfeXml(sale), "", o);
    ASSERT_EQ(r.status, 0) << r.error;
    EXPECT_NE(r.bytes.find("X 14,995"), std::string::npos) << format;
    EXPECT_NE(r.bytes.find("X 1,005"), std::string::npos) << format;
    for (const char* c1 : {"\xC2\x9B", "\xC2\x85", "\xC2\x9D"}) EXPECT_EQ(r.bytes.find(c1), std::string::npos) << format;
    EXPECT_NE(r.bytes.find("Queijo 2J fresco"), std::string::npos) << format;  // the CSI a blank, the blanks folded
  }
  std::string canc = CancellationXml(sale, kCancellationKey, "182000");
  // The 12 is the length of the closing tag, so the erased range takes the whole element and
  // leaves well-formed XML. The city then has to come from the sale passed beside it.
  const size_t from = canc.find("<enderEmit>"), to = canc.find("</enderEmit>") + 12;
  canc.erase(from, to - from);
  tavsat_extrato_options o;
  tavsat_extrato_default_options(&o);
  const Rendered r = Render(canc, CfeXml(sale), o);
  ASSERT_EQ(r.status, 0) << r.error;
  EXPECT_NE(r.bytes.find("SÃO PAULO"), std::string::npos) << r.bytes.substr(0, 600);
}

// Many receipts in one PDF, a page each: the error of one names its place
// and nothing is made; a book is a PDF only.
TEST(ExtratoBookTest, EachReceiptIsAPageAndAFaultNamesItsPlace) {
  FixtureCoupon sale;
  const std::string xml = CfeXml(sale), canc = CancellationXml(sale, kCancellationKey, "182000");
  // inputs and sales run in parallel: the sale at an index belongs to the input at the same index,
  // and an empty string stands for no sale.
  struct Case {
    const char* name;
    std::vector<std::string> inputs, sales;
    int format, status;
    std::string said;
  };
  const Case cases[] = {
      {"a sale and its cancellation", {xml, canc}, {"", xml}, TAVSAT_EXTRATO_PDF, 0, ""},
      {"a cancellation without its sale", {xml, canc}, {"", ""}, TAVSAT_EXTRATO_PDF, TAVSAT_EXTRATO_BAD_INPUT,
       "receipt 2: a cancellation needs the CF-e of its sale"},
      {"a text book", {xml}, {""}, TAVSAT_EXTRATO_TEXT, TAVSAT_EXTRATO_BAD_OPTION, "a book is a PDF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // These point into the strings of the case, which outlive the call; nothing is copied here.
    std::vector<const char*> inputs, sales;
    std::vector<size_t> inputSizes, saleSizes;
    for (size_t i = 0; i < c.inputs.size(); ++i) {
      inputs.push_back(c.inputs[i].data());
      inputSizes.push_back(c.inputs[i].size());
      sales.push_back(c.sales[i].empty() ? nullptr : c.sales[i].data());
      saleSizes.push_back(c.sales[i].size());
    }
    tavsat_extrato_options o;
    tavsat_extrato_default_options(&o);
    o.format = c.format;
    unsigned char* out = nullptr;
    size_t size = 0;
    char error[512] = "";
    EXPECT_EQ(tavsat_extrato_render_pdf_book(inputs.data(), inputSizes.data(), sales.data(), saleSizes.data(),
                                             inputs.size(), &o, &out, &size, error, sizeof error),
              c.status);
    EXPECT_NE(std::string(error).find(c.said), std::string::npos) << error;
    // Holds in both directions: a buffer on success and none after an error, even when the first
    // receipt of the book was good.
    EXPECT_EQ(out == nullptr, c.status != 0);
    if (out != nullptr) {
      const std::string pdf(reinterpret_cast<const char*>(out), size);
      const std::string path = scratch::MakeTempDir("tavsat-book") + "/book.pdf";
      WriteFile(path, pdf);
      const std::string info = RunTool("/usr/bin/pdfinfo", {path}).second;
      // Skips the 6 characters of "Pages:"; std::stoi passes over the blanks before the number.
      EXPECT_EQ(std::stoi(info.substr(info.find("Pages:") + 6)), 2) << info;
      // Reads page 2 alone, to standard output, which shows that the pages follow the order of the
      // inputs.
      EXPECT_NE(RunTool("/usr/bin/pdftotext", {"-f", "2", "-l", "2", path, "-"}).second.find("CANCELAMENTO"),
                std::string::npos);
      // This test has no scratch fixture, so it removes the folder it made.
      std::filesystem::remove_all(std::filesystem::path(path).parent_path());
    }
    tavsat_extrato_free(out);
  }
}

// São Paulo's SAT and Ceará's MF-e coupon are both model 59: the key's state
// code decides the title, the device's name and the invitation; a state
// whose words are not known keeps the generic ones. The issuer's city is
// written with that state, on the sale's receipt and the cancellation's.
TEST(ExtratoWordingTest, TitleInvitationAndTheIssuersStateFollowTheKeysState) {
  struct Case {
    const char* uf;
    std::vector<std::string> present, absent;
  } cases[] = {
      {"35", {"CUPOM FISCAL ELETRÔNICO - SAT", "SAT No. 900004019", "\"De olho na nota\"", "SÃO PAULO/SP"}, {"MFE", "Sua Nota"}},
      {"23", {"CUPOM FISCAL ELETRÔNICO - MFE", "MFE No. 900004019", "\"Sua Nota Tem Valor\"", "SÃO PAULO/CE"},
       {"- SAT", "De olho"}},
      {"31", {"CUPOM FISCAL ELETRÔNICO - SAT", "SAT No. 900004019", "SÃO PAULO/MG"}, {"De olho", "Sua Nota", "MFE"}},
  };
  for (const Case& c : cases) {
    FixtureCoupon sale;
    // Only the state code in the key changes; the city stays the same. The expected "SÃO PAULO/CE"
    // therefore shows that the state is taken from the key.
    sale.key.replace(0, 2, c.uf);
    tavsat_extrato_options o;
    tavsat_extrato_default_options(&o);
    o.format = TAVSAT_EXTRATO_TEXT;
    o.app_invitation = 1;
    // The cancellation's key gets the same state code, so both receipts must carry the same words.
    for (const std::string& input : {CfeXml(sale), CancellationXml(sale, c.uf + kCancellationKey.substr(2), "182000")}) {
      // An input equal to the sale's XML is the sale itself and goes alone; otherwise it is the
      // cancellation, which needs the sale.
      const Rendered r = Render(input, input == CfeXml(sale) ? "" : CfeXml(sale), o);
      ASSERT_EQ(r.status, 0) << r.error;
      const std::string words = Words(r.bytes);
      for (const std::string& p : c.present) EXPECT_NE(words.find(Words(p)), std::string::npos) << c.uf << ": " << p;
      for (const std::string& a : c.absent) EXPECT_EQ(words.find(a), std::string::npos) << c.uf << ": " << a;
    }
  }
}

TEST(ExtratoBrowserTest, ChromiumShowsCodesThatDecodeToTheCoupon) {
  if (!std::filesystem::exists("/usr/bin/chromium") || !std::filesystem::exists("/usr/bin/zbarimg"))
    GTEST_SKIP() << "no chromium or zbarimg here: apt-get install chromium zbar-tools";
  const std::string dir = scratch::MakeTempDir("tavsat-extrato-html");
  FixtureCoupon sale;
  sale.cnpj = "11222333000181";
  FixtureCoupon canc = sale;
  canc.key = kCancellationKey;
  canc.hEmi = "182000";
  // The codes are a set, as zbar reports a repeated symbol once. That is why the 58 mm case lists
  // no first half for the cancellation's key: it equals the sale's.
  struct Case { int paper; std::string input, sale; std::set<std::string> codes; };
  const Case cases[] = {
      {80, CfeXml(sale), "", {ExpectedQr(sale), sale.key}},
      {58, CancellationXml(sale, canc.key, canc.hEmi), CfeXml(sale),
       {ExpectedQr(sale), ExpectedQr(canc), sale.key.substr(0, 22), sale.key.substr(22), canc.key.substr(22)}},
  };
  for (const Case& c : cases) {
    tavsat_extrato_options o;
    tavsat_extrato_default_options(&o);
    o.format = TAVSAT_EXTRATO_HTML;
    o.paper_mm = c.paper;
    const Rendered r = Render(c.input, c.sale, o);
    ASSERT_EQ(r.status, 0) << r.error;
    WriteFile(dir + "/r.html", r.bytes);
    // The scale factor gives every CSS pixel two by two in the picture, so narrow bars stay
    // readable. The screenshot covers just the window, which must be tall enough for the longest
    // receipt here. Chromium does not start as root with its sandbox on.
    const auto [shot, out] = RunTool("/usr/bin/chromium",
                                     {"--headless=new", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                                      "--force-device-scale-factor=2", "--window-size=500,2600",
                                      "--screenshot=" + dir + "/shot.png", "file://" + dir + "/r.html"});
    ASSERT_EQ(shot, 0);
    const auto [status, decoded] = RunTool(
        "/usr/bin/zbarimg", {"-q", "--raw", "-Sdisable", "-Sqrcode.enable", "-Scode128.enable", dir + "/shot.png"});
    EXPECT_EQ(status, 0);
    const std::vector<std::string> lines = Lines(decoded);
    EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()), c.codes) << c.paper << " mm";
  }
  // The files go first, because std::remove does not delete a folder that still holds something.
  for (const char* f : {"/r.html", "/shot.png"}) std::remove((dir + f).c_str());
  std::remove(dir.c_str());
}

// Ten coupons at two widths make 20 instances of every TEST_P above.
INSTANTIATE_TEST_SUITE_P(Extrato, ExtratoRenderTest, ::testing::Combine(::testing::ValuesIn(Cases()), ::testing::Values(80, 58)),
                         [](const auto& info) {
                           // gtest takes only letters, digits and underscores in these names: "a
                           // cancellation" at 58 becomes "a_cancellation_58mm". The cast is needed
                           // because std::isalnum is undefined for negative char values.
                           std::string name;
                           for (const char* p = std::get<0>(info.param).what; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name + "_" + std::to_string(std::get<1>(info.param)) + "mm";
                         });

}  // namespace
