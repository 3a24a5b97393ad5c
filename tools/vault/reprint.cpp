/*
 * Reads a shop's coupons of a period into memory, pairs each cancellation with the XML of its sale
 * and hands them all to one rendering call, whose PDF goes to the path asked for. Each step that
 * fails returns early with the failure text set, while a cancellation without its sale only loses
 * its page and is listed in the report.
 */
#include "vault/reprint.h"

#include <map>
#include <memory>

#include "lib/core/whole_file.h"
#include "tavsat_extrato.h"
#include "lib/store/kept_documents.h"

namespace {

struct Page {
  std::string key, xml, cancels;
};

struct ExtratoFree {
  void operator()(unsigned char* p) const { tavsat_extrato_free(p); }
};

}  // namespace

ReprintReport Reprint(PgConnection& db, const ReportAsk& s, const std::string& path) {
  ReprintReport report;
  std::vector<Page> pages;
  std::map<std::string, std::size_t> byKey;
  const bool read = db.ForEachBatch(
      std::string("SELECT key, xml, coalesce(cancels, '') FROM tavsat_vault.coupons WHERE ") + kShopPeriod +
          " ORDER BY issued, serial, number",
      {s.cnpj, s.from, s.to}, [&](const PGresult* r) {
        for (int i = 0; i < PQntuples(r); ++i) {
          pages.push_back({PQgetvalue(r, i, 0), std::string(PQgetvalue(r, i, 1), PQgetlength(r, i, 1)), PQgetvalue(r, i, 2)});
          // An index, not a pointer: pages is still growing and may move its elements.
          byKey[pages.back().key] = pages.size() - 1;
        }
        return true;
      });
  if (!read) return report.failure = "the coupons cannot be read: " + db.error(), report;
  // A cancellation's receipt shows its sale: from the period, else from the vault.
  std::vector<std::string> salesFound;
  // At most one sale is added for each page, so the strings never move; a reallocation would leave
  // the pointers in sales dangling.
  salesFound.reserve(pages.size());
  std::vector<const char*> inputs, sales;
  std::vector<std::size_t> inputSizes, saleSizes;
  for (const Page& p : pages) {
    const std::string* sale = nullptr;
    if (!p.cancels.empty()) {
      const auto in = byKey.find(p.cancels);
      std::string xml, error;
      if (in != byKey.end()) sale = &pages[in->second].xml;
      else if (FindCoupon(db, p.cancels, &xml, &error)) sale = &salesFound.emplace_back(std::move(xml));
      if (sale == nullptr) {
        report.left.push_back(p.key + ": a cancellation whose sale " + p.cancels + " is not in the vault");
        continue;
      }
    }
    // The four arrays share one index, so a page left out must skip them all. Sale A followed by
    // its cancellation B gives inputs {A, B} and sales {null, A}.
    inputs.push_back(p.xml.data());
    inputSizes.push_back(p.xml.size());
    sales.push_back(sale != nullptr ? sale->data() : nullptr);
    saleSizes.push_back(sale != nullptr ? sale->size() : 0);
  }
  if (inputs.empty()) return report.failure = "no coupon of " + s.cnpj + " from " + s.from + " to " + s.to + " to print", report;
  tavsat_extrato_options o;
  tavsat_extrato_default_options(&o);
  o.format = TAVSAT_EXTRATO_PDF;
  unsigned char* bytes = nullptr;
  std::size_t size = 0;
  char why[512];
  if (tavsat_extrato_render_pdf_book(inputs.data(), inputSizes.data(), sales.data(), saleSizes.data(), inputs.size(), &o,
                                     &bytes, &size, why, sizeof why) != TAVSAT_EXTRATO_OK)
    return report.failure = std::string("the receipts cannot be drawn: ") + why, report;
  // Owns the library's buffer from here on, so it is freed whether or not the write succeeds.
  const std::unique_ptr<unsigned char, ExtratoFree> held(bytes);
  if (!WriteThroughTemporary(path, std::string(reinterpret_cast<char*>(bytes), size), &report.failure)) return report;
  report.pages = inputs.size();
  return report;
}
