// tavsat-vault against a PostgreSQL server of the test's own: the emulator's
// coupons exported by the cli and kept, refused files named, the audit's
// figures against the coupons, what is kept protected from change.
#include <algorithm>
#include <filesystem>
#include <future>
#include <map>

#include "lib/core/check_digit.h"
#include "support/emulator_fixture.h"
#include "support/hub_fixture.h"
#include "support/postgres_server.h"
#include "support/signed_coupons.h"

namespace {

namespace fs = std::filesystem;

// A server, the vault made in it, and tavsat-vault run against it.
class VaultDb {
 public:
  // The size limit in kilobytes goes straight to the server. Only the full-disk test passes one,
  // and 0 is what the others run with.
  VaultDb(long fileSizeKb = 0) : pg(fileSizeKb) {}
  // The server must be up before `init` can make the vault's tables in it, and `&&` keeps the tool
  // from being run against a server that did not start. Call this before Trust, Run or Value.
  bool Ready() {
    return pg.ready() && Run({"init"}).first == 0;
  }
  // Trusts the emulator's test authority, which certifies its devices.
  bool TrustTheEmulator() { return Trust(RunTool(TAVSAT_EMU_PATH, {"--certificate"}).second); }
  // Trusts the authority of this PEM, as an operator adds the tax office's.
  bool Trust(const std::string& pem) {
    // The name is relative to the test's working directory, and the tool finds it there. Tests use
    // this same authority.pem again later, for `trust remove` and for the cli's `--trust`, and a
    // second call overwrites it.
    WriteFile("authority.pem", pem);
    return Run({"trust", "add", "authority.pem"}).first == 0;
  }
  // Returns the exit status and the output with the error text in it, so that one string shows
  // both what was done and what was refused. `args` is a copy, so the insert does not touch the
  // caller's list.
  std::pair<int, std::string> Run(std::vector<std::string> args, const std::string& user = "tavsat") {
    // The connection goes before the subcommand: {"verify"} is run as `--db CONNINFO verify`.
    // Another `user` changes only who connects, which is how the role test comes in as auditor or
    // till.
    args.insert(args.begin(), {"--db", pg.conninfo(user)});
    return RunToolWithErrors(TAVSAT_VAULT_PATH, args);
  }
  // One value of a query, as the superuser.
  std::string Value(const std::string& sql) {
    // Trailing line breaks are cut so that a count compares equal to plain "5".
    auto [status, out] = pg.Sql(sql, "vault");
    while (!out.empty() && out.back() == '\n') out.pop_back();
    // A failed query comes back as text no expected value matches, so a comparison fails and
    // prints the server's reason. A caller that passes it to std::stoi gets an exception instead.
    return status == 0 ? out : "error: " + out;
  }
  PostgresServer pg;
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Maps each file's name to its bytes, so two folders compare equal whatever order the directory
// lists them in. A file missing, extra or different by one byte makes the maps differ.
std::map<std::string, std::string> FolderFiles(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) files[e.path().filename().string()] = ReadFile(e.path().string());
  return files;
}

// Takes coupons the whole way: sold through the emulator's functions, exported by the cli,
// ingested by the vault. The coupons are thus not made by the test's own signer, as they are in
// VaultTest.
class VaultRoadTest : public EmulatorTest {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, so without PostgreSQL neither the base fixture nor a server
    // is set up and the test body does not run. `db_` is then still null.
    if (const std::string missing = PostgresServer::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    EmulatorTest::SetUp();
    db_ = std::make_unique<VaultDb>();
    ASSERT_TRUE(db_->Ready()) << db_->pg.why();
    // Needed before the first ingest: a vault with no trusted authority ends an ingest with status
    // 2 and keeps nothing.
    ASSERT_TRUE(db_->TrustTheEmulator());
  }
  // The tests read these fields of the reply: [1] the result code, [6] the coupon's XML in Base64,
  // [8] its key with "CFe" in front.
  std::vector<std::string> Sell(const std::string& sale) {
    return Fields(EnviarDadosVenda(NextSession(), kCode.c_str(), sale.c_str()));
  }
  std::unique_ptr<VaultDb> db_;
};

TEST_F(VaultRoadTest, TheEmulatorsDayGoesInOnceAndComesOutByteForByte) {
  ArchiveInto(dir_ + "/cupons");
  ActivateAndAssociate();
  std::vector<std::vector<std::string>> issued;
  // The order matters twice. The buyer-cnpj sale comes last so that it is the one
  // CancelarUltimaVenda may cancel, and the position in `issued` is later the page number of the
  // reprint.
  for (const char* sample : {"sale-buyer-cpf.xml", "sale-one-item.xml", "sale-buyer-cnpj.xml"}) issued.push_back(Sell(Sample(sample)));
  const std::string cancelled = issued.back()[8];
  issued.push_back(Fields(CancelarUltimaVenda(NextSession(), kCode.c_str(), cancelled.c_str(), CancellationOf(cancelled).c_str())));
  issued.push_back(Sell(Sample("sale-many-items.xml")));
  // 06000 is the code of a sale done and 07000 of a cancellation done. Anything else stops here,
  // before later steps read fields a failed reply may not have.
  for (const auto& f : issued) ASSERT_TRUE(f[1] == "06000" || f[1] == "07000") << f[1];
  ASSERT_EQ(RunCli({"archive", "export", "out"}).first, 0);

  auto [status, out] = db_->Run({"ingest", "out"});
  ASSERT_EQ(status, 0) << out;
  EXPECT_TRUE(Has(out, "5 coupons added, 0 already kept, 0 refused")) << out;
  // The same folder again is no error: the five are recognised as kept, with the same bytes, and
  // the status stays 0.
  std::tie(status, out) = db_->Run({"ingest", "out"});
  EXPECT_EQ(status, 0) << out;
  EXPECT_TRUE(Has(out, "0 coupons added, 5 already kept, 0 refused")) << out;

  // Each coupon as the device returned it, found by its key.
  std::map<std::string, double> totals;
  std::vector<int> numbers;
  std::string day;
  for (const auto& f : issued) {
    // The reply's key starts with "CFe", three characters that substr(3) drops to leave the
    // digits.
    const std::string key = f[8].substr(3), xml = Base64Decode(f[6]);
    // Its bytes as written, the last line without a line break too.
    EXPECT_EQ(RunTool("/bin/sh", {"-c", "exec \"$0\" --db \"$1\" find \"$2\" > found.xml", TAVSAT_VAULT_PATH,
                                  db_->pg.conninfo(), key}).first, 0);
    // The shell wrote the tool's output straight to a file, so nothing on the way could trim or
    // change it before this comparison with the device's own bytes.
    EXPECT_EQ(ReadFile("found.xml"), xml) << key;
    const bool sale = f[1] == "06000";
    // "<vCFe>" is six characters long, and std::stod stops at the "<" that closes the amount. The
    // cancelled sale stays in the sales total, and its cancellation is summed apart.
    totals[sale ? "sale" : "cancellation"] += std::stod(xml.substr(xml.find("<vCFe>") + 6));
    // Six digits with leading zeros, so "000012" gives 12, which is how the report writes first
    // and last.
    numbers.push_back(std::stoi(xml.substr(xml.find("<nCFe>") + 6, 6)));
    day = xml.substr(xml.find("<dEmi>") + 6, 8);
  }
  // Turns the coupon's 20261223 into the 2026-12-23 that the tool's options take and its report
  // prints.
  const std::string cnpj = "08723218000186", iso = day.substr(0, 4) + "-" + day.substr(4, 2) + "-" + day.substr(6, 2);
  std::tie(status, out) = db_->Run({"report", "--cnpj", cnpj, "--from", iso, "--to", iso, "--format", "json"});
  ASSERT_EQ(status, 0) << out;
  const std::string serial = Base64Decode(issued[0][6]).substr(Base64Decode(issued[0][6]).find("<nserieSAT>") + 11, 9);
  char figures[256];
  // The text must match the JSON to the space, its names in alphabetical order. Four sales are
  // expected, not three, because a cancelled sale still counts as one. The net is the sales less
  // the cancellation.
  std::snprintf(figures, sizeof figures,
                "\"cancellations\": 1,\n      \"cancellations_total\": \"%.2f\",\n      \"day\": \"%s\",\n"
                "      \"device\": \"%s\",\n      \"first\": %d,\n      \"gaps\": \"\",\n      \"last\": %d,\n"
                "      \"net\": \"%.2f\",\n      \"repeated\": \"\",\n      \"sales\": 4,\n      \"sales_total\": \"%.2f\"",
                totals["cancellation"], iso.c_str(), serial.c_str(), *std::min_element(numbers.begin(), numbers.end()),
                *std::max_element(numbers.begin(), numbers.end()), totals["sale"] - totals["cancellation"], totals["sale"]);
  EXPECT_TRUE(Has(out, figures)) << out << "\nwanted:\n" << figures;

  // Out again for an auditor: the very folder the cli exported.
  std::tie(status, out) = db_->Run({"export", "--cnpj", cnpj, "--from", iso, "--to", iso, "again"});
  ASSERT_EQ(status, 0) << out;
  // Every file is compared, the manifest and its checksum included, so the vault must write them
  // just as the cli did.
  EXPECT_EQ(FolderFiles("again"), FolderFiles("out"));
  std::tie(status, out) = db_->Run({"verify"});
  EXPECT_EQ(status, 0) << out;
  EXPECT_TRUE(Has(out, "5 coupons verified, 0 with a problem")) << out;

  // Printed again: one PDF, a page a coupon, each with its own key, read back by poppler.
  std::tie(status, out) = db_->Run({"reprint", "--cnpj", cnpj, "--from", iso, "--to", iso, "day.pdf"});
  ASSERT_EQ(status, 0) << out;
  const std::string info = RunTool("/usr/bin/pdfinfo", {"day.pdf"}).second;
  ASSERT_TRUE(Has(info, "Pages:")) << info;
  // std::stoi skips the spaces pdfinfo puts after "Pages:" and stops at the line's end.
  EXPECT_EQ(std::stoi(info.substr(info.find("Pages:") + 6)), 5) << info;
  for (int page = 1; page <= 5; ++page) {
    const std::string text =
        RunTool("/usr/bin/pdftotext", {"-layout", "-f", std::to_string(page), "-l", std::to_string(page), "day.pdf", "-"}).second;
    // Page 1 is issued[0], so this holds the PDF to the order of issue as well as to its content.
    const std::string key = issued[page - 1][8].substr(3);
    // The key is printed in groups of four.
    EXPECT_TRUE(Has(text, key.substr(0, 4) + " " + key.substr(4, 4))) << page << "\n" << text;
    // The cancellation was the fourth document issued, so the word must be on page 4 and missing
    // from the other four.
    EXPECT_EQ(Has(text, "CANCELAMENTO"), page == 4) << page << "\n" << text;
  }
  // A second `init` on a vault in use finds nothing to do, so an operator may repeat it.
  std::tie(status, out) = db_->Run({"init"});
  EXPECT_TRUE(Has(out, "up to date")) << out;
}

// Generated coupons in export folders of the test's own.
class VaultTest : public ScratchTest {
 protected:
  void SetUp() override {
    if (const std::string missing = PostgresServer::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    ScratchTest::SetUp();
    // A connection string left in the caller's environment would otherwise reach the tool, and the
    // run without `--db` in the connection string test would find a database instead of reporting
    // none.
    unsetenv("TAVSAT_VAULT_DB");
    ASSERT_TRUE(signer_.ok());
  }
  // Starts a new server with an empty vault that trusts the test's own signer. Tests that call it
  // a second time drop the old `db_` first, since make_unique would build the new server before
  // the assignment destroys the old one.
  void Open(long fileSizeKb = 0) {
    db_ = std::make_unique<VaultDb>(fileSizeKb);
    ASSERT_TRUE(db_->Ready()) << db_->pg.why() << db_->pg.log();
    ASSERT_TRUE(db_->Trust(signer_.authorityPem()));
  }
  // Pairs each coupon's description with its signed XML, the form WriteExportFolder takes. Tests
  // then alter one half without the other to make a folder that disagrees with itself.
  std::vector<std::pair<MadeCoupon, std::string>> Made(const std::vector<MadeCoupon>& coupons) {
    std::vector<std::pair<MadeCoupon, std::string>> out;
    for (const MadeCoupon& c : coupons) out.emplace_back(c, signer_.Signed(c));
    return out;
  }
  // n sales of one device, numbered from 1, a minute apart.
  static std::vector<MadeCoupon> Sales(int n, const std::string& day = "20261223") {
    std::vector<MadeCoupon> out;
    for (int i = 1; i <= n; ++i) {
      MadeCoupon c;
      c.number = i;
      c.day = day;
      // Starts from 10:00: sale 1 is at 100100, and sale 75 gives "1", "1", "1", "5", "00", which
      // is 11:15:00. The hour's digit wraps, so sale 600 is at 10:00 again. Larger runs repeat
      // times, but the numbers still tell the coupons apart.
      c.time = "1" + std::to_string(i / 60 % 10) + std::to_string(i % 60 / 10) + std::to_string(i % 10) + "00";
      // Sale 2 costs 2.50, the amount the tampering cases below look for, and the first two sales
      // add up to 4.00.
      c.total = std::to_string(i) + ".50";
      out.push_back(c);
    }
    return out;
  }
  // One signer serves the whole test, so every coupon it signs chains to the authority that Open
  // has the vault trust, unless a case asks for another certificate.
  CouponSigner signer_;
  std::unique_ptr<VaultDb> db_;
};

TEST_F(VaultTest, AFileThatFailsACheckIsNamedAndTheOthersGoIn) {
  Open();
  const auto sales = Made(Sales(4));
  // The first sale is already kept when each case starts, so a folder of all four has three
  // coupons to add.
  WriteExportFolder("first", {sales[0]});
  ASSERT_EQ(db_->Run({"ingest", "first"}).first, 0);
  const std::string second = MadeFileName(sales[1].first), first = MadeFileName(sales[0].first);
  // A document whose bytes changed with its manifest made to match: only the signature tells.
  auto resigned = [&](const std::string& from, const std::string& to) {
    auto docs = sales;
    // The change comes after signing, and WriteExportFolder then writes a manifest for the changed
    // bytes. The checksum check passes and the refusal has to come from the XML itself.
    docs[1].second = Replaced(docs[1].second, from, to);
    WriteExportFolder("in", docs);
  };
  struct Case {
    const char* name;
    std::function<void()> make;
    int status;
    std::string named;
    // How many more coupons the vault holds afterwards. Of four files one is already kept:
    // refusing the second leaves 2 to add, refusing the first or a stray file leaves 3, and a bad
    // manifest stops the whole folder at 0.
    int added;
  };
  const Case cases[] = {
      {"a tampered XML", [&] { WriteExportFolder("in", sales); WriteFile("in/" + second, Replaced(ReadFile("in/" + second), "2.50", "2.05")); },
       1, "in/" + second + ": its SHA-256 is not the manifest's", 2},
      {"a bad signature", [&] { resigned("PAO FRANCES", "PAO DOCE"); }, 1,
       "in/" + second + ": its signature: infCFe is not what was signed", 2},
      {"a forged certificate", [&] { resigned("<X509Certificate>MII", "<X509Certificate>MIJ"); }, 1,
       "in/" + second + ": its signature: the certificate is not", 2},
      {"a DTD", [&] { resigned("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<?xml version=\"1.0\"?><!DOCTYPE CFe []>"); }, 1,
       "in/" + second + ": not a coupon", 2},
      {"a known key with other bytes", [&] {
         // The key does not carry the total, so a first sale of 99.00 has the same key and file
         // name. It is signed afresh and holds on its own, so only the comparison with the kept
         // bytes can refuse it.
         auto docs = sales;
         MadeCoupon other = sales[0].first;
         other.total = "99.00";
         docs[0] = {other, signer_.Signed(other)};
         WriteExportFolder("in", docs);
       }, 1, "in/" + first + ": the vault already keeps " + MadeKey(sales[0].first) + " with other bytes", 3},
      {"a tampered manifest", [&] { WriteExportFolder("in", sales); WriteFile("in/manifest.csv", Replaced(ReadFile("in/manifest.csv"), "2.50", "2.05")); },
       1, "in/manifest.csv: missing, or not what manifest.sha256 says: nothing of this folder was ingested", 0},
      {"a file beside the manifest", [&] { WriteExportFolder("in", sales); WriteFile("in/notes.txt", "x"); }, 1,
       "in/notes.txt: not in the manifest", 3},
      {"a link for a coupon", [&] { WriteExportFolder("in", sales); fs::remove("in/" + second); fs::create_symlink(dir_ + "/first/" + first, "in/" + second); },
       1, "in/" + second + ": a link, not the coupon itself", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A file left by the case before, such as notes.txt or the link, would be refused again and
    // spoil the count.
    fs::remove_all("in");
    c.make();
    const std::string before = db_->Value("SELECT count(*) FROM tavsat_vault.coupons");
    const auto [status, out] = db_->Run({"ingest", "in"});
    EXPECT_EQ(status, c.status) << out;
    EXPECT_TRUE(Has(out, "refused: " + c.named)) << out;
    // The difference from `before` proves that one bad file does not hold back the good ones
    // beside it.
    EXPECT_EQ(std::stoi(db_->Value("SELECT count(*) FROM tavsat_vault.coupons")) - std::stoi(before), c.added) << out;
    // What went in stays; the next case starts from the first coupon alone.
    db_ = nullptr;
    // A new vault is needed because kept coupons cannot be deleted from the old one.
    Open();
    ASSERT_EQ(db_->Run({"ingest", "first"}).first, 0);
  }
  // convert_to gives bytea, so an answer of "f" rather than an error shows that the XML is kept as
  // bytes and not as text.
  EXPECT_EQ(db_->Value("SELECT xml = convert_to(" + std::string("'") + "x', 'UTF8') FROM tavsat_vault.coupons LIMIT 1"), "f");
}

// What a forger, or a device's fault, makes of a genuine sale: each refused,
// with its reason, and nothing of it kept.
TEST_F(VaultTest, ACouponThatIsNotWhatItsSignatureAndKeySayIsRefused) {
  Open();
  MadeCoupon genuine;
  const std::string xml = signer_.Signed(genuine), key = MadeKey(genuine);
  // The other shop's sale. Its key is what the forged documents below point to, and it is ingested
  // first so that the vault really holds it.
  MadeCoupon shopB;
  shopB.cnpj = "16716114000172";
  const std::string keyB = MadeKey(shopB);
  // The start of the signed element, used as the place where the cases insert or replace text.
  const std::string inf = "<infCFe Id=\"CFe" + key + "\"";
  // A made-up coupon of 9999.00 for shop B. Put beside the signed infCFe, it must not be the
  // element read for figures while the signature is checked on the other.
  const std::string forgedInf = "<infCFe Id=\"CFe" + keyB + "\" versao=\"0.07\"><emit><CNPJ>16716114000172</CNPJ></emit>"
                                "<total><vCFe>9999.00</vCFe></total></infCFe>";
  // These edits are made before signing, so the signature holds and the only thing wrong is that
  // the field and the key disagree.
  const auto edited = [&](CouponSigner::Edits edits) { return signer_.Signed(genuine, edits); };
  MadeCoupon badDigit = genuine;
  // Keeps the first 43 digits and moves the last one up by one, 9 going round to 0, so the result
  // is still a digit and cannot be the right one.
  badDigit.key = key.substr(0, 43) + static_cast<char>('0' + (key[43] - '0' + 1) % 10);
  MadeCoupon nextMonth = genuine;
  nextMonth.day = "20270105";
  // The December key is set explicitly, or the new date would give a matching one: the key says
  // 2612 while dEmi says 2701.
  nextMonth.key = key;
  MadeCoupon cancelsB;
  cancelsB.number = 2;
  cancelsB.cancels = keyB;
  // `coupon` gives the file its name and its line in the manifest, `xml` is what the file holds,
  // and `why` is the reason both tools must print.
  struct Case {
    const char* what;
    MadeCoupon coupon;
    std::string xml;
    std::string why;
  };
  // Three groups. Up to the second Signature, a finished document is edited. From the other state
  // to the other shop's sale, the document is signed as it stands and contradicts its key or the
  // sale it cancels. The last four are signed with a certificate that is not acceptable.
  const Case cases[] = {
      {"a second infCFe in another namespace before the signed one", genuine,
       Replaced(xml, inf, Replaced(forgedInf, "<infCFe ", "<infCFe xmlns=\"urn:x\" ") + inf),
       "the element <infCFe> is in the namespace \"urn:x\""},
      {"the signed infCFe wrapped in a default namespace behind a forged one", genuine,
       Replaced(Replaced(xml, inf, forgedInf + "<w xmlns=\"urn:x\">" + inf), "</infCFe><Signature", "</infCFe></w><Signature"),
       "the element <w> is in the namespace \"urn:x\""},
      {"a second infCFe", genuine, Replaced(xml, inf, forgedInf + inf), "a second infCFe"},
      {"a prefixed Id naming another shop's key", genuine,
       Replaced(xml, inf, "<infCFe xmlns:a=\"urn:1\" a:Id=\"CFe" + keyB + "\" Id=\"CFe" + key + "\""),
       "declares the namespace \"urn:1\", which a CF-e does not use"},
      {"an Id given twice", genuine, Replaced(xml, "<ide>", "<ide Id=\"CFe" + key + "\">"), "the Id CFe" + key + " is given twice"},
      {"a reference to anything else", genuine, Replaced(xml, "URI=\"#CFe" + key, "URI=\"#CFe" + keyB),
       "the signature refers to \"#CFe" + keyB + "\", not to the infCFe"},
      {"a second Signature", genuine, Replaced(xml, "</CFe>", "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"/></CFe>"),
       "more than one Signature"},
      {"a key of another state", genuine, edited({{"<cUF>35</cUF>", "<cUF>23</cUF>"}}), "its key's state code 35 is not its ide/cUF (23)"},
      {"a key of another month", nextMonth, signer_.Signed(nextMonth),
       "its key's year and month 2612 is not its ide/dEmi's year and month (2701)"},
      {"a key of another shop", genuine, edited({{"<emit><CNPJ>08723218000186", "<emit><CNPJ>16716114000172"}}),
       "its key's CNPJ 08723218000186 is not its emit/CNPJ (16716114000172)"},
      {"a key of another model", genuine, edited({{"<mod>59</mod>", "<mod>65</mod>"}}), "its key's model 59 is not its ide/mod (65)"},
      {"a key of another device", genuine, edited({{"<nserieSAT>900004019", "<nserieSAT>900004020"}}),
       "its key's device serial 900004019 is not its ide/nserieSAT (900004020)"},
      {"a key of another number", genuine, edited({{"<nCFe>000001", "<nCFe>000002"}}),
       "its key's coupon number 000001 is not its ide/nCFe (000002)"},
      {"a key of another random code", genuine, edited({{"<cNF>" + key.substr(37, 6), "<cNF>123456"}}),
       "its key's random code " + key.substr(37, 6) + " is not its ide/cNF (123456)"},
      {"a wrong check digit", badDigit, signer_.Signed(badDigit), "its key's check digit " + badDigit.key.substr(43) + " is wrong"},
      {"a cancellation of another shop's sale", cancelsB, signer_.Signed(cancelsB),
       "it cancels a sale of another shop (CNPJ 16716114000172, not 08723218000186)"},
      {"a self-signed signer", genuine, signer_.Signed(genuine, {}, SignedBy::kSelfSigned),
       "its signer: signed by a certificate no trusted authority issued (C=BR,CN=NOT A SAT DEVICE"},
      {"a certificate outside its validity", genuine, signer_.Signed(genuine, {}, SignedBy::kExpired),
       "its signer: certificate expired on 2019-12-31, coupon issued 2026-12-23"},
      {"a chain to an untrusted authority", genuine, signer_.Signed(genuine, {}, SignedBy::kOtherAuthority),
       "its signer: signed by a certificate no trusted authority issued"},
      {"a certificate of another shop", genuine, signer_.Signed(genuine, {}, SignedBy::kOtherShop),
       "its signer: the certificate names the shop CNPJ 16716114000172, not emit/CNPJ 08723218000186"},
  };
  // With shop B's sale kept, the cancellation case has a real sale to point to, and the count that
  // must not move is 1.
  WriteExportFolder("b", {{shopB, signer_.Signed(shopB)}});
  ASSERT_EQ(db_->Run({"ingest", "b"}).first, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all("in");
    WriteExportFolder("in", {{c.coupon, c.xml}});
    const auto [status, out] = db_->Run({"ingest", "in"});
    EXPECT_EQ(status, 1) << out;
    EXPECT_TRUE(Has(out, "refused: in/" + MadeFileName(c.coupon) + ": ")) << out;
    EXPECT_TRUE(Has(out, c.why)) << out;
    EXPECT_EQ(db_->Value("SELECT count(*) FROM tavsat_vault.coupons"), "1") << out;
    // The shop's own check of its export reads and refuses it the same way.
    const auto [checked, said] = RunToolWithErrors(TAVSAT_CLI_PATH, {"archive", "check", "in", "--trust", "authority.pem"});
    // The cli must refuse with the same reason text as the vault, so a shop sees before sending
    // what the vault would say.
    EXPECT_EQ(checked, 1) << said;
    EXPECT_TRUE(Has(said, "FAIL " + MadeFileName(c.coupon) + ": ")) << said;
    EXPECT_TRUE(Has(said, c.why)) << said;
  }
  // A cancellation of what the vault keeps as a cancellation, of the same shop and device.
  MadeCoupon cancelB = shopB, cancelsCancellation = shopB;
  cancelB.number = 2;
  cancelB.cancels = keyB;
  cancelsCancellation.number = 3;
  // Taken only after cancelB has its number, because the number is part of the key. Earlier, it
  // would be the key of shop B's sale.
  cancelsCancellation.cancels = MadeKey(cancelB);
  // The cancellation goes in by a folder of its own, so it is already kept when the next folder
  // tries to cancel it.
  WriteExportFolder("b2", {{cancelB, signer_.Signed(cancelB)}});
  ASSERT_EQ(db_->Run({"ingest", "b2"}).first, 0);
  WriteExportFolder("b3", {{cancelsCancellation, signer_.Signed(cancelsCancellation)}});
  const auto [refusedStatus, refusedOut] = db_->Run({"ingest", "b3"});
  EXPECT_EQ(refusedStatus, 1) << refusedOut;
  EXPECT_TRUE(Has(refusedOut, "it cancels " + MadeKey(cancelB) + ", which the vault keeps as a cancellation, not a sale"))
      << refusedOut;
  // Shop B's sale and its cancellation; the cancellation of the cancellation left nothing behind.
  EXPECT_EQ(db_->Value("SELECT count(*) FROM tavsat_vault.coupons"), "2");
  // The genuine sale itself goes in, and is the one the vault gives back.
  WriteExportFolder("genuine", {{genuine, xml}});
  EXPECT_EQ(db_->Run({"ingest", "genuine"}).first, 0);
  auto [checked, said] = RunToolWithErrors(TAVSAT_CLI_PATH, {"archive", "check", "genuine"});
  // Without `--trust` the check passes on the signature alone, and the output has to say that no
  // authority was looked at, so that the result is not read as more than it is.
  EXPECT_EQ(checked, 0) << said;
  EXPECT_TRUE(Has(said, "every signature holds for the certificate its coupon carries (no certification authority was checked"))
      << said;
  std::tie(checked, said) = RunToolWithErrors(TAVSAT_CLI_PATH, {"archive", "check", "genuine", "--trust", "authority.pem"});
  EXPECT_EQ(checked, 0) << said;
  EXPECT_TRUE(Has(said, "by a device that the authorities of authority.pem certified")) << said;
  // The genuine amount, not the 9999.00 of the forged elements.
  EXPECT_EQ(db_->Value("SELECT total FROM tavsat_vault.coupons WHERE key = '" + key + "'"), "10.00");
}

TEST_F(VaultTest, TheOperatorSaysWhichAuthoritiesAreTrustedAndVerifyHoldsToThemAsTheyStand) {
  // Made directly rather than with Open, which would already have trusted the signer's authority.
  db_ = std::make_unique<VaultDb>();
  ASSERT_TRUE(db_->Ready()) << db_->pg.why();
  const auto sales = Made(Sales(3));
  WriteExportFolder("in", sales);
  // A vault that trusts nobody verifies nothing.
  auto [status, out] = db_->Run({"ingest", "in"});
  // Status 2 means the run could not do its work, as here; status 1 means it ran and refused
  // something or found a problem.
  EXPECT_EQ(status, 2) << out;
  EXPECT_TRUE(Has(out, "the vault trusts no certification authority yet")) << out;
  std::tie(status, out) = db_->Run({"trust", "list"});
  EXPECT_TRUE(Has(out, "no certification authority is trusted")) << out;
  // A device's own certificate is no authority's; a file of no certificate is none.
  const std::string xml = sales[0].second, marker = "<X509Certificate>";
  // Cuts out the Base64 between the tags. The length is the distance from the opening to the
  // closing tag, less the opening tag itself.
  const std::string device = xml.substr(xml.find(marker) + marker.size(), xml.find("</X509Certificate>") - xml.find(marker) - marker.size());
  WriteFile("device.pem", "-----BEGIN CERTIFICATE-----\n" + device + "\n-----END CERTIFICATE-----\n");
  WriteFile("nothing.pem", "hello");
  std::tie(status, out) = db_->Run({"trust", "add", "device.pem", "nothing.pem"});
  // Both files are named in one run, so the first refusal does not end it.
  EXPECT_EQ(status, 1) << out;
  EXPECT_TRUE(Has(out, "refused: device.pem: C=BR,CN=LOJA 08723218 LTDA:08723218000186,serialNumber=900004019 is no "
                       "certification authority's certificate: not trusted")) << out;
  EXPECT_TRUE(Has(out, "refused: nothing.pem: neither PEM certificates nor one DER certificate")) << out;
  ASSERT_TRUE(db_->Trust(signer_.authorityPem()));
  std::tie(status, out) = db_->Run({"trust", "add", "authority.pem"});
  EXPECT_TRUE(Has(out, "already trusted: C=BR,CN=TAVSAT TEST SAT AUTHORITY")) << out;
  std::tie(status, out) = db_->Run({"trust", "list"});
  EXPECT_TRUE(Has(out, "  2000-01-01 to 2049-12-31  C=BR,CN=TAVSAT TEST SAT AUTHORITY")) << out;
  ASSERT_EQ(db_->Run({"ingest", "in"}).first, 0);
  EXPECT_EQ(db_->Run({"verify"}).first, 0);
  // Another authority of the same name trusted in its place: what is kept no longer chains.
  const CouponSigner other;
  // A new signer has its own keys under the same authority name. A match by name alone would let
  // the kept coupons pass, and only the check of the certificate's signature tells the two apart.
  WriteFile("other.pem", other.authorityPem());
  // Added before the old one is removed, so the vault still trusts an authority when `verify`
  // runs.
  ASSERT_EQ(db_->Run({"trust", "add", "other.pem"}).first, 0);
  std::tie(status, out) = db_->Run({"trust", "remove", "authority.pem"});
  EXPECT_EQ(status, 0) << out;
  EXPECT_TRUE(Has(out, "no longer trusted: C=BR,CN=TAVSAT TEST SAT AUTHORITY")) << out;
  std::tie(status, out) = db_->Run({"verify"});
  // The coupons have not changed since `verify` passed above. It judges them by the authorities
  // trusted now, not by those trusted at ingest, so all three fail.
  EXPECT_EQ(status, 1) << out;
  EXPECT_TRUE(Has(out, MadeKey(sales[0].first) + ": its signer: signed by a certificate no trusted authority issued")) << out;
  EXPECT_TRUE(Has(out, "3 coupons verified, 3 with a problem")) << out;
}

// The report gives each device and day with its gaps, the numbers it holds
// twice, its totals with two decimals and its net, then the period's.
TEST_F(VaultTest, TheReportGivesEachDeviceAndDayWithItsGaps) {
  Open();
  std::vector<MadeCoupon> coupons;
  for (const auto& [serial, day, numbers] :
       {std::tuple{"900004019", "20261130", std::vector<int>{1, 2, 3}}, {"900004019", "20261201", {4, 7, 8, 9, 12}},
        {"900004020", "20261201", {1, 2}}, {"900004019", "20261202", {13}}}) {
    // The order fixes the indexes used below: 0 to 2 are November's, 3 to 7 are numbers 4, 7, 8, 9
    // and 12, 8 and 9 are the second device's, and 10 is number 13.
    for (int n : numbers) {
      MadeCoupon c;
      c.serial = serial;
      c.day = day;
      c.number = n;
      // Number 9 is issued at 10:19:00. The sum is a valid minute for numbers up to 49.
      c.time = "10" + std::to_string(10 + n) + "00";
      c.total = std::to_string(n) + ".25";
      // A buyer that a spreadsheet would run as a formula, in a document of the test's own signing.
      c.buyer = n == 8 ? "12345678909" : n == 2 ? "=HYPERLINK(1)" : "";
      coupons.push_back(c);
    }
  }
  MadeCoupon cancel = coupons[6];  // number 9 cancelled by number 10
  cancel.cancels = MadeKey(coupons[6]);
  // Number 10 fills one hole, so of 4 to 12 only 5, 6 and 11 are missing. The total of 9.25 is
  // copied from the cancelled sale, and 10:21 falls between numbers 9 and 12.
  cancel.number = 10;
  cancel.time = "102100";
  coupons.push_back(cancel);
  // Number 7 of the same device serial under another shop's CNPJ. It must stay out of the first
  // shop's report, and is all the second shop's report shows.
  MadeCoupon elsewhere = coupons[4];
  elsewhere.cnpj = "16716114000172";
  coupons.push_back(elsewhere);
  // Number 13 issued twice by the same device: another coupon, its key another random code.
  MadeCoupon again = coupons[10];
  again.time = "105900";
  again.total = "1.00";
  // Digits 37 to 42 are the random code and 43 the check digit. Replacing seven digits with six
  // drops the old check digit and leaves 43 digits, to which the next line adds the new one.
  again.key = MadeKey(again).replace(37, 7, "000001");
  again.key += std::to_string(Mod11Digit(again.key, 9));
  coupons.push_back(again);
  WriteExportFolder("in", Made(coupons));
  auto [status, out] = db_->Run({"ingest", "in"});
  ASSERT_EQ(status, 0) << out;

  std::tie(status, out) = db_->Run({"report", "--cnpj", "08723218000186", "--from", "2026-12-01", "--to", "2026-12-31"});
  ASSERT_EQ(status, 0) << out;
  // On December 1 the sales 4.25, 7.25, 8.25, 9.25 and 12.25 make 41.25, less 9.25 cancelled is
  // 32.00. On December 2 number 13 twice makes 13.25 + 1.00 = 14.25. The period is 41.25 + 3.50 +
  // 14.25 = 59.00 from nine sales.
  EXPECT_EQ(out,
            "day,device,sales,cancellations,first,last,sales_total,cancellations_total,net,gaps,repeated\n"
            "2026-12-01,900004019,5,1,4,12,41.25,9.25,32.00,5-6 11,\n"
            "2026-12-01,900004020,2,0,1,2,3.50,0.00,3.50,,\n"
            "2026-12-02,900004019,2,0,13,13,14.25,0.00,14.25,,13\n"
            "total,,9,1,,,59.00,9.25,49.75,,\n");
  std::tie(status, out) = db_->Run({"report", "--cnpj", "08723218000186", "--from", "2026-11-30", "--to", "2026-11-30", "--coupons"});
  ASSERT_EQ(status, 0) << out;
  // The buyer of number 2 comes out with an apostrophe in front, so a spreadsheet shows the text
  // instead of running it.
  EXPECT_EQ(out, "key,kind,issued,device,number,total,buyer,cancels\n" + MadeKey(coupons[0]) +
                     ",sale,2026-11-30T10:11:00,900004019,1,1.25,,\n" + MadeKey(coupons[1]) +
                     ",sale,2026-11-30T10:12:00,900004019,2,2.25,'=HYPERLINK(1),\n" + MadeKey(coupons[2]) +
                     ",sale,2026-11-30T10:13:00,900004019,3,3.25,,\n");
  std::tie(status, out) = db_->Run({"report", "--cnpj", "16716114000172", "--from", "2026-12-01", "--to", "2026-12-01", "--format", "json"});
  EXPECT_TRUE(Has(out, "\"sales\": 1")) << out;
  EXPECT_TRUE(Has(out, "\"period\": {\n    \"cancellations\": 0,\n    \"cancellations_total\": \"0.00\",\n    \"net\": \"7.25\"")) << out;
  // A key as a sale's reply gives it, CFe before its digits, is found as the bare one is.
  for (const std::string& key : {MadeKey(coupons[0]), "CFe" + MadeKey(coupons[0])})
    EXPECT_EQ(db_->Run({"find", key}).first, 0) << key;
  for (const auto& bad : std::vector<std::vector<std::string>>{{"--cnpj", "123", "--from", "2026-12-01", "--to", "2026-12-01"},
                                                               {"--cnpj", "08723218000187", "--from", "2026-12-01", "--to", "2026-12-01"},
                                                               {"--cnpj", "08723218000186", "--from", "2026-02-30", "--to", "2026-12-01"}}) {
    std::vector<std::string> args = {"report"};
    args.insert(args.end(), bad.begin(), bad.end());
    // The arguments are a CNPJ too short, one whose last check digit is 7 instead of 6, and a
    // February 30. Status 64 sets a wrong command line apart from refused files (1) and a run that
    // could not work (2).
    EXPECT_EQ(db_->Run(args).first, 64);
  }
}

TEST_F(VaultTest, NoRoleChangesWhatIsKept) {
  Open();
  WriteExportFolder("in", Made(Sales(2)));
  // The two logins get their rights only through the reader and writer roles, which must exist
  // once `init` has run.
  ASSERT_EQ(db_->pg.Sql("CREATE ROLE auditor LOGIN IN ROLE tavsat_vault_reader; CREATE ROLE till LOGIN IN ROLE tavsat_vault_writer").first, 0);
  auto [status, out] = db_->Run({"ingest", "in"}, "auditor");
  EXPECT_EQ(status, 2) << out;
  EXPECT_TRUE(Has(out, "permission denied")) << out;
  EXPECT_EQ(db_->Value("SELECT count(*) FROM tavsat_vault.coupons"), "0");
  // A writer adds, a new month's partition included, and reads.
  std::tie(status, out) = db_->Run({"ingest", "in"}, "till");
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(db_->Run({"report", "--cnpj", "08723218000186", "--from", "2026-12-23", "--to", "2026-12-23"}, "auditor").first, 0);
  for (const char* user : {"auditor", "till", "tavsat"})
    for (const char* sql : {"UPDATE tavsat_vault.coupons SET total = 0", "DELETE FROM tavsat_vault.coupons",
                            "TRUNCATE tavsat_vault.coupons"}) {
      // The superuser's session takes on the role first, so the statement is judged by that role's
      // rights. The list includes tavsat, the user the tool connects as by default.
      const auto [refused, why] = db_->pg.Sql(std::string("SET ROLE ") + user + "; " + sql, "vault");
      EXPECT_NE(refused, 0) << user << ": " << sql;
    }
  // 1.50 + 2.50: both the rows and their amounts are as they were.
  EXPECT_EQ(db_->Value("SELECT count(*) || ' ' || sum(total) FROM tavsat_vault.coupons"), "2 4.00");
}

TEST_F(VaultTest, AHostileConnectionStringIsRefusedAndItsPasswordNeverShown) {
  Open();
  // Keeps what comes before " user=", the way to the real server, so that the last case gets as
  // far as the database name.
  const std::string server = db_->pg.conninfo().substr(0, db_->pg.conninfo().find(" user="));
  const struct {
    std::string conninfo, said;
  } cases[] = {
      {"host=/nonexistent password=s3cret-pass user=x", "password='***'"},
      {"postgresql://x:s3cret-pass@/vault?host=/nonexistent", "password='***'"},
      {"host='unterminated password=s3cret-pass", "cannot be read"},
      {server + " user=tavsat dbname='vault; DROP SCHEMA tavsat_vault CASCADE' password=s3cret-pass", "does not exist"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.conninfo);
    // Run would put its own `--db` in front, so the tool is called directly.
    const auto [status, out] = RunToolWithErrors(TAVSAT_VAULT_PATH, {"--db", c.conninfo, "verify"});
    EXPECT_EQ(status, 2) << out;
    EXPECT_TRUE(Has(out, c.said)) << out;
    // Checked in every case, also where the string cannot be parsed and there is no password field
    // to mask.
    EXPECT_FALSE(Has(out, "s3cret")) << out;
  }
  // The schema still answers, so the SQL inside the dbname was taken as a name and not run.
  EXPECT_EQ(db_->Value("SELECT count(*) FROM tavsat_vault.migrations"), "2");
  const auto [status, out] = RunToolWithErrors(TAVSAT_VAULT_PATH, {"verify"});
  EXPECT_EQ(status, 2);
  EXPECT_TRUE(Has(out, "no database: give --db CONNINFO or set TAVSAT_VAULT_DB")) << out;
}

TEST_F(VaultTest, AFullDiskKeepsNothingHalfAndRoomLetsItAllIn) {
  // The limit of 4096 KB on the server's files stands in for a full disk, and 3000 signed coupons
  // do not fit under it.
  Open(4096);
  const int n = 3000;
  WriteExportFolder("in", Made(Sales(n)));
  auto [status, out] = db_->Run({"ingest", "in"});
  EXPECT_EQ(status, 2) << out;
  EXPECT_TRUE(Has(out, "stopped: ")) << out;
  // A batch is all or nothing: no coupon without its XML, no partial batch.
  EXPECT_EQ(db_->Value("SELECT count(*) FROM tavsat_vault.coupons"), "0") << db_->pg.log();
  // The same vault comes back with room: no `init` or `trust add` is repeated, and the ingest
  // below still works.
  ASSERT_TRUE(db_->pg.RestartRoomy()) << db_->pg.why();
  std::tie(status, out) = db_->Run({"ingest", "in"});
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(db_->Value("SELECT count(*) FROM tavsat_vault.coupons"), std::to_string(n));
  EXPECT_EQ(db_->Run({"verify"}).first, 0);
}

TEST_F(VaultTest, IngestsAtOnceKeepEachCouponOnceAndNameWhatTheOtherKept) {
  Open();
  const int n = 2000;
  const auto sales = Made(Sales(n));
  WriteExportFolder("same", sales);
  // The same keys with other bytes in another folder.
  auto others = sales;
  // The till number is not part of the key, so key and file name stay while the bytes differ. The
  // edit is signed, so each version is acceptable by itself and whichever comes first is kept.
  for (auto& [c, xml] : others) xml = signer_.Signed(c, {{"<numeroCaixa>001</numeroCaixa>", "<numeroCaixa>002</numeroCaixa>"}});
  WriteExportFolder("other", others);
  // std::launch::async starts each run on its own thread at once; with the default policy one
  // could wait until get() and the two would not overlap. Both are finished before the references
  // to `a` and `b` go out of scope.
  const auto both = [&](const char* a, const char* b) {
    auto first = std::async(std::launch::async, [&] { return db_->Run({"--writers", "4", "ingest", a}); });
    auto second = std::async(std::launch::async, [&] { return db_->Run({"--writers", "4", "ingest", b}); });
    return std::pair{first.get(), second.get()};
  };
  {
    SCOPED_TRACE("the same folder twice at once");
    const auto [one, two] = both("same", "same");
    for (const auto& [status, out] : {one, two}) {
      // Losing the race for a coupon with the same bytes counts as already kept, so both runs end
      // with 0.
      EXPECT_EQ(status, 0) << out;
      // "duplicate key" is PostgreSQL's own wording for a broken unique constraint. It must not
      // reach the operator as an error.
      EXPECT_FALSE(Has(out, "duplicate key")) << out;
    }
    EXPECT_EQ(db_->Value("SELECT count(*) FROM tavsat_vault.coupons"), std::to_string(n));
  }
  // Ends the first server before Open starts the next, which begins with an empty vault.
  db_ = nullptr;
  Open();
  {
    SCOPED_TRACE("the same keys with other bytes at once");
    const auto [one, two] = both("same", "other");
    EXPECT_EQ(db_->Value("SELECT count(*) FROM tavsat_vault.coupons"), std::to_string(n));
    for (const auto& [status, out] : {one, two}) {
      // Which run wins each key is a matter of timing. A run that won them all ends with 0, and
      // one that lost some ends with 1.
      EXPECT_TRUE(status == 0 || status == 1) << out;
      EXPECT_FALSE(Has(out, "duplicate key")) << out;
    }
    // Each key is kept from one folder, and the other names it as refused for its bytes.
    const int refused = static_cast<int>(std::count(one.second.begin(), one.second.end(), '\n')) +
                        static_cast<int>(std::count(two.second.begin(), two.second.end(), '\n')) - 2;
    // Each refusal is one line and each run ends with one summary line, hence the 2 taken off. If
    // one run refuses 700 and the other 1300, that is 701 + 1301 - 2 = 2000.
    EXPECT_EQ(refused, n) << one.second.substr(0, 400) << two.second.substr(0, 400);
    EXPECT_TRUE(Has(one.second + two.second, "with other bytes")) << one.second.substr(0, 400);
  }
  EXPECT_EQ(db_->Run({"verify"}).first, 0);
}

// The hub sending each coupon it passes to a vault whose server comes and goes.
class HubVaultTest : public HubTest {
 protected:
  void SetUp() override {
    if (const std::string missing = PostgresServer::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    HubTest::SetUp();
    db_ = std::make_unique<VaultDb>();
    ASSERT_TRUE(db_->Ready()) << db_->pg.why();
    // The hub's coupons come from the emulator, so its authority has to be trusted before any is
    // sent.
    ASSERT_TRUE(db_->TrustTheEmulator());
    ActivateAndAssociate();
  }
  // Sells over the hub's HTTP interface and returns the bare key, without "CFe", as the vault's
  // key column holds it.
  std::string Sell() {
    const HttpReply r = Json("EnviarDadosVenda", {{"numero_caixa", 3}, {"dados_venda", Sample("sale-buyer-cpf.xml")}});
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json()["chave"].get<std::string>().substr(3);
  }
  std::size_t Queued() {
    std::error_code ec;
    std::size_t n = 0;
    // With the error code a queue folder that does not exist yet counts as empty instead of
    // throwing. Files with another extension are not coupons waiting and are left out.
    for (const auto& e : fs::directory_iterator(dir_ + "/hub/vault-queue", ec)) n += e.path().extension() == ".sat";
    return n;
  }
  // Left as text on purpose: while the server is down this is an "error: ..." that equals no
  // count, so WaitUntil can go on polling.
  std::string Kept() { return db_->Value("SELECT count(*) FROM tavsat_vault.coupons"); }
  std::unique_ptr<VaultDb> db_;
};

TEST_F(HubVaultTest, CouponsWaitWhileTheDatabaseIsDownAndGoWhenItIsBack) {
  // Stopped before the hub starts, so the three sales below must succeed with no database to send
  // to.
  ASSERT_TRUE(db_->pg.Stop());
  StartHub({"--vault", db_->pg.conninfo() + " password=s3cret-pass"});
  std::vector<std::string> keys;
  for (int i = 0; i < 3; ++i) keys.push_back(Sell());
  EXPECT_EQ(Queued(), 3u);
  // What waits is the archive's own file under a second name, not a second copy.
  for (const auto& e : fs::directory_iterator(dir_ + "/hub/vault-queue")) {
    const std::string archived = dir_ + "/hub/cupons/" + e.path().filename().string();
    // Equivalent means the same file on disk, which a copy with the same bytes would not be.
    EXPECT_TRUE(fs::equivalent(e.path(), archived)) << archived;
    // Two names, one in the archive and one in the queue; removing the queue's name leaves the
    // archive's.
    EXPECT_EQ(fs::hard_link_count(e.path()), 2u);
  }
  const HttpReply page = Request("GET", "/", {});
  EXPECT_TRUE(Has(page.body, "3 waiting")) << page.body;
  // The page may write the quotes plainly or as HTML entities; either way the password has to be
  // masked.
  EXPECT_TRUE(Has(page.body, "password=&#39;***&#39;") || Has(page.body, "password='***'")) << page.body;
  EXPECT_FALSE(Has(page.body, "s3cret")) << page.body;
  ASSERT_TRUE(db_->pg.Start()) << db_->pg.why();
  // The sender tries again within its longest pause.
  EXPECT_TRUE(WaitUntil([&] { return Queued() == 0; }, 40000)) << Request("GET", "/", {}).body;
  EXPECT_EQ(Kept(), "3");
  keys.push_back(Sell());
  // With the server up a sale goes without the long pause, so ten seconds are enough here.
  EXPECT_TRUE(WaitUntil([&] { return Kept() == "4"; }, 10000));
  // The three coupons that waited must carry their session and source as the fourth does, so these
  // survive the time in the queue.
  for (const std::string& key : keys)
    EXPECT_EQ(db_->Value("SELECT session <> '' AND source LIKE 'venda-cprx-%' FROM tavsat_vault.coupons WHERE key = '" + key + "'"), "t");
}

TEST_F(HubVaultTest, AHubKilledMidQueueLosesNothingAndSendsNothingTwice) {
  ASSERT_TRUE(db_->pg.Stop());
  StartHub({"--vault", db_->pg.conninfo()});
  for (int i = 0; i < 4; ++i) Sell();
  ASSERT_EQ(Queued(), 4u);
  // SIGKILL cannot be caught, so the hub gets no chance to finish or tidy its queue.
  kill(hub_.pid, SIGKILL);
  tplat::Wait(&hub_);
  // Once waited for, the number may be given to another process, so it is cleared before anything
  // could signal it.
  hub_.pid = 0;
  // One coupon already in the vault, as when a kill comes between the
  // database's commit and the queue's file going.
  ASSERT_TRUE(db_->pg.Start()) << db_->pg.why();
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(dir_ + "/hub/vault-queue")) files.push_back(e.path().string());
  // A directory lists its files in no set order; sorting makes files[0] the same choice on each
  // run.
  std::sort(files.begin(), files.end());
  fs::create_directories("first");
  fs::copy_file(files[0], "first/" + fs::path(files[0]).filename().string());
  // The cli makes a proper export folder, manifest included, from the one copied file. The vault
  // then holds one coupon while all four still wait in the queue.
  ASSERT_EQ(RunCli({"archive", "export", "one", "--from", "first"}).first, 0);
  ASSERT_EQ(db_->Run({"ingest", "one"}).first, 0);
  ASSERT_EQ(Kept(), "1");
  StartHub({"--vault", db_->pg.conninfo()});
  EXPECT_TRUE(WaitUntil([&] { return Queued() == 0; }, 20000)) << Request("GET", "/", {}).body;
  // Four and not five: the coupon sent a second time was recognised, and its queue file was still
  // removed.
  EXPECT_EQ(Kept(), "4");
  EXPECT_EQ(db_->Value("SELECT count(DISTINCT key) FROM tavsat_vault.coupons"), "4");
  // Sent again by hand after the fact, it is already kept.
  const std::string again = dir_ + "/hub/vault-queue/" + fs::path(files[0]).filename().string();
  // Written from the archive's copy, since the queue's own file went when the coupon was sent.
  WriteFile(again, ReadFile(dir_ + "/hub/cupons/" + fs::path(files[0]).filename().string()));
  Sell();
  // Both must hold together: the file put back leaves the queue without adding a row, and the new
  // sale makes four into five.
  EXPECT_TRUE(WaitUntil([&] { return Queued() == 0 && Kept() == "5"; }, 10000)) << Kept();
}

}  // namespace
