/*
 * Reads kept coupons back out of PostgreSQL, singly or as a folder with its manifests. Both paths
 * fetch binary results, so the XML arrives as the stored bytes with no hex to decode. An export
 * writes the coupon files first, then the CSV built from their rows, and last the hash list, which
 * takes in the CSV's own hash.
 */
#include "lib/store/kept_documents.h"

#include <filesystem>
#include <vector>

#include "lib/kept/manifest.h"
#include "lib/core/sha256.h"
#include "lib/core/whole_file.h"

namespace fs = std::filesystem;

namespace {

// The length is passed because a bytea may hold zero bytes, which would otherwise end the string
// early. A NULL column comes out as an empty string.
std::string Value(const PGresult* r, int row, int column) {
  return std::string(PQgetvalue(r, row, column), PQgetlength(r, row, column));
}

// The rows in the order that archive export gives them: by issue time, then
// by file name.
constexpr char kSelection[] =
    "SELECT CASE kind WHEN 'sale' THEN 'CFe' ELSE 'ADC' END || key, key, kind,"
    " to_char(issued, 'YYYY-MM-DD\"T\"HH24:MI:SS'), total::text, buyer, session, source, sha256, xml"
    " FROM tavsat_vault.coupons WHERE ";

std::string EmptyFolder(const std::string& dir) {
  std::error_code ec;
  if (!fs::exists(dir, ec)) {
    if (!fs::create_directories(dir, ec)) return "cannot create " + dir + ": " + ec.message();
    return {};
  }
  if (!fs::is_directory(dir, ec)) return dir + " is not a folder";
  if (!fs::is_empty(dir, ec)) return dir + " is not empty: export into a new or empty folder";
  return {};
}

}  // namespace

bool FindCoupon(PgConnection& db, const std::string& key, std::string* xml, std::string* error) {
  error->clear();
  PgResult r;
  // The key's month names its partition: only that one is read.
  if (!db.Run("SELECT xml FROM tavsat_vault.coupons WHERE key = $1 AND key_month ="
              " make_date(2000 + substr($1, 3, 2)::int, substr($1, 5, 2)::int, 1)",
              {key}, &r, true)) {
    *error = db.error();
    return false;
  }
  if (PQntuples(r.get()) == 0) return false;
  *xml = Value(r.get(), 0, 0);
  return true;
}

VaultExportReport ExportKept(PgConnection& db, const ReportAsk& s, const std::string& dir) {
  VaultExportReport report;
  if (report.failure = EmptyFolder(dir); !report.failure.empty()) return report;
  std::vector<ManifestRow> rows;
  const bool read = db.ForEachBatch(
      std::string(kSelection) + kShopPeriod + " ORDER BY issued, (CASE kind WHEN 'sale' THEN 'CFe' ELSE 'ADC' END || key) COLLATE \"C\"", {s.cnpj, s.from, s.to},
      [&](const PGresult* r) {
        for (int i = 0; i < PQntuples(r); ++i) {
          // In a binary result a timestamp or numeric would come in its internal form, so
          // kSelection turns both into text.
          ManifestRow row{Value(r, i, 0) + ".xml", Value(r, i, 1), Value(r, i, 2), Value(r, i, 3), Value(r, i, 4),
                          Value(r, i, 5),          Value(r, i, 6), Value(r, i, 7), Value(r, i, 8)};
          const std::string xml = Value(r, i, 9);
          // A mismatch ends the whole export; files already written stay in dir, without a
          // manifest.
          if (Sha256Hex(xml) != row.sha256) {
            report.failure = row.key + ": its kept XML no longer has its kept SHA-256 (run verify)";
            return false;
          }
          if (!WriteThroughTemporary((fs::path(dir) / row.file).string(), xml, &report.failure)) return false;
          rows.push_back(std::move(row));
          ++report.written;
        }
        return true;
      });
  // ForEachBatch can return true after the callback stopped it, so report.failure is what marks
  // the stop, and a reason already there is not overwritten.
  if (!read && report.failure.empty()) report.failure = "the coupons cannot be read: " + db.error();
  if (!report.failure.empty()) return report;
  const std::string csv = ManifestCsv(rows);
  if (!WriteThroughTemporary((fs::path(dir) / kManifestCsv).string(), csv, &report.failure)) return report;
  // Written last: ReadManifest refuses a folder that lacks it, so an export cut short is not
  // ingested.
  WriteThroughTemporary((fs::path(dir) / kManifestSha256).string(), ManifestSha256(rows, Sha256Hex(csv)), &report.failure);
  return report;
}
