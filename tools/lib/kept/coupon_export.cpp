/*
 * Writes archived coupons into a folder as XML files with a two-part manifest, and checks such a
 * folder afterwards. An export prepares the folder, loads the rows of an earlier manifest, takes
 * the sources one by one and writes the manifest last, so a run that stops midway leaves coupon
 * files that the next run finds in place. The Run struct carries the report and the rows through
 * these steps. The check goes the other way: it starts from the manifest, holds each row against
 * its file, then looks for files that have no row.
 */
#include "lib/kept/coupon_export.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <system_error>

#include "lib/kept/archived_reply.h"
#include "lib/kept/manifest.h"
#include "lib/core/sha256.h"
#include "lib/core/whole_file.h"

namespace fs = std::filesystem;

namespace {

// A sale's reply carries at most 1500 KB of CF-e, in Base64: a file much
// larger than that is no reply, and is not read into memory.
constexpr std::uintmax_t kLargestReply = 8u << 20;

// A coupon's file: CFe or ADC, 44 digits, .xml.
bool CouponFile(const std::string& name) {
  // 3 letters, 44 digits and 4 characters of extension make 51, so ".xml" starts at 47.
  if (name.size() != 51 || name.compare(47, 4, ".xml") != 0) return false;
  if (name.compare(0, 3, "CFe") != 0 && name.compare(0, 3, "ADC") != 0) return false;
  return std::all_of(name.begin() + 3, name.begin() + 47, [](char c) { return c >= '0' && c <= '9'; });
}

// The names a folder may hold and still be taken for an export; PrepareFolder refuses a folder
// with any other.
bool ExportFile(const std::string& name) {
  return CouponFile(name) || name == kManifestCsv || name == kManifestSha256 || IsTemporaryName(name);
}

// The folder ready for an export: created, or an earlier export's, with
// what an interrupted run left behind removed. Empty, or why not.
std::string PrepareFolder(const std::string& dir) {
  std::error_code ec;
  if (!fs::exists(dir, ec)) {
    if (!fs::create_directories(dir, ec)) return "cannot create " + dir + ": " + ec.message();
    return {};
  }
  if (!fs::is_directory(dir, ec)) return dir + " is not a folder";
  // The names are gathered rather than stopping at the first, so that the message can count them.
  std::vector<std::string> foreign;
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
    const std::string name = e.path().filename().string();
    // A subfolder or other special entry is foreign even when it bears a coupon's name.
    if (!ExportFile(name) || !e.is_regular_file()) foreign.push_back(name);
    else if (IsTemporaryName(name)) fs::remove(e.path(), ec);
  }
  if (ec) return "cannot list " + dir + ": " + ec.message();
  if (foreign.empty()) return {};
  // Directory order is unspecified; sorting makes the message name the same file each time. With
  // a.txt, b.txt and c.txt it says "a.txt and 2 more".
  std::sort(foreign.begin(), foreign.end());
  return dir + " holds files that are no export's (" + foreign.front() +
         (foreign.size() > 1 ? " and " + std::to_string(foreign.size() - 1) + " more" : "") +
         "): export into an empty folder or an earlier export";
}

// The state of one export. EarlierRows fills rows first, Take then adds to them and to the report,
// and ExportCoupons writes the manifest from what rows holds at the end.
struct Run {
  std::string dir;
  ExportReport report;
  // The key gives a coupon one row however many runs or sources bring it.
  std::map<std::string, ManifestRow> rows;  // by file name
  // Tells a duplicate within this run from a file that an earlier run left; rows cannot, as it
  // holds both.
  std::map<std::string, std::string> fromThisRun;  // file name: the source that gave it

  std::string PathOf(const std::string& name) const { return (fs::path(dir) / name).string(); }

  // Takes one source's coupon; false when the export must stop.
  bool Take(const ExportSource& source) {
    // Stays as it is for a reply in hand; for a source with a path, ReadWhole fills it below.
    std::string text = source.text;
    std::error_code ec;
    if (!source.path.empty() && fs::file_size(source.path, ec) > kLargestReply) {
      report.damaged.push_back(source.name + ": larger than any reply of a device");
      return true;
    }
    if (!source.path.empty() && !ReadWhole(source.path, &text)) {
      report.damaged.push_back(source.name + ": cannot be read");
      return true;
    }
    ArchivedReply reply = ReadArchivedReply(text);
    if (reply.kind == ArchivedKind::kNoCoupon) {
      ++report.noCoupon;
      return true;
    }
    if (reply.kind == ArchivedKind::kDamaged) {
      report.damaged.push_back(source.name + ": " + reply.why);
      return true;
    }
    const std::string name = CouponFileName(reply.coupon());
    // The hash is of the XML alone, so two replies that differ elsewhere but carry the same
    // document compare equal.
    const std::string sha = Sha256Hex(reply.xml());
    // The first source to bring a coupon keeps it. A later one with the same hash is passed over
    // without being counted, and one with another hash is reported as damaged. The row looked up
    // here exists, because a name enters fromThisRun only when its row is in place.
    if (const auto seen = fromThisRun.find(name); seen != fromThisRun.end()) {
      if (rows[name].sha256 != sha)
        report.damaged.push_back(source.name + ": another document under the key of " + seen->second);
      return true;  // the same coupon archived twice
    }
    std::string there;
    const bool exists = ReadWhole(PathOf(name), &there);
    // A file already in the folder is never overwritten: different bytes are reported and the
    // export goes on to the next source.
    if (exists && there != reply.xml()) {
      report.damaged.push_back(source.name + ": " + name + " is already in " + dir + " with other content; left as it is");
      return true;
    }
    if (exists) {
      ++report.alreadyThere;
    } else {
      std::string error;
      // A failed write ends the whole export, unlike a damaged source, since false makes
      // ExportCoupons return before it touches the manifest.
      if (!WriteThroughTemporary(PathOf(name), reply.xml(), &error)) {
        report.failure = error;
        return false;
      }
      ++report.written;
    }
    // Recorded only now that the file is known to be in place, so a source turned away above does
    // not block a later good one for the same coupon.
    fromThisRun[name] = source.name;
    const Coupon& c = reply.coupon();
    // The values follow the order of ManifestRow's fields, all of them strings, so the compiler
    // would not notice two that were swapped.
    ManifestRow row{name,    c.key,       c.cancellation ? "cancellation" : "sale", IssuedAt(c), c.vCFe, c.buyer(),
                    reply.reply.session, source.name, sha};
    // A row of an earlier run for the same document keeps its source.
    if (const auto old = rows.find(name); old == rows.end() || old->second.sha256 != sha) rows[name] = row;
    return true;
  }
};

// The rows of an earlier run whose files are still there.
bool EarlierRows(Run* run) {
  std::string text;
  // A new folder, or one whose first run stopped before the manifest, has no earlier rows; the
  // coupons in it get theirs when Take meets them again.
  if (!ReadWhole(run->PathOf(kManifestCsv), &text)) return true;
  std::vector<ManifestRow> rows;
  std::string why;
  if (!ReadManifestCsv(text, &rows, &why)) {
    // Stopping here, before any coupon is taken, keeps the unreadable manifest from being replaced
    // and its rows lost.
    run->report.failure = run->PathOf(kManifestCsv) + " is not a manifest (" + why + "); move it away and export again";
    return false;
  }
  std::error_code ec;
  // Rows are dropped when their file is gone or their name is not a coupon's. The name is tested
  // first, so a row cannot lead to a path outside the folder.
  for (ManifestRow& r : rows)
    if (CouponFile(r.file) && fs::is_regular_file(run->PathOf(r.file), ec)) run->rows[r.file] = std::move(r);
  return true;
}

// Sets *written but never clears it, so the calls for the two manifest files can share one flag:
// it ends true if either had to be written.
bool WriteIfChanged(const std::string& path, const std::string& text, bool* written, std::string* error) {
  std::string there;
  // An identical file is left untouched, which is how a rerun without news comes to report
  // "nothing new".
  if (ReadWhole(path, &there) && there == text) return true;
  *written = true;
  return WriteThroughTemporary(path, text, error);
}

}  // namespace

// Collects names and paths without opening the files; Take reads each one when its turn comes.
bool ArchiveSources(const std::string& folder, std::vector<ExportSource>* sources, std::string* error) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    *error = "the archive folder " + folder + " does not exist";
    return false;
  }
  sources->clear();
  for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
    // Only regular files: a pipe or a device named .sat would never end.
    if (e.path().extension() == ".sat" && e.is_regular_file(ec))
      sources->push_back({e.path().filename().string(), e.path().string(), {}});
  }
  if (ec) {
    *error = "cannot list the archive folder " + folder + ": " + ec.message();
    return false;
  }
  // The order matters beyond looks: when two files hold the same coupon, the first by name becomes
  // its source in the manifest.
  std::sort(sources->begin(), sources->end(), [](const ExportSource& a, const ExportSource& b) { return a.name < b.name; });
  return true;
}

// The steps depend on their order: the folder must be accepted before its manifest is read, the
// earlier rows must be loaded before Take compares against them, and the manifest can be written
// only when the rows are final.
ExportReport ExportCoupons(const std::vector<ExportSource>& sources, const std::string& dir) {
  Run run{dir, {}, {}, {}};
  run.report.failure = PrepareFolder(dir);
  if (!run.report.failure.empty() || !EarlierRows(&run)) return run.report;
  // Coupon files written before a stop stay; the next run counts them as already there and
  // completes the manifest.
  for (const ExportSource& s : sources)
    if (!run.Take(s)) return run.report;
  std::vector<ManifestRow> rows;
  for (auto& [name, row] : run.rows) rows.push_back(row);
  // The timestamps have a fixed width, so text order is time order. Rows come from the map in file
  // name order, and the stable sort keeps that order for equal times; the same coupons therefore
  // give the same bytes, which WriteIfChanged relies on.
  std::stable_sort(rows.begin(), rows.end(), [](const ManifestRow& a, const ManifestRow& b) { return a.issued < b.issued; });
  run.report.coupons = rows.size();
  // Built once and kept, because manifest.sha256 carries the hash of exactly this text.
  const std::string csv = ManifestCsv(rows);
  std::string error;
  if (!WriteIfChanged(run.PathOf(kManifestCsv), csv, &run.report.manifestWritten, &error) ||
      !WriteIfChanged(run.PathOf(kManifestSha256), ManifestSha256(rows, Sha256Hex(csv)), &run.report.manifestWritten,
                      &error))
    run.report.failure = error;
  return run.report;
}

// With 1 written, 2 there before, 1 refused and none damaged: "1 coupon file written, 2 already
// exported, 1 reply that issued no coupon (not exported), 0 damaged; 3 coupons in the manifest".
std::string ExportSummary(const ExportReport& r) {
  std::string out = std::to_string(r.written) + " coupon file" + (r.written == 1 ? "" : "s") + " written, " +
                    std::to_string(r.alreadyThere) + " already exported, " + std::to_string(r.noCoupon) +
                    " repl" + (r.noCoupon == 1 ? "y" : "ies") + " that issued no coupon (not exported), " +
                    std::to_string(r.damaged.size()) + " damaged";
  if (r.failure.empty()) out += "; " + std::to_string(r.coupons) + " coupon" + (r.coupons == 1 ? "" : "s") + " in the manifest";
  // An unchanged count is not enough: a manifest that had to be rewritten is news too.
  if (r.failure.empty() && r.written == 0 && !r.manifestWritten) out += "; nothing new";
  return out;
}

std::vector<std::string> ExportedRowProblems(const ManifestRow& r, const std::string* listedSha, const std::string& xml,
                                             CouponDocument* document) {
  std::vector<std::string> problems;
  // A disagreement between the two manifest files does not end the check, since the bytes can
  // still be held against the row.
  if (listedSha == nullptr || *listedSha != r.sha256)
    problems.push_back(r.file + ": " + kManifestCsv + " and " + kManifestSha256 + " disagree");
  // With other bytes than the manifest's there is no point in comparing columns, so the check
  // stops at this one problem.
  if (Sha256Hex(xml) != r.sha256) {
    problems.push_back(r.file + ": its SHA-256 is not the manifest's");
    return problems;
  }
  std::string why;
  if (!ReadCouponDocument(xml, document, &why)) {
    problems.push_back(r.file + ": not a coupon (" + why + ")");
    return problems;
  }
  const Coupon& c = document->coupon;
  // Each column's value in the row beside the one worked out again from the XML. Session and
  // source are left out, as they come from the reply and its file, not from the coupon.
  const std::pair<const char*, std::pair<std::string, std::string>> columns[] = {
      {"file", {r.file, CouponFileName(c)}},
      {"key", {r.key, c.key}},
      {"kind", {r.kind, c.cancellation ? "cancellation" : "sale"}},
      {"issued", {r.issued, IssuedAt(c)}},
      {"total", {r.total, c.vCFe}},
      {"buyer", {r.buyer, c.buyer()}}};
  for (const auto& [column, values] : columns)
    if (values.first != values.second)
      problems.push_back(r.file + ": its " + column + " is " + values.first + " in " + kManifestCsv + ", " +
                         values.second + " in the coupon");
  return problems;
}

namespace {

// One row held against the coupon file it names.
void CheckRow(const fs::path& root, const ManifestRow& r, const std::map<std::string, std::string>& listed,
              const CouponCheck& check, std::vector<std::string>* problems) {
  std::error_code ec;
  const fs::path path = root / r.file;
  // Looked at before reading, because ReadWhole gets only the path and a link's target may lie
  // outside the export.
  if (fs::is_symlink(fs::symlink_status(path, ec))) return problems->push_back(r.file + ": a link, not the coupon itself");
  std::string xml;
  if (!ReadWhole(path.string(), &xml)) return problems->push_back(r.file + ": missing");
  const auto line = listed.find(r.file);
  CouponDocument d;
  // The document's views are of xml, so xml has to stay alive and unchanged until check has run.
  std::vector<std::string> found = ExportedRowProblems(r, line == listed.end() ? nullptr : &line->second, xml, &d);
  // The caller's check sees only a coupon that passed the checks above, so it may rely on the
  // document being read.
  if (found.empty() && check)
    if (std::string why = check(d); !why.empty()) found.push_back(r.file + ": " + why);
  for (std::string& p : found) problems->push_back(std::move(p));
}

}  // namespace

// Returns early, with *coupons left unset, when either manifest file is missing or cannot be
// parsed; other problems are gathered so that one call shows them together.
std::vector<std::string> CheckExport(const std::string& dir, std::size_t* coupons, const CouponCheck& check) {
  std::vector<std::string> problems;
  const fs::path root(dir);
  std::string text, why;
  std::vector<HashLine> lines;
  if (!ReadWhole((root / kManifestSha256).string(), &text)) return {std::string(kManifestSha256) + ": missing in " + dir};
  if (!ReadHashLines(text, &lines, &why)) return {std::string(kManifestSha256) + ": " + why};
  std::map<std::string, std::string> listed;
  // When a file is listed twice, the later line's hash counts.
  for (const HashLine& l : lines) listed[l.file] = l.sha256;
  std::vector<ManifestRow> rows;
  std::string csv;
  if (!ReadWhole((root / kManifestCsv).string(), &csv) || !ReadManifestCsv(csv, &rows, &why))
    return {std::string(kManifestCsv) + ": missing or not a manifest"};
  // The lookup adds an empty entry when manifest.csv has no line, which then shows as a mismatch;
  // the loop over listed skips that name.
  if (listed[kManifestCsv] != Sha256Hex(csv)) problems.push_back(std::string(kManifestCsv) + ": its SHA-256 is not " + kManifestSha256 + "'s");
  std::map<std::string, int> rowsOf;
  for (const ManifestRow& r : rows) {
    // Equality with 2 reports a repeated file once, even when it has three rows or more.
    if (++rowsOf[r.file] == 2) problems.push_back(r.file + ": more than one row in " + kManifestCsv);
    CheckRow(root, r, listed, check, &problems);
  }
  for (const auto& [file, sha] : listed)
    if (file != kManifestCsv && rowsOf.count(file) == 0)
      problems.push_back(file + ": in " + kManifestSha256 + " without a row in " + kManifestCsv);
  // Every file of the folder is the export's own, and every coupon has its row.
  std::error_code ec;
  // Finds what the rows cannot show: files that were added to the folder, or coupons that the
  // manifest lost.
  for (const fs::directory_entry& e : fs::directory_iterator(root, ec)) {
    const std::string name = e.path().filename().string();
    if (name == kManifestCsv || name == kManifestSha256) continue;
    if (!CouponFile(name)) problems.push_back(name + ": a file that is no export's");
    else if (rowsOf.count(name) == 0) problems.push_back(name + ": not in the manifest");
  }
  if (ec) problems.push_back("cannot list " + dir + ": " + ec.message());
  *coupons = rows.size();
  return problems;
}
