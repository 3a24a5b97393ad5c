// tavsat-vault: the coupons of many shops kept in PostgreSQL.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "lib/core/check_digit.h"
#include "lib/core/options.h"
#include "lib/store/ingest.h"
#include "lib/store/kept_documents.h"
#include "lib/store/report.h"
#include "lib/store/schema.h"
#include "lib/store/trust_store.h"
#include "lib/store/vault_verify.h"
#include "vault/reprint.h"

namespace {

constexpr char kUsage[] =
    "usage: tavsat-vault [--db CONNINFO] COMMAND ...\n"
    "  init | ingest DIR... | find KEY | verify [--cnpj X] | trust add|remove FILE... | trust list\n"
    "  report --cnpj X --from DAY --to DAY [--coupons] [--format csv|json]\n"
    "  export --cnpj X --from DAY --to DAY DIR | reprint --cnpj X --from DAY --to DAY FILE.pdf";

// The exit statuses here are those of kRefused and kFailed below, and of the usage errors; they
// change together.
constexpr char kFooter[] =
    "The database: --db, a PostgreSQL connection string (\"host=... dbname=...\" or\n"
    "postgresql://...), else the environment variable TAVSAT_VAULT_DB; a password is\n"
    "better kept in ~/.pgpass or PGPASSWORD than on the command line.\n"
    "Exit status: 0 done, 1 something refused, missing or wrong (each named), 2 nothing\n"
    "could be done (the database, the schema, a folder), 64 usage error.";

constexpr int kRefused = 1;
constexpr int kFailed = 2;

// One set of fields serves all the commands, since a run takes just one of them: files, for
// example, is filled by trust add or by trust remove.
struct Options {
  std::string db, cnpj, from, to, format = "csv", key, dir, pdf;
  std::vector<std::string> dirs, files;
  bool coupons = false;
  unsigned threads = 0;
  unsigned writers = 8;
};

// Returns the status as well, so that a command can report and leave in one statement.
int Fail(const std::string& why) {
  std::fprintf(stderr, "tavsat-vault: %s\n", why.c_str());
  return kFailed;
}

// The database of the options, connected; with the schema when needed.
bool Connect(const Options& o, PgConnection* db, bool needSchema, std::string* error) {
  std::string conninfo = o.db;
  // --db goes before the environment, and a variable that is set but empty counts as none.
  if (conninfo.empty() && std::getenv("TAVSAT_VAULT_DB") != nullptr) conninfo = std::getenv("TAVSAT_VAULT_DB");
  if (conninfo.empty()) {
    *error = "no database: give --db CONNINFO or set TAVSAT_VAULT_DB";
    return false;
  }
  if (!db->Open(conninfo, error)) return false;
  // init connects without this check, because it is the command that creates or upgrades the
  // schema.
  if (!needSchema) return true;
  // A negative version means that no schema could be read. With a schema at 3 and a program that
  // knows 5, the message says "at 3 of 5" and asks for init; the other way round it asks for a
  // newer program, as this one does not know the later tables.
  const int version = SchemaVersion(*db);
  if (version < 0) *error = "this database holds no vault (run tavsat-vault init): " + db->error();
  else if (version < NewestMigration())
    *error = "the vault's schema is at " + std::to_string(version) + " of " + std::to_string(NewestMigration()) +
             ": run tavsat-vault init to upgrade it";
  else if (version > NewestMigration())
    *error = "the vault's schema (" + std::to_string(version) + ") is newer than this program's (" +
             std::to_string(NewestMigration()) + "): use a newer tavsat-vault";
  // The result rests on the text alone, so error must be empty when Connect is called; main passes
  // a fresh string.
  return error->empty();
}

int Init(PgConnection& db) {
  int applied = 0;
  std::string error;
  if (!MigrateSchema(db, &applied, &error)) return Fail(error);
  // Both texts take the same single number. applied tells whether this run changed anything.
  std::printf(applied == 0 ? "the vault's schema is up to date (%d)\n" : "the vault's schema is at %d\n",
              NewestMigration());
  return 0;
}

// The anchors as they stand, or why nothing can be verified.
bool Trusted(PgConnection& db, TrustAnchors* trust, std::string* error) {
  if (!LoadTrust(db, trust, error)) return false;
  // No anchors at all is an error of its own and ends the command with 2. Otherwise each coupon
  // would have to be reported for the same cause.
  if (trust->size() == 0) *error = NoTrustProblem();
  return error->empty();
}

int Ingest(PgConnection& db, const Options& o) {
  TrustAnchors trust;
  std::string error;
  if (!Trusted(db, &trust, &error)) return Fail(error);
  const KeepOutcome out = IngestFolders(db, o.dirs, trust, o.threads, o.writers);
  // Refusals go to standard error, while the notes and the summary go to standard output.
  for (const std::string& r : out.refused) std::fprintf(stderr, "refused: %s\n", r.c_str());
  for (const std::string& n : out.notes) std::printf("%s\n", n.c_str());
  std::printf("%s\n", IngestSummary(out).c_str());
  // Returned without Fail, since the summary already ends with "; stopped: " and the reason. A
  // failure outranks refusals: with both, the status is 2.
  if (!out.failure.empty()) return kFailed;
  return out.refused.empty() ? 0 : kRefused;
}

int Find(PgConnection& db, const Options& o) {
  std::string xml, error;
  // False has two meanings, told apart by error: with a text the search itself failed and the
  // status is 2, without one the key is not in the vault and the status is 1.
  if (FindCoupon(db, o.key, &xml, &error)) {
    // Written by length and with nothing added, not even a line end, as the coupon's signature and
    // hash depend on its exact bytes.
    std::fwrite(xml.data(), 1, xml.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : Fail("cannot write the coupon");
  }
  if (!error.empty()) return Fail(error);
  std::fprintf(stderr, "tavsat-vault: %s is not in the vault\n", o.key.c_str());
  return kRefused;
}

int Verify(PgConnection& db, const Options& o) {
  TrustAnchors trust;
  std::string error;
  if (!Trusted(db, &trust, &error)) return Fail(error);
  const VerifyReport r = VerifyKept(db, o.cnpj, trust, o.threads);
  // The problems found so far are printed before a failure is looked at, so an interrupted check
  // still shows them.
  for (const std::string& p : r.problems) std::printf("%s\n", p.c_str());
  if (!r.failure.empty()) return Fail(r.failure);
  std::printf("%zu coupon%s verified, %zu with a problem\n", r.checked, r.checked == 1 ? "" : "s", r.problems.size());
  return r.problems.empty() ? 0 : kRefused;
}

int Trust(PgConnection& db, const Options& o, bool add) {
  const TrustChange c = add ? AddAnchors(db, o.files) : RemoveAnchors(db, o.files);
  // What was done and what was refused are printed even when a failure follows.
  for (const std::string& line : c.said) std::printf("%s\n", line.c_str());
  for (const std::string& r : c.refused) std::fprintf(stderr, "refused: %s\n", r.c_str());
  if (!c.failure.empty()) return Fail(c.failure);
  return c.refused.empty() ? 0 : kRefused;
}

int TrustList(PgConnection& db) {
  std::vector<std::string> lines;
  std::string error;
  if (!ListAnchors(db, &lines, &error)) return Fail(error);
  for (const std::string& line : lines) std::printf("%s\n", line.c_str());
  // An empty list is a valid answer and still ends with 0, unlike in ingest and verify, which need
  // an anchor.
  if (lines.empty()) std::printf("no certification authority is trusted\n");
  return 0;
}

// The values fill ReportAsk by position, and the first three are all strings: a change in their
// order would still compile and select the wrong coupons.
ReportAsk Selection(const Options& o) { return {o.cnpj, o.from, o.to, o.coupons, o.format == "json"}; }

int Report(PgConnection& db, const Options& o) {
  std::string text, error;
  if (!WriteReport(db, Selection(o), &text, &error)) return Fail(error);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

int Export(PgConnection& db, const Options& o) {
  const VaultExportReport r = ExportKept(db, Selection(o), o.dir);
  if (!r.failure.empty()) return Fail(r.failure);
  std::printf("%zu coupon file%s written to %s with its manifest\n", r.written, r.written == 1 ? "" : "s", o.dir.c_str());
  return 0;
}

int Reprint(PgConnection& db, const Options& o) {
  // This call has three arguments and goes to the Reprint of vault/reprint.h, not back to this
  // function, which takes two.
  const ReprintReport r = Reprint(db, Selection(o), o.pdf);
  for (const std::string& l : r.left) std::fprintf(stderr, "left out: %s\n", l.c_str());
  if (!r.failure.empty()) return Fail(r.failure);
  std::printf("%zu receipt%s in %s\n", r.pages, r.pages == 1 ? "" : "s", o.pdf.c_str());
  // A receipt left out gives 1 although the PDF was written with the others.
  return r.left.empty() ? 0 : kRefused;
}

// What refuses a value: empty when it is one, else why, naming it.
std::string DayCheck(const std::string& name, const std::string& v) {
  return CalendarDay(v) ? "" : name + " takes a day AAAA-MM-DD, not " + v;
}
std::string CnpjCheck(const std::string& v) {
  // The length is checked first, because the digits at 12 and 13 are read below by index.
  if (v.size() != 14 || v.find_first_not_of("0123456789") != std::string::npos)
    return "--cnpj takes a CNPJ of 14 digits, not " + v;
  // Its two check digits, each modulo 11 over the digits before it.
  const bool checked = Mod11Digit(v.substr(0, 12), 9) == v[12] - '0' && Mod11Digit(v.substr(0, 13), 9) == v[13] - '0';
  // For 11222333000181 the weighted sums are 102 over the first 12 digits and 120 over the first
  // 13. They leave 3 and 10 modulo 11, and 11 less each gives 8 and 1, the last two digits.
  return checked ? "" : "--cnpj " + v + " is no CNPJ: its check digits are wrong";
}
// A key as a sale's reply gives it ("CFe" and its 44 digits) or bare.
std::string KeyCheck(std::string v, std::string* key) {
  if (v.rfind("CFe", 0) == 0) v.erase(0, 3);
  *key = v;
  // This must come before stoi, which throws on text that is no number, and before substr, which
  // throws when the key is shorter than 4.
  if (v.size() != 44 || v.find_first_not_of("0123456789") != std::string::npos)
    return "KEY: an access key is 44 digits, with or without CFe before them, not " + v;
  // The key starts with two digits of the state and then AAMM: in 352407... the year is 24 and the
  // month, at index 4, is 07.
  const int month = std::stoi(v.substr(4, 2));
  return month >= 1 && month <= 12 ? "" : "KEY: " + v + " is no access key: its AAMM digits hold no month";
}

// --cnpj, --from and --to of a selection by shop and period.
void AddSelection(CLI::App* sub, Options* o, bool required) {
  CLI::Option* cnpj = AddCheckedOption(*sub, "--cnpj", "the shop's CNPJ", "X", [o](const std::string& v) {
    // Stored before it is checked; a refused value does no harm, since the parse then ends the
    // program. o is kept as a pointer, so the Options must live until the parse is done.
    o->cnpj = v;
    return CnpjCheck(v);
  });
  // verify stops here: its --cnpj may be left out and it takes no period.
  if (!required) return;
  cnpj->required();
  for (const auto& day : {std::pair{"--from", &o->from}, std::pair{"--to", &o->to}})
    AddCheckedOption(*sub, day.first, "the period's first or last day", "DAY", [day](const std::string& v) {
      *day.second = v;
      // day is captured by value because this runs during the parse, long after the loop has
      // ended. The copy still points to the from or to of the same Options.
      return DayCheck(day.first, v);
    })->required();
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app;
  StandardOptions(app, kUsage, kFooter);
  Options o;
  app.add_option("--db", o.db, "PostgreSQL connection string (else TAVSAT_VAULT_DB)")->type_name("CONNINFO");
  app.add_option("--threads", o.threads, "threads for the checks (default: one a core)")->type_name("N");
  // The default stands both here in the help text and in Options, so the two change together.
  app.add_option("--writers", o.writers, "ingest: connections that write at once (default 8)")
      ->type_name("N")->check(CLI::Range(1, 64));
  // Exactly one command must be given. The dispatch at the end of main relies on it.
  app.require_subcommand(1);
  CLI::App* init = Subcommand(app, "init", "usage: tavsat-vault init\n  Creates or upgrades the vault's schema.");
  CLI::App* ingest = Subcommand(app, "ingest",
                                "usage: tavsat-vault ingest DIR...\n  Export folders of tavsat-cli archive export, "
                                "checked and kept; a folder twice adds nothing.");
  ingest->add_option("DIR", o.dirs, "an export folder")->required();
  CLI::App* find = Subcommand(app, "find", "usage: tavsat-vault find KEY\n  Writes the coupon's XML as kept.");
  AddCheckedOption(*find, "KEY", "the access key (44 digits, or CFe and its 44 digits)", "KEY",
                   [&o](const std::string& v) { return KeyCheck(v, &o.key); })->required();
  CLI::App* verify = Subcommand(app, "verify", "usage: tavsat-vault verify [--cnpj X]\n  Checks the kept hashes and signatures again.");
  AddSelection(verify, &o, false);
  CLI::App* trust = Subcommand(app, "trust",
                               "usage: tavsat-vault trust add FILE... | trust remove FILE... | trust list\n"
                               "  The certification authorities a coupon's signer must chain to (PEM or DER).");
  trust->require_subcommand(1);
  CLI::App* trustAdd = Subcommand(*trust, "add", "usage: tavsat-vault trust add FILE...\n  Trusts each authority's certificate.");
  trustAdd->add_option("FILE", o.files, "a certificate file")->required();
  CLI::App* trustRemove =
      Subcommand(*trust, "remove", "usage: tavsat-vault trust remove FILE...\n  Trusts those certificates no more.");
  trustRemove->add_option("FILE", o.files, "a certificate file")->required();
  CLI::App* trustList = Subcommand(*trust, "list", "usage: tavsat-vault trust list\n  The trusted authorities.");
  CLI::App* report = Subcommand(app, "report",
                                "usage: tavsat-vault report --cnpj X --from DAY --to DAY [--coupons] [--format csv|json]\n"
                                "  Per day and device: sales, cancellations, first and last number, totals, gaps;\n"
                                "  --coupons: per coupon.");
  AddSelection(report, &o, true);
  report->add_flag("--coupons", o.coupons, "one line per coupon");
  // With other values refused here, Selection needs to ask only for json and may take the rest as
  // csv.
  report->add_option("--format", o.format, "csv or json")->check(CLI::IsMember({"csv", "json"}));
  CLI::App* exporting = Subcommand(app, "export",
                                   "usage: tavsat-vault export --cnpj X --from DAY --to DAY DIR\n"
                                   "  The period's coupons and a manifest, as tavsat-cli archive export writes them.");
  AddSelection(exporting, &o, true);
  exporting->add_option("DIR", o.dir, "a new or empty folder")->required();
  CLI::App* reprint = Subcommand(app, "reprint",
                                 "usage: tavsat-vault reprint --cnpj X --from DAY --to DAY FILE.pdf\n"
                                 "  The period's receipts, a page each, in one PDF.");
  AddSelection(reprint, &o, true);
  reprint->add_option("FILE", o.pdf, "the PDF to write")->required();
  // A status of 0 or more ends the program, as after --help or a usage error. The parse has copied
  // the connection string into o.db, so the argument can be hidden afterwards.
  if (const int status = ParseOptions(app, argc, argv); status >= 0) return status;
  // The connection string may hold a password: out of the process's command line.
  HideOptionValue(argc, argv, "--db");
  // Comparing the strings is enough, since a day written AAAA-MM-DD sorts as text in the order of
  // time: 2024-09-30 comes before 2024-10-01. Equal days are a period of one day, and a command
  // without a period has both empty and passes.
  if (o.from > o.to) return UsageError(app, "--from " + o.from + " comes after --to " + o.to);

  PgConnection db;
  std::string error;
  if (!Connect(o, &db, !init->parsed(), &error)) return Fail(error);
  if (init->parsed()) return Init(db);
  if (ingest->parsed()) return Ingest(db, o);
  if (find->parsed()) return Find(db, o);
  if (verify->parsed()) return Verify(db, o);
  // trust needs a command of its own below it, so the test is on add, remove and list and not on
  // trust.
  if (trustAdd->parsed()) return Trust(db, o, true);
  if (trustRemove->parsed()) return Trust(db, o, false);
  if (trustList->parsed()) return TrustList(db);
  if (report->parsed()) return Report(db, o);
  if (reprint->parsed()) return Reprint(db, o);
  // Only export is left at this point. A new command needs its own test above, or it would run as
  // an export.
  return Export(db, o);
}
