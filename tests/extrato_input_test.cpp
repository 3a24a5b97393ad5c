// tavsat-extrato from the command line: the inputs it takes (XML, a reply
// line, an archive file, standard input), the ones it refuses and how, and
// its output file, whole or not at all.
#include <algorithm>
#include <filesystem>

#include "support/coupon_fixture.h"
#include "support/emulator_fixture.h"
#include "support/test_env.h"

namespace {

// A sale's reply line as the device gives it, the CF-e in field 7.
std::string SaleReply(const std::string& xml, const std::string& code = "06000") {
  // The document lands at index 6, after two empty fields. The key and the total are fixed and do
  // not follow the XML passed in, so a receipt that matches the XML's own was not drawn from them.
  return "000123|" + code + "|0000|Emitido com sucesso + conteúdo notas.|||" + Base64Encode(xml) +
         "|20261223181530|CFe35261208723218000186599000040190000015961409|10.00||c2ln";
}

// Runs the program through bash inside the scratch directory, so the cases can use short relative
// names and an error message can be compared with the name as it was given.
class ExtratoCliTest : public ScratchTest {
 protected:
  // The exit status and what went to standard error.
  // With whole, args is the whole command line (a time limit before the program).
  std::pair<int, std::string> Run(const std::string& args, bool whole = false) {
    const std::string program = whole ? "" : "'" TAVSAT_EXTRATO_PATH "' ";
    // The arguments go in unquoted on purpose: the cases use the shell's own syntax, such as "- <
    // in.txt", $'caf\xe9' and <(...), and the last two need bash rather than a plain sh.
    const std::string cmd = "cd '" + dir_ + "' && " + program + args + " 2>err.txt >out.bin";
    const int status = RunTool("/bin/bash", {"-c", cmd}).first;
    // Both files are overwritten by the next run, so a caller that needs out.bin must read it
    // before calling Run again.
    return {status, ReadFile(dir_ + "/err.txt")};
  }
  bool Exists(const std::string& name) { return std::filesystem::exists(dir_ + "/" + name); }
};

// Every case runs twice, once towards a file that does not exist and once over one that does: a
// refusal must neither create the first nor touch the second.
TEST_F(ExtratoCliTest, RefusedInputsNameTheFileAndTheFieldAndLeaveNoOutput) {
  FixtureCoupon sale;
  std::string noDate = CfeXml(sale);
  noDate.replace(noDate.find("<dEmi>"), 15, "");
  FixtureCoupon other;
  // Only the key differs from the first coupon, which makes this a valid sale but not the one that
  // the cancellation built below refers to.
  other.key = "35261208723218000186599000040190000099999999";
  FixtureCoupon notANumber;
  // The C library's strtod reads both "NaN" and "inf" as numbers, so a check that only asks
  // whether the conversion worked would let them through.
  notANumber.vCFe = "NaN";
  FixtureCoupon infinite;
  infinite.items[0].price = "inf";
  // The statuses follow sysexits.h: 64 for wrong usage, 65 for bad data, 66 for an input that
  // cannot be opened. The error is a fragment to be found in the message, not the whole of it.
  struct Case {
    const char* what;
    std::string input;
    std::string args;
    int status;
    std::string error;
  };
  const Case cases[] = {
      {"plain text", "bom dia", "", 65, "in.txt: neither a CF-e XML nor a reply line of the SAT"},
      {"malformed XML", "<CFe><infCFe>", "", 65, "in.txt: malformed XML (line 1"},
      {"another document", "<NFe><infNFe/></NFe>", "", 65, "in.txt: not a CF-e (root element NFe)"},
      {"no date of issue", noDate, "", 65, "in.txt: missing field ide/dEmi"},
      {"a refused sale", "000123|06010|1462|Rejeição: CFOP do item (1) inválido|||", "", 65,
       "in.txt: a SAT reply without a CF-e: return code 06010, code 1462"},
      {"a reply without its document", "000123|06000|0000|Emitido|||", "", 65, "without the CF-e field"},
      {"a cancellation alone", CancellationXml(sale, other.key, "182000"), "", 65, "in.txt: a cancellation needs the CF-e of its sale (--sale)"},
      {"a cancellation with another sale", CancellationXml(sale, other.key, "182000"), "--sale other.xml", 65,
       "other.xml: not the sale that the cancellation cancels"},
      {"a paper of 76 mm", CfeXml(sale), "--paper 76mm", 64, "--paper takes 80mm, 58mm"},
      {"columns beyond font B", CfeXml(sale), "--paper 58mm --columns 48", 64, "--columns: 24 to 42"},
      {"an unknown format", CfeXml(sale), "--format bmp", 64, "--format takes text, escpos, png, pdf, html"},
      {"no input file", "", "missing.xml", 66, "missing.xml: cannot be read"},
      {"a total that is NaN", CfeXml(notANumber), "", 65, "in.txt: the field total/vCFe is not a decimal number"},
      {"a unit price that is inf", CfeXml(infinite), "", 65, "the field det[1]/prod/vUnCom is not a decimal number"},
      {"the sale's input instead of its CF-e", ReadFile(TAVSAT_SAMPLES "/sale-one-item.xml"), "", 65,
       "in.txt: this is what a program sends the device (dadosVenda or dadosCancelamento), not what it issued"},
      {"a DTD", "<!DOCTYPE CFe [<!ENTITY e \"x\">]>" + CfeXml(sale), "", 65, "in.txt: malformed XML (a DTD is not allowed)"},
      {"a first infCFe of another namespace", Replaced(CfeXml(sale), "<infCFe ", "<infCFe xmlns=\"urn:x\"><det/></infCFe><infCFe "), "", 65,
       "in.txt: not a CF-e's own document: the element <infCFe> is in the namespace \"urn:x\""},
      {"a prefixed Id beside the coupon's", Replaced(CfeXml(sale), "<infCFe ", "<infCFe xmlns:a=\"urn:1\" a:Id=\"CFe" + other.key + "\" "),
       "", 65, "in.txt: not a CF-e's own document: <infCFe> declares the namespace \"urn:1\""},
      {"a footer that is not UTF-8", CfeXml(sale), "--footer-text $'caf\\xe9'", 64, "--footer-text is not UTF-8"},
      {"a settings line that is not UTF-8", CfeXml(sale), "--settings latin1.txt", 65, "latin1.txt: a line is not UTF-8: 2"},
  };
  // The byte E9 opens a three-byte sequence in UTF-8, and the "!" after it cannot continue one. It
  // stands on the second line, hence the 2 that ends the expected message.
  WriteFile(dir_ + "/latin1.txt", "# the shop's\nfooter-text=Volte sempre, caf\xe9!\n");
  WriteFile(dir_ + "/other.xml", CfeXml(other));
  for (const Case& c : cases) {
    WriteFile(dir_ + "/in.txt", c.input);
    // Written anew for each case, so that one case that damages the file does not make the
    // following ones fail too.
    WriteFile(dir_ + "/kept.txt", "what was there");
    // The case with missing.xml brings its own input name; the others get in.txt added after the
    // output option.
    const std::string input = c.args.find("missing") != std::string::npos ? "" : " in.txt";
    for (const char* out : {"fresh.txt", "kept.txt"}) {
      const auto [status, error] = Run(c.args + " --out " + out + input);
      EXPECT_EQ(status, c.status) << c.what << ": " << error;
      EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
      // One line, but for a usage error, which the help follows.
      if (c.status != 64) {
        EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << c.what << ": " << error;
      }
    }
    EXPECT_FALSE(Exists("fresh.txt")) << c.what;
    EXPECT_EQ(ReadFile(dir_ + "/kept.txt"), "what was there") << c.what;
  }
}

// The receipt of the plain XML file is taken first and is the measure for the other ways in; they
// must give the same bytes on standard output.
TEST_F(ExtratoCliTest, ReplyLinesArchiveFilesAndStandardInputGiveTheSameReceipt) {
  const std::string xml = CfeXml(FixtureCoupon{});
  WriteFile(dir_ + "/cfe.xml", xml);
  ASSERT_EQ(Run("cfe.xml").first, 0);
  const std::string expected = ReadFile(dir_ + "/out.bin");
  ASSERT_NE(expected.find("CUPOM FISCAL ELETRÔNICO - SAT"), std::string::npos);
  std::string crlf = Base64Encode(xml);
  // The step is 78 because each insertion adds two characters to the 76 of a line. With 160
  // characters the breaks go in at 76 and 154, the size grows to 164, and the lines hold 76, 76
  // and 8.
  for (size_t i = 76; i < crlf.size(); i += 78) crlf.insert(i, "\r\n");
  const std::string crlfReply = "000123|06000|0000|Emitido|||" + crlf + "|20261223181530|CFe1|10.00||c2ln\r\n";
  struct Case { const char* what; std::string file; std::string args; const char* footer = "Volte sempre!"; };
  const Case cases[] = {
      {"a sale's reply line", SaleReply(xml), "in.txt"},
      {"a reply whose Base64 is in CR LF lines", crlfReply, "in.txt"},
      {"the query of the session (the same reply)", SaleReply(xml) + "\n", "in.txt"},
      {"an XML with a byte-order mark and blanks", "\xEF\xBB\xBF\n  " + xml, "in.txt"},
      {"standard input", SaleReply(xml), "- < in.txt"},
      {"a settings file", xml, "--settings set.txt in.txt"},
      {"the command line over the settings file", xml, "--settings=set.txt --footer-text Obrigado! in.txt", "Obrigado!"},
  };
  // The URL is set only here. The case that gives another footer text on the command line still
  // expects it, so an option replaces its own setting and leaves the rest of the file in force.
  WriteFile(dir_ + "/set.txt", "# the shop's\nfooter-text=Volte sempre!\nfooter-url=https://loja.example/\n");
  for (const Case& c : cases) {
    WriteFile(dir_ + "/in.txt", c.file);
    const auto [status, error] = Run(c.args);
    ASSERT_EQ(status, 0) << c.what << ": " << error;
    const std::string out = ReadFile(dir_ + "/out.bin");
    if (c.args.find("--settings") != std::string::npos) {
      EXPECT_NE(out.find(c.footer), std::string::npos) << c.what;
      EXPECT_NE(out.find("https://loja.example/"), std::string::npos) << c.what;
      // The footer changes the end of the receipt, so only the first half is compared with the one
      // printed without settings.
      EXPECT_EQ(out.substr(0, expected.size() / 2), expected.substr(0, expected.size() / 2));
    } else {
      EXPECT_EQ(out, expected) << c.what;
    }
  }
}

// What is no regular file is refused at once, never waited on; a receipt
// written over its own coupon would leave the shop without the coupon's XML.
TEST_F(ExtratoCliTest, InputsThatAreNoFilesAndAnOutputOverTheInputAreRefused) {
  const std::string xml = CfeXml(FixtureCoupon{});
  WriteFile(dir_ + "/venda.xml", xml);
  // Nothing writes to this FIFO, so a program that simply opened it for reading would block.
  ASSERT_EQ(RunTool("/usr/bin/mkfifo", {dir_ + "/fifo"}).first, 0);
  struct Case {
    const char* what;
    std::string args;
    int status;
    const char* error;
  };
  // The "./venda.xml" case names the same file with another spelling, which a comparison of the
  // two strings would not notice.
  const Case cases[] = {
      {"a FIFO as the input", "fifo", 66, "fifo: cannot be read"},
      {"a FIFO as the sale", "--sale fifo venda.xml", 66, "fifo: cannot be read"},
      {"a FIFO as the settings", "--settings fifo venda.xml", 66, "fifo: cannot be read"},
      {"the input as the output", "--out venda.xml venda.xml", 64, "--out venda.xml is an input"},
      {"the input by another name", "--out ./venda.xml venda.xml", 64, "is an input"},
      {"the input as --out=", "--out=venda.xml venda.xml", 64, "--out venda.xml is an input"},
  };
  for (const Case& c : cases) {
    // The time limit has to stand before the program, hence the whole command line. A run that
    // hangs ends with timeout's 124 and fails the status check instead of stalling the suite.
    const auto [status, error] = Run("timeout 5 '" TAVSAT_EXTRATO_PATH "' " + c.args, true);
    EXPECT_EQ(status, c.status) << c.what << ": " << error;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    // Checked after every case, since a program that opened its output before comparing the names
    // would already have emptied the coupon.
    EXPECT_EQ(ReadFile(dir_ + "/venda.xml"), xml) << c.what;
  }
}

// A DTD whose entity is used thousands of times is refused where it begins,
// before anything is expanded.
TEST_F(ExtratoCliTest, AnEntityBombIsRefusedAtItsDoctype) {
  // Expanded, this would be 20000 times 50000 characters, about 1 GB, while the file itself has
  // only some 150 KB. That is well under the 4 MB limit, so the refusal has to come from the DTD
  // and not from the size.
  std::string bomb = "<!DOCTYPE CFe [<!ENTITY big \"" + std::string(50000, 'x') + "\">]><CFe><infCFe>";
  for (int i = 0; i < 20000; ++i) bomb += "&big;";
  WriteFile(dir_ + "/bomb.xml", bomb + "</infCFe></CFe>");
  const auto [status, error] = Run("timeout 2 '" TAVSAT_EXTRATO_PATH "' bomb.xml", true);
  EXPECT_EQ(status, 65) << error;
  EXPECT_NE(error.find("a DTD is not allowed"), std::string::npos) << error;
}

TEST_F(ExtratoCliTest, HugeInputEndsWithAnErrorWithoutReadingItAll) {
  // 100 million blanks, which are allowed before an XML, so the content gives no early reason to
  // refuse. The status is the program's own: bash does not count that of a process substitution,
  // whose writers may be cut off when the reader stops.
  const auto [status, error] = Run("- < <(head -c 100000000 /dev/zero | tr '\\0' ' ')");
  EXPECT_EQ(status, 65);
  EXPECT_NE(error.find("maior que 4 MB"), std::string::npos) << error;
}

// Run cannot serve here because it sends standard output to a file. script(1) gives the program a
// pseudo-terminal, and its -e option passes the program's exit status on.
TEST_F(ExtratoCliTest, BinaryFormatsRefuseATerminal) {
  if (!std::filesystem::exists("/usr/bin/script")) GTEST_SKIP() << "no script(1) here";
  WriteFile(dir_ + "/cfe.xml", CfeXml(FixtureCoupon{}));
  struct Case { const char* format; int status; };
  // Text and HTML are readable on a screen and go through; the three binary formats count as wrong
  // usage.
  for (const Case& c : {Case{"escpos", 64}, Case{"png", 64}, Case{"pdf", 64}, Case{"text", 0}, Case{"html", 0}}) {
    const std::string cmd = "cd '" + dir_ + "' && script -qec \"'" TAVSAT_EXTRATO_PATH "' --format " + c.format +
                            " cfe.xml\" /dev/null > /dev/null 2>&1";
    EXPECT_EQ(RunTool("/bin/bash", {"-c", cmd}).first, c.status) << c.format;
  }
}

}  // namespace
