// The coupons of an archive written out as the XML that the device signed,
// one file each, with a manifest: the copy that a shop keeps for five years.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Where a coupon comes from: an archive file (read when its turn comes, so
// that years of coupons never sit in memory at once), or a reply in hand.
struct ExportSource {
  std::string name;  // in the manifest's source column
  std::string path;  // empty: text is the reply
  std::string text;
};

// The .sat files of an archive folder, in name order; false with the reason
// when the folder cannot be listed.
bool ArchiveSources(const std::string& folder, std::vector<ExportSource>* sources, std::string* error);

struct ExportReport {
  std::size_t written = 0;       // new files this time
  std::size_t alreadyThere = 0;  // the same document was already exported
  std::size_t noCoupon = 0;      // refused sales and other replies that issued none
  std::size_t coupons = 0;       // in the manifest
  std::vector<std::string> damaged;  // "<source>: <what is wrong>"
  std::string failure;               // the export could not be done (nothing half-written)
  bool manifestWritten = false;
};

// Exports into dir (created when missing), which may hold only an earlier
// export. Each file goes through a temporary name; the manifest comes last
// and keeps the rows of earlier runs. A rerun continues where one stopped.
ExportReport ExportCoupons(const std::vector<ExportSource>& sources, const std::string& dir);
// One line: what was written, what was there, what was no coupon, what is damaged.
std::string ExportSummary(const ExportReport& report);

struct ManifestRow;
struct CouponDocument;
// What is wrong with one exported coupon's bytes against its manifest row
// and its line in manifest.sha256 (null when it has none): one problem a
// line, none when it holds; then *document holds the document read, whose
// views are of xml.
std::vector<std::string> ExportedRowProblems(const ManifestRow& row, const std::string* listedSha, const std::string& xml,
                                             CouponDocument* document);

// What more a check asks of each coupon read: empty when it holds, else why not.
using CouponCheck = std::function<std::string(const CouponDocument& document)>;

// Checks an exported folder against its manifest: every file present, every
// hash right, no coupon file left out, and each coupon as check says (when
// given). The problems, one a line; empty when it holds (then *coupons says
// how many it keeps).
std::vector<std::string> CheckExport(const std::string& dir, std::size_t* coupons, const CouponCheck& check = {});
