// tavsat-cli retire: the steps before a device is deactivated, each printed
// with its result, stopping at the first that fails. Rerun, it continues:
// every step reads the device again and the files already kept stay.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "lib/kept/archive_folder.h"
#include "lib/kept/archived_reply.h"
#include "lib/kept/coupon_export.h"
#include "lib/kept/manifest.h"
#include "lib/core/sha256.h"
#include "lib/core/whole_file.h"
#include "cli/cli.h"
#include "lib/core/base64.h"
#include "lib/core/sat_reply.h"
#include "lib/core/operational_status.h"
#include "lib/core/sat_library.h"

namespace {

// Takes a device through its retirement: status, log, coupons, summary and, on request, the block.
// RunRetire checks the options and the output folder, then Retire::Run calls the steps in order,
// and a nonzero status from one ends the run. Status must come first, because it reads the serial
// number that names the later files and confirms the block. Lines pass through Say, which prints
// and keeps them, and WriteSummary builds its file from those kept.
constexpr char kLastSession[] = "ConsultarUltimaSessaoFiscal";

// The result, with its terminator, must fit the 32 bytes, since strftime leaves the buffer
// unspecified when it does not. The longest format used here, date and time, needs 20.
std::string TillTime(const char* format) {
  const std::time_t now = std::time(nullptr);
  char buf[32];
  std::strftime(buf, sizeof buf, format, std::localtime(&now));
  return buf;
}

// What to do when the device refused the activation code (xx001).
std::string CodeAdvice(const SatReply& reply) {
  // The size is tested first because substr(2) throws on a text shorter than 2, such as an empty
  // code. "06001" leaves "001" and gets the advice; "15000" leaves "000" and gets none.
  if (reply.code.size() != 5 || reply.code.substr(2) != "001") return {};
  return ": the activation code is wrong. Give the device's own with --code CODE or TAVSAT_CODE: the one its "
         "AtivarSAT set, or its last TrocarCodigoDeAtivacao";
}

// One object serves one run: the kept lines and the archive count grow and are not reset.
class Retire {
 public:
  explicit Retire(RetireOptions o) : o_(std::move(o)) {}

  int Run() {
    if (int rc = Status(); rc != 0) return rc;
    if (int rc = Logs(); rc != 0) return rc;
    if (int rc = Coupons(); rc != 0) return rc;
    if (int rc = Summary(); rc != 0) return rc;
    // The summary is on disk before the block is tried, so a run cut short during the block still
    // leaves one.
    return o_.block ? Block() : 0;
  }

 private:
  void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    // Flushed so that a step's heading shows before the device call that follows it, even when the
    // output is a pipe.
    std::fflush(stdout);
    said_.push_back(line);
  }
  std::string Path(const std::string& name) const { return (std::filesystem::path(o_.out) / name).string(); }
  // Says the reason and hands back the status, so a step can fail in one return statement. The
  // line is kept as well, which is how a failed block gets into the summary.
  int Failed(const std::string& why, int rc = kExitSatError) {
    Say("   FAILED: " + why);
    return rc;
  }

  // The reply of one of the device's functions that take the session and the
  // activation code; false, said, when the library lacks it.
  bool Ask(const char* function, SatReply* reply) {
    // A fresh session number is drawn for each call. The name must be one that SatFunctionByName
    // knows, because the failure path below uses its result without a test.
    if (std::optional<std::string> r = CallSat(function, {{DrawSession()}, {o_.code}})) {
      *reply = ReadSatReply(*r);
      return true;
    }
    // The status is dropped here; each caller returns kExitSatError itself when Ask gives false.
    Failed(MissingText(*SatFunctionByName(function)));
    return false;
  }

  int Status() {
    Say("1. Device status (ConsultarStatusOperacional)");
    SatReply reply;
    if (!Ask("ConsultarStatusOperacional", &reply)) return kExitSatError;
    OperationalStatus st;
    std::string why;
    if (!ReadOperationalStatus(reply, &st, &why)) return Failed(why + CodeAdvice(reply));
    // A device that reports no serial number is called "SAT", so that file names such as SAT-cfe
    // still have a first part.
    serial_ = st.at("NSERIE").empty() ? "SAT" : st.at("NSERIE");
    const std::string state = st.at("ESTADO_OPERACAO");
    Say("   serial number " + serial_ + ", firmware " + st.at("VER_SB") + ", layout " + st.at("VER_LAYOUT"));
    Say("   state ESTADO_OPERACAO " + state + (state == "0" ? " (unblocked)" : " (blocked)"));
    Say("   last contact with the tax office: " + ReadableStamp(st.at("DH_ULTIMA")));
    // Zero means none and a positive value is the count. A negative one means that coupons wait
    // but their number is unknown: it is said as "some" and stops the run just the same.
    const long waiting = WaitingCoupons(st);
    if (waiting == 0) {
      Say("   coupons waiting to be sent: none (LISTA_INICIAL and LISTA_FINAL empty)");
      return 0;
    }
    Say("   coupons waiting to be sent: " + (waiting > 0 ? std::to_string(waiting) : std::string("some")) +
        " (LISTA_INICIAL " + st.at("LISTA_INICIAL") + ", LISTA_FINAL " + st.at("LISTA_FINAL") + ")");
    // Stops with 1, not 2: the device answered properly, but going on could retire it with coupons
    // unsent. Nothing has been written at this point.
    return Failed("the device still holds coupons that the tax office has not received: connect it to the network "
                  "and wait until they are sent (or send them now with TesteFimAFim), then run retire again",
                  kExitStopped);
  }

  int Logs() {
    Say("2. Device log (ExtrairLogs)");
    SatReply reply;
    if (!Ask("ExtrairLogs", &reply)) return kExitSatError;
    if (reply.code != "15000") return Failed(reply.answer() + CodeAdvice(reply));
    std::string log;
    // has is asked first, so a reply without the field and one with undecodable content end in the
    // same message.
    if (!reply.has("arquivoLog") || !DecodeDeviceBase64(reply.field("arquivoLog"), &log))
      return Failed("the reply's log is no Base64");
    // The date is part of the name, so a rerun on the same day uses the same file and one on a
    // later day makes another.
    const std::string name = serial_ + "-logs-" + TillTime("%Y%m%d") + ".txt";
    std::string error;
    if (!WriteThroughTemporary(Path(name), log, &error)) return Failed(error);
    // Said, and so kept in the summary, where the hash lets the log file be compared later.
    Say("   " + name + ", " + std::to_string(log.size()) + " bytes, SHA-256 " + Sha256Hex(log));
    return 0;
  }

  // Gathers the sources first, the library's archive, then that of --from, then the device's last
  // session, and exports them in one call, so that one manifest covers them all.
  int Coupons() {
    Say("3. Coupons (the archives there are and " + std::string(kLastSession) + ")");
    std::vector<ExportSource> sources;
    if (int rc = LibraryArchive(&sources); rc != 0) return rc;
    if (int rc = GivenArchive(&sources); rc != 0) return rc;
    SatReply last;
    if (!Ask(kLastSession, &last)) return kExitSatError;
    const ArchivedReply lastReply = KeptReplyOf(last);
    // The function's name is the source's label. LastSessionFate compares a manifest row with it
    // to tell a coupon kept from the device from one that an archive had, so both must use the
    // same constant.
    if (lastReply.kind == ArchivedKind::kCoupon) sources.push_back({kLastSession, "", last.text});
    else if (last.libraryFailure || last.code != "19003")
      return Failed(kLastSession + std::string(": ") + last.answer() + CodeAdvice(last));
    const std::string folder = serial_ + "-cfe";
    const ExportReport r = ExportCoupons(sources, Path(folder));
    for (const std::string& d : r.damaged) Say("   damaged: " + d);
    Say("   " + folder + ": " + ExportSummary(r));
    // Tested after the damaged files are listed, so that those lines appear even when the export
    // fails.
    if (!r.failure.empty()) return Failed(r.failure);
    // Only after the export, because the answer is read from the manifest in its folder.
    if (lastReply.kind == ArchivedKind::kCoupon) Say("   the last fiscal session, " + LastSessionFate(folder, lastReply));
    // The count stays 0 when the library's archive is off or belongs to another maker and no
    // --from was given. That is no failure, but the warning goes into the summary.
    if (archives_ == 0)
      Say("   may be missing: every coupon before the last fiscal session; no archive was read (give the hub's "
          "with --from), and no copy of a lost coupon can be fetched from anywhere");
    // The export has already been made, so the sound coupons are in the folder. The run still
    // stops with 1, before the summary and the block, until the damaged files are dealt with.
    if (!r.damaged.empty())
      return Failed("damaged archive files: look at them, and move them out of their archive folder once nothing "
                    "can be recovered from them; then run retire again",
                    kExitStopped);
    return 0;
  }

  // This project's library keeps its archive where SAT.ini says; another
  // maker's keeps none that this tool reads.
  int LibraryArchive(std::vector<ExportSource>* sources) {
    // Depends on the library having been chosen, which main does before it calls RunRetire.
    if (!OwnSatLibraryInUse()) {
      Say("   the library's archive: none (" + SatLibraryInUse().path + " is another maker's library)");
      return 0;
    }
    // A SAT.ini that cannot be read is no error here: with no Enable setting in the text, the
    // archive counts as off and the step goes on.
    std::string ini;
    (void)ReadWhole("SAT.ini", &ini);
    const ArchiveSetting archive = ArchiveSettingOf(ini);
    if (!archive.on) {
      Say("   the library's archive: off in SAT.ini ([TOLVAN_CFE] Enable)");
      return 0;
    }
    std::string error;
    if (!ArchiveSources(archive.folder, sources, &error)) return Failed(error + " (SAT.ini's [TOLVAN_CFE] names it)");
    Say("   the library's archive: " + archive.folder);
    ++archives_;
    return 0;
  }

  // Adds to the same list as the library's archive. No --from is fine, but a folder that was named
  // and cannot be used ends the run.
  int GivenArchive(std::vector<ExportSource>* sources) {
    if (o_.from.empty()) return 0;
    std::string error;
    if (!ArchiveSources(o_.from, sources, &error)) return Failed(error + " (--from names it)");
    Say("   the archive of --from: " + o_.from);
    ++archives_;
    return 0;
  }

  // Whether the archive had the last fiscal session or the device gave it.
  std::string LastSessionFate(const std::string& folder, const ArchivedReply& last) {
    const std::string file = CouponFileName(last.coupon());
    std::string text;
    std::vector<ManifestRow> rows;
    std::string why;
    // Reads the manifest back from disk instead of trusting the export's report. When it cannot be
    // read or parsed, the search is skipped and the last line answers.
    if (ReadWhole((std::filesystem::path(Path(folder)) / kManifestCsv).string(), &text) && ReadManifestCsv(text, &rows, &why))
      for (const ManifestRow& row : rows)
        if (row.file == file)
          return file + (row.source == kLastSession ? ", was not in the archive: kept from the device's reply"
                                                    : ", is in the archive (" + row.source + ")");
    return file + ", is not in the manifest";
  }

  // The file's name is said after the file is written, so the first summary lacks that line; the
  // second one, written by Block, has it.
  int Summary() {
    Say("4. Summary");
    if (int rc = WriteSummary(); rc != 0) return rc;
    Say("   " + serial_ + "-retire.txt");
    return 0;
  }

  // The summary holds every line said so far, then what is left to do.
  int WriteSummary() {
    // No date in the name: the summary written after the block goes to the same path as the one
    // before it.
    const std::string name = serial_ + "-retire.txt";
    std::string text = "Retiring SAT " + serial_ + ", " + TillTime("%Y-%m-%d %H:%M:%S") + " (the till's clock)\n\n";
    for (const std::string& line : said_) text += line + "\n";
    text += "\nLeft to do on the tax office's portal, which this tool cannot do:\n"
            "  - check there that the tax office received every coupon of SAT " + serial_ + ";\n"
            "  - ask there for the device's deactivation (desativação do equipamento SAT), with the shop's\n"
            "    e-CNPJ certificate, and follow its steps for returning or discarding the device;\n"
            "  - keep the folder " + serial_ + "-cfe (the coupons' XML and their manifest) and the device's log\n"
            "    for five years; tavsat-cli archive check " + serial_ + "-cfe tells that the coupons are whole.\n";
    std::string error;
    return WriteThroughTemporary(Path(name), text, &error) ? 0 : Failed(error);
  }

  // The block's outcome goes into the summary too, whatever it is.
  int Block() {
    const int rc = BlockIfConfirmed();
    // Written whatever the block's result, so a refusal or a missing confirmation is on record
    // too.
    const int written = WriteSummary();
    // The block's own status wins. With rc 1 and written 0 the result is 1; with rc 0 and written
    // 2 it is 2, although the device is then blocked.
    return rc != 0 ? rc : written;
  }

  int BlockIfConfirmed() {
    Say("5. Blocking the device (BloquearSAT)");
    std::string answer;
    // With --yes the question is skipped and the device is asked at once.
    if (!o_.yes) {
      if (!AskOnTerminal("   Block SAT " + serial_ + "? It issues no coupon until it is unblocked. Type its serial "
                         "number to confirm: ", &answer))
        return Failed("not blocked: confirm on a terminal, or pass --yes", kExitStopped);
      // The answer must equal the serial number exactly, which guards against blocking the wrong
      // device by habit. Where the device gave no number, the word to type is SAT.
      if (answer != serial_) return Failed("not blocked: the answer was not the serial number", kExitStopped);
    }
    SatReply reply;
    if (!Ask("BloquearSAT", &reply)) return kExitSatError;
    // Only 16000 counts as blocked; another code is reported with the device's answer and gives 2.
    if (reply.code != "16000") return Failed(reply.answer() + CodeAdvice(reply));
    Say("   blocked: it issues no coupon until DesbloquearSAT");
    return 0;
  }

  RetireOptions o_;
  int archives_ = 0;  // the archives read for the coupons
  // Empty until Status has read the device; the steps after it build their file names from it.
  std::string serial_;
  // Each line said so far, in order, failures included: the body of the summary.
  std::vector<std::string> said_;
};

}  // namespace

// CLI11 keeps references to the fields of o and fills them during the parse, so o must live until
// the parse is over.
void AddRetireOptions(CLI::App& retire, RetireOptions* o) {
  retire.add_option("--code", o->code, "the activation code (or TAVSAT_CODE in the environment)")
      ->envname("TAVSAT_CODE")
      ->type_name("CODE");
  retire.add_option("--from", o->from, "an archive folder to read too, such as a hub's (STATE/cupons)")
      ->type_name("FOLDER");
  retire.add_option("--out", o->out, "the folder of what it keeps (made when missing; default: this folder)")
      ->type_name("DIR");
  // Kept in a variable because --yes needs it: --yes without --block is refused by the parser,
  // since there is nothing to confirm.
  CLI::Option* block = retire.add_flag("--block", o->block, "then block the device, after a confirmation on the terminal");
  retire.add_flag("--yes", o->yes, "confirm the block without asking (for scripts)")->needs(block);
}

int RunRetire(RetireOptions o, const CLI::App& retire) {
  // Checked here and not marked as required in the parser, so that one message can name both ways
  // to give the code.
  if (o.code.empty()) return UsageError(retire, "retire needs the activation code: --code CODE, or TAVSAT_CODE in the environment");
  // Made where it is missing, as archive export makes its folder.
  std::error_code ec;
  // A failure to create the folder is not looked at here; the test on the next line catches it. It
  // also catches a path that exists but is a plain file, for which nothing is created.
  if (!std::filesystem::exists(o.out, ec)) std::filesystem::create_directories(o.out, ec);
  if (!std::filesystem::is_directory(o.out, ec)) return UsageError(retire, "--out " + o.out + " is not a folder");
  return Retire(std::move(o)).Run();
}
