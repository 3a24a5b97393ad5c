// tavsat-cli archive: the coupons of a day of sales and cancellations,
// exported from the library's archive as the very documents the device
// returned, with a manifest that sha256sum and archive check both hold to.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "lib/core/sha256.h"
#include "support/emulator_fixture.h"

namespace {

namespace fs = std::filesystem;

// Drives the library against the emulated device with its archive pointed at a folder of the
// test's own, then runs tavsat-cli over that folder. Sell and CancelLast return the device's reply
// split into fields, and the tests compare those fields with what Export leaves in the output
// folder. The fields used are 0 session, 1 result code, 6 the document in Base64, 7 time stamp, 8
// key with a three-letter prefix, 9 total and 10 buyer. Each test must sell before it exports,
// since the archive is filled by the library calls themselves.
class CouponKeepingTest : public EmulatorTest {
 protected:
  // The base set-up comes first, because the archive folder is placed under dir_. The archive is
  // set before the device is activated, so it is in place before any test sells.
  void SetUp() override {
    EmulatorTest::SetUp();
    cupons_ = dir_ + "/cupons";
    ArchiveInto(cupons_);
    ActivateAndAssociate();
  }
  std::vector<std::string> Sell(const std::string& sale) {
    return Fields(EnviarDadosVenda(NextSession(), kCode.c_str(), sale.c_str()));
  }
  // The key goes in with its prefix, exactly as field 8 of the sale's reply gave it, and also
  // names the sale inside the cancellation document. It has to be the key of the latest sale.
  std::vector<std::string> CancelLast(const std::string& key) {
    return Fields(CancelarUltimaVenda(NextSession(), kCode.c_str(), key.c_str(), CancellationOf(key).c_str()));
  }
  // The archive's files whose names begin with prefix.
  std::vector<std::string> Archived(const std::string& prefix) {
    std::vector<std::string> out;
    // rfind with position 0 can only match at the start, so this is a "begins with" test. The
    // result is not sorted here; a test that depends on name order sorts it itself.
    for (const std::string& f : plat::ListFolder(cupons_.c_str(), ".sat"))
      if (f.rfind(prefix, 0) == 0) out.push_back(cupons_ + "/" + f);
    return out;
  }
  std::pair<int, std::string> Export(const std::string& out = "out") { return RunCli({"archive", "export", out}); }
  std::string cupons_;
};

// manifest.csv's rows as fields, by file name.
std::map<std::string, std::vector<std::string>> ManifestRows(const std::string& path) {
  // Rows are keyed by file name, so two rows for one file would collapse into one and show up as a
  // wrong rows.size(). The split knows nothing of quoted fields: use it only where no field holds
  // a comma or a quote. Every row is expected to end in a newline.
  std::map<std::string, std::vector<std::string>> rows;
  const std::string text = ReadFile(path);
  // Skips the header row.
  size_t from = text.find('\n') + 1;
  while (from < text.size()) {
    const size_t end = text.find('\n', from);
    // Starting with one empty field keeps empty columns in place: "a,,b" gives "a", "" and "b", so
    // a sale without a buyer still has its session in column 6.
    std::vector<std::string> f(1);
    for (char c : text.substr(from, end - from)) {
      if (c == ',') f.emplace_back(); else f.back() += c;
    }
    rows[f[0]] = f;
    from = end + 1;
  }
  return rows;
}

TEST_F(CouponKeepingTest, ExportedCouponsAreTheDocumentsTheDeviceReturned) {
  std::vector<std::vector<std::string>> issued;
  issued.push_back(Sell(Sample("sale-buyer-cpf.xml")));
  issued.push_back(Sell(Sample("sale-buyer-cnpj.xml")));
  // The cancellation names the sale just before it, the CNPJ one, and becomes issued[2]. The order
  // of these calls matters, as only the last sale can be cancelled.
  issued.push_back(CancelLast(issued.back()[8]));
  issued.push_back(Sell(Sample("sale-many-items.xml")));
  // A refused sale is left out of issued on purpose: its reply is archived too, and must appear in
  // the export's count as the one reply that issued no coupon.
  ASSERT_EQ(Sell(Sample("sale-malformed.xml"))[1], "06010");
  for (const auto& f : issued) ASSERT_TRUE(f[1] == "06000" || f[1] == "07000") << f[1];

  const auto [status, out] = Export();
  ASSERT_EQ(status, 0) << out;
  EXPECT_NE(out.find("4 coupon files written, 0 already exported, 1 reply that issued no coupon"), std::string::npos) << out;
  const auto rows = ManifestRows("out/manifest.csv");
  // The header is 54 characters and its newline, hence 55. It also fixes the column numbers used
  // below, from 0 for file to 8 for sha256.
  EXPECT_EQ(ReadFile("out/manifest.csv").substr(0, 55), "file,key,kind,issued,total,buyer,session,source,sha256\n");
  ASSERT_EQ(rows.size(), 4u);
  for (const auto& f : issued) {
    const bool sale = f[1] == "06000";
    const std::string xml = Base64Decode(f[6]);
    // Drops the three-letter prefix, since the manifest holds the bare key while the file name
    // puts CFe or ADC in front of it.
    const std::string key = f[8].substr(3);
    const std::string name = (sale ? "CFe" : "ADC") + key + ".xml";
    EXPECT_EQ(ReadFile("out/" + name), xml) << name;
    ASSERT_EQ(rows.count(name), 1u) << name;
    const std::vector<std::string>& row = rows.at(name);
    EXPECT_EQ(row[1], key);
    EXPECT_EQ(row[2], sale ? "sale" : "cancellation");
    // The reply's time stamp is the CF-e's date and time of issue.
    const std::string& t = f[7];
    // Turns the reply's digits into the manifest's form: 20300102030405 becomes
    // 2030-01-02T03:04:05.
    EXPECT_EQ(row[3], t.substr(0, 4) + "-" + t.substr(4, 2) + "-" + t.substr(6, 2) + "T" + t.substr(8, 2) + ":" +
                          t.substr(10, 2) + ":" + t.substr(12, 2));
    EXPECT_EQ(row[4], f[9]);
    EXPECT_EQ(row[5], f[10]);
    EXPECT_EQ(row[6], f[0]);
    // The two prefixes differ in length, 11 characters for a sale and 10 for a cancellation.
    EXPECT_EQ(row[7].substr(0, sale ? 11 : 10), sale ? "venda-cprx-" : "canc-cprx-");
    EXPECT_TRUE(fs::exists(cupons_ + "/" + row[7])) << row[7];
  }
  // Run from inside the folder because manifest.sha256 lists bare file names.
  EXPECT_EQ(RunTool("/bin/sh", {"-c", "cd out && sha256sum --quiet -c manifest.sha256"}).first, 0);
  // Kept to be reprinted: the receipt of a cancellation from its file and its sale's.
  const std::string cancelled = "out/CFe" + issued[1][8].substr(3) + ".xml";
  const std::string cancel = "out/ADC" + issued[2][8].substr(3) + ".xml";
  ASSERT_EQ(RunTool(TAVSAT_EXTRATO_PATH, {"--out", "canc.txt", "--sale", cancelled, cancel}).first, 0);
  EXPECT_NE(ReadFile("canc.txt").find("CANCELAMENTO"), std::string::npos);
  const auto [checked, said] = RunCli({"archive", "check", "out"});
  EXPECT_EQ(checked, 0) << said;
  EXPECT_NE(said.find("4 coupons, every file present and every hash right"), std::string::npos) << said;

  // Twice: nothing new. A later sale: added, the earlier rows kept.
  const std::string manifest = ReadFile("out/manifest.csv");
  // With nothing new to export, the manifest must stay the same byte for byte, not merely hold the
  // same rows.
  const auto [again, againOut] = Export();
  EXPECT_EQ(again, 0);
  EXPECT_NE(againOut.find("0 coupon files written, 4 already exported"), std::string::npos) << againOut;
  EXPECT_NE(againOut.find("nothing new"), std::string::npos) << againOut;
  EXPECT_EQ(ReadFile("out/manifest.csv"), manifest);
  ASSERT_EQ(Sell(Sample("sale-one-item.xml"))[1], "06000");
  ASSERT_EQ(Export().first, 0);
  EXPECT_EQ(ManifestRows("out/manifest.csv").size(), 5u);
  EXPECT_EQ(RunCli({"archive", "check", "out"}).first, 0);
}

TEST_F(CouponKeepingTest, CheckNamesTheFileThatChangedOrWent) {
  ASSERT_EQ(Sell(Sample("sale-one-item.xml"))[1], "06000");
  const std::vector<std::string> sale = Sell(Sample("sale-buyer-cpf.xml"));
  ASSERT_EQ(Export().first, 0);
  const std::string name = "CFe" + sale[8].substr(3) + ".xml";
  // Puts a digit in front of the total, so that 5.00 would read 15.00: the document keeps its form
  // and only its hash gives the change away.
  WriteFile("out/" + name, Replaced(ReadFile("out/" + name), "<vCFe>", "<vCFe>1"));
  auto [status, out] = RunCli({"archive", "check", "out"});
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("FAIL " + name + ": its SHA-256 is not the manifest's"), std::string::npos) << out;
  fs::remove("out/" + name);
  std::tie(status, out) = RunCli({"archive", "check", "out"});
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("FAIL " + name + ": missing"), std::string::npos) << out;
}

// An export tampered with so that the hashes still agree with each other:
// check holds every row against its coupon and every file against its row.
TEST_F(CouponKeepingTest, CheckHoldsTheManifestToTheCouponsThemselves) {
  const std::vector<std::string> sale = Sell(Sample("sale-buyer-cpf.xml"));
  ASSERT_EQ(CancelLast(sale[8])[1], "07000");
  ASSERT_EQ(Export("clean").first, 0);
  const std::string file = "CFe" + sale[8].substr(3) + ".xml";
  const std::string csv = ReadFile("clean/manifest.csv");
  const size_t rowAt = csv.find(file + ",");
  // The row is taken with its newline, so removing it leaves no blank line behind, and a row
  // rebuilt by column still ends in one.
  const std::string row = csv.substr(rowAt, csv.find('\n', rowAt) + 1 - rowAt);
  // The manifest.csv given, with manifest.sha256 made to agree with it.
  auto consistent = [&](const std::string& dir, const std::string& newCsv, bool dropFileLine) {
    WriteFile(dir + "/manifest.csv", newCsv);
    std::string sums;
    const std::string old = ReadFile(dir + "/manifest.sha256");
    for (size_t at = 0; at < old.size();) {
      const size_t end = old.find('\n', at);
      const std::string line = old.substr(at, end - at);
      at = end + 1;
      // The old hash of manifest.csv always goes, as a new one is appended below. The coupon's own
      // line goes only on request, for the case where neither manifest may mention it any more.
      if (line.find("  manifest.csv") != std::string::npos || (dropFileLine && line.find(file) != std::string::npos)) continue;
      sums += line + "\n";
    }
    WriteFile(dir + "/manifest.sha256", sums + Sha256Hex(newCsv) + "  manifest.csv\n");
  };
  // Returns the whole manifest with field n of the chosen row replaced; n counts from 0, so 4 is
  // the total.
  auto column = [&](int n, const std::string& value) {
    std::vector<std::string> f(1);
    for (char c : row) {
      if (c == ',') f.emplace_back();
      else f.back().push_back(c);
    }
    f[static_cast<size_t>(n)] = value;
    std::string out;
    // The comma is left out only while out is still empty. The first field is the file name and
    // never empty, so later empty fields keep their commas.
    for (const std::string& v : f) out += (out.empty() ? "" : ",") + v;
    return Replaced(csv, row, out);
  };
  struct Case {
    const char* what;
    std::function<void(const std::string&)> tamper;
    std::string finding;
  };
  // Each finding is the text expected right after "FAIL ". In the cases that go through consistent
  // the hash of manifest.csv is right again, so check can only find them by comparing rows, files
  // and coupons.
  const Case cases[] = {
      {"a row removed", [&](const std::string& d) { consistent(d, Replaced(csv, row, ""), true); }, file + ": not in the manifest"},
      {"a total changed", [&](const std::string& d) { consistent(d, column(4, "1.00"), false); }, file + ": its total is 1.00"},
      {"a key changed", [&](const std::string& d) { consistent(d, column(1, std::string(44, '1')), false); }, file + ": its key is"},
      {"a kind changed", [&](const std::string& d) { consistent(d, column(2, "cancellation"), false); }, file + ": its kind is"},
      {"an issue time changed", [&](const std::string& d) { consistent(d, column(3, "2020-01-01T00:00:00"), false); },
       file + ": its issued is"},
      {"a file of another kind", [&](const std::string& d) { WriteFile(d + "/notes.txt", "x"); },
       "notes.txt: a file that is no export's"},
      {"the manifest emptied to its header",
       [&](const std::string& d) { consistent(d, csv.substr(0, csv.find('\n') + 1), false); }, file + ": not in the manifest"},
      {"a coupon that is a link to a copy",
       [&](const std::string& d) {
         // The link leads to identical bytes, so its hash would still agree; check has to look at
         // the kind of file, not just at its content.
         fs::copy_file(d + "/" + file, dir_ + "/copy.xml", fs::copy_options::overwrite_existing);
         fs::remove(d + "/" + file);
         fs::create_symlink(dir_ + "/copy.xml", d + "/" + file);
       },
       file + ": a link, not the coupon itself"},
  };
  for (const Case& c : cases) {
    // Every case gets its own copy of the export, numbered by its place in the table, so that one
    // case's damage can't produce another's finding.
    const std::string d = "tampered-" + std::to_string(&c - cases);
    fs::copy("clean", d);
    c.tamper(d);
    const auto [status, out] = RunCli({"archive", "check", d});
    EXPECT_EQ(status, 1) << c.what << "\n" << out;
    EXPECT_NE(out.find("FAIL " + c.finding), std::string::npos) << c.what << "\n" << out;
  }
  // The untouched export still passes, which ties the findings above to the tampering alone.
  EXPECT_EQ(RunCli({"archive", "check", "clean"}).first, 0);
}

// Archive file names that a spreadsheet would run as formulas are kept as
// text in the manifest, and read back as the names they are.
TEST_F(CouponKeepingTest, SourceNamesThatLookLikeFormulasStayText) {
  ASSERT_EQ(Sell(Sample("sale-one-item.xml"))[1], "06000");
  const std::vector<std::string> archived = Archived("venda-");
  ASSERT_EQ(archived.size(), 1u);
  // Holds a leading equals sign and double quotes. In the manifest an apostrophe goes before the
  // sign, the field is quoted and each inner quote is doubled. The name keeps its .sat suffix but
  // loses the venda- prefix, and is exported all the same.
  const std::string hostile = "=HYPERLINK(\"http:x\")+cmd|x.sat";
  fs::rename(archived[0], cupons_ + "/" + hostile);
  ASSERT_EQ(Export().first, 0);
  const std::string csv = ReadFile("out/manifest.csv");
  EXPECT_NE(csv.find(",\"'=HYPERLINK(\"\"http:x\"\")+cmd|x.sat\","), std::string::npos) << csv;
  EXPECT_EQ(RunCli({"archive", "check", "out"}).first, 0);
  const auto [again, said] = Export();
  EXPECT_EQ(again, 0);
  EXPECT_NE(said.find("nothing new"), std::string::npos) << said;  // read back as the same name
}

// Archive files as they are found in the field, beside one good sale.
TEST_F(CouponKeepingTest, DamagedArchiveFilesAreNamedAndTheRestGoesOut) {
  const std::vector<std::string> sale = Sell(Sample("sale-buyer-cpf.xml"));
  ASSERT_EQ(sale[1], "06000");
  std::string wrapped = sale[6];
  // Each step is 76 characters of text plus the 2 just inserted: breaks go in at 76, 154, 232 and
  // so on.
  for (size_t at = 76; at < wrapped.size(); at += 78) wrapped.insert(at, "\r\n");
  std::vector<std::string> withLines = sale;
  withLines[6] = wrapped;
  auto joined = [](const std::vector<std::string>& f) {
    std::string out;
    for (const std::string& s : f) out += (out.empty() ? "" : "|") + s;
    return out;
  };
  std::vector<std::string> cut = sale;
  // For a text of 1000 characters this keeps 1000 / 8 * 4 + 1 = 501. One character over a multiple
  // of four is a length no Base64 text can have.
  cut[6] = sale[6].substr(0, sale[6].size() / 8 * 4 + 1);  // one character past a group of four
  struct Case { const char* file; std::string text; const char* damage; };
  // A null damage marks a file that isn't damaged. The first repeats the good sale's coupon and
  // must not add a second file; the last is an error text, counted as the reply that issued no
  // coupon.
  const Case cases[] = {
      {"venda-cprx-01000001-11-1.sat", joined(withLines), nullptr},  // the same coupon, in CR LF lines
      {"venda-cprx-01000002-12-1.sat", joined(cut), "the CF-e's Base64 is cut short or damaged"},
      {"venda-cprx-01000003-13-1.sat", "hello, this is no reply", "not a device's reply"},
      {"venda-cprx-01000004-14-1.sat", "", "not a device's reply"},
      {"venda-cprx-01000005-15-1.sat", "000015|06000|0000|ok|||" + Base64Encode("<CFe><infCFe"), "the CF-e cannot be read"},
      {"canc-cprx-01000006-16-1.sat", "SAT Erro[-01001] Fail to open the port", nullptr},
  };
  for (const Case& c : cases) WriteFile(cupons_ + "/" + c.file, c.text);
  WriteFile(cupons_ + "/notes.txt", "not an archive file");
  WriteFile(cupons_ + "/venda-cprx-01000007-17-1.sat", "");
  // 9u << 20 is 9,437,184 bytes. The file has to exist before it can be resized, hence the empty
  // write above.
  fs::resize_file(cupons_ + "/venda-cprx-01000007-17-1.sat", 9u << 20);  // sparse: never read
  const auto [status, out] = Export();
  // Status 1 means the export was done but some archive files were damaged; 2 is kept for an
  // export that could not be done.
  EXPECT_EQ(status, 1) << out;
  for (const Case& c : cases) {
    if (c.damage == nullptr) continue;
    EXPECT_NE(out.find(std::string("damaged: ") + c.file + ": " + c.damage), std::string::npos) << out;
  }
  EXPECT_NE(out.find("damaged: venda-cprx-01000007-17-1.sat: larger than any reply of a device"), std::string::npos) << out;
  EXPECT_EQ(out.find("damaged: venda-cprx-01000001"), std::string::npos) << out;
  EXPECT_NE(out.find("1 coupon file written, 0 already exported, 1 reply that issued no coupon"), std::string::npos) << out;
  EXPECT_EQ(ReadFile("out/CFe" + sale[8].substr(3) + ".xml"), Base64Decode(sale[6]));
  EXPECT_EQ(RunCli({"archive", "check", "out"}).first, 0);
}

TEST_F(CouponKeepingTest, AnExportThatCannotBeDoneSaysWhyAndExitsTwo) {
  ASSERT_EQ(Sell(Sample("sale-one-item.xml"))[1], "06000");
  plat::MakeDir("full");
  WriteFile("full/letter.txt", "someone else's");
  // in is the folder the command is started from, and why is a part of the message it must print.
  struct Case { const char* in; std::vector<std::string> args; const char* why; };
  const Case cases[] = {
      {".", {"archive", "export", "out", "--from", dir_ + "/nowhere"}, "the archive folder"},
      {".", {"archive", "export", "full"}, "holds files that are no export's (letter.txt)"},
      {".", {"archive", "export", "SAT.ini"}, "is not a folder"},
      {"full", {"archive", "export", "out"}, "there is no SAT.ini here: run it in the till's folder"},
  };
  for (const Case& c : cases) {
    // Without SAT.ini the library's default folder applies: on this machine, none.
    if (std::string(c.in) == "full" && fs::exists("/etc/TolvanCFE/Cupons/New")) continue;
    // The shell changes folder and then becomes the command: the path after the script arrives as
    // $0 and the arguments as $@, so none of them needs quoting. Standard error is joined to the
    // output, so the message is found on either.
    std::vector<std::string> argv = {"/bin/sh", "-c", std::string("cd ") + c.in + " && exec \"$0\" \"$@\" 2>&1",
                                     TAVSAT_CLI_PATH};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const auto [status, out] = RunTool(argv[0], {argv.begin() + 1, argv.end()});
    EXPECT_EQ(status, 2) << c.why;
    EXPECT_NE(out.find(c.why), std::string::npos) << out;
  }
  plat::MakeDir("out");
  WriteFile("out/manifest.csv", "not a manifest\n");
  // A manifest.csv that isn't an export's own stops the export and is left as it was.
  EXPECT_EQ(Export().first, 2);
  EXPECT_EQ(ReadFile("out/manifest.csv"), "not a manifest\n");
}

// The disk fills in the middle of an export: every file that is there is
// whole, the manifest is not written, and the rerun finishes the export.
TEST_F(CouponKeepingTest, AFullDiskLeavesNothingHalfWrittenAndTheRerunFinishes) {
  ASSERT_EQ(Sell(Sample("sale-one-item.xml"))[1], "06000");
  ASSERT_EQ(Sell(Sample("sale-many-items.xml"))[1], "06000");
  std::vector<std::string> files = Archived("venda-");
  ASSERT_EQ(files.size(), 2u);
  // The export takes them in name order: the small sale first.
  std::sort(files.begin(), files.end());
  const std::size_t small = Base64Decode(Fields(ReadFile(files[0]))[6]).size();
  // The limit lies 64 bytes above the small document, so the larger one must exceed that or
  // nothing would fail. With a small one of 3000 bytes the limit is 3064: the first file fits and
  // the second does not.
  ASSERT_GT(Base64Decode(Fields(ReadFile(files[1]))[6]).size(), small + 64);
  ASSERT_TRUE(scratch::LimitFileSize(static_cast<std::int64_t>(small) + 64));
  const auto [status, out] = Export();
  // Lifted before anything is checked, so that a failed expectation can't leave the limit on and
  // the rerun can write in full.
  scratch::LimitFileSize(0);
  EXPECT_EQ(status, 2) << out;
  EXPECT_FALSE(fs::exists("out/manifest.csv"));
  std::size_t kept = 0;
  // A leftover under another name fails the prefix test, and one that begins with CFe fails the
  // count of one below.
  for (const fs::directory_entry& e : fs::directory_iterator("out")) {
    EXPECT_EQ(e.path().filename().string().rfind("CFe", 0), 0u) << e.path();
    ++kept;
  }
  EXPECT_EQ(kept, 1u);
  const auto [rerun, rerunOut] = Export();
  EXPECT_EQ(rerun, 0) << rerunOut;
  // The file that was finished before the disk filled is recognised although no manifest lists it
  // yet, so only the second one is written.
  EXPECT_NE(rerunOut.find("1 coupon file written, 1 already exported"), std::string::npos) << rerunOut;
  EXPECT_EQ(RunCli({"archive", "check", "out"}).first, 0);
}

}  // namespace
