// The documents as the vault keeps them, read back out: one by its key, or a
// shop's period written as an export folder for an auditor, in the format of
// tavsat-cli archive export, byte for byte.
#pragma once

#include <string>

#include "lib/store/pg.h"
#include "lib/store/report.h"

// The XML of the coupon with this key; false when it is not kept (*error
// empty) or the database failed (*error says why).
bool FindCoupon(PgConnection& db, const std::string& key, std::string* xml, std::string* error);

struct VaultExportReport {
  std::size_t written = 0;
  std::string failure;  // the export stopped: nothing of it is to be trusted
};
// The shop's coupons of the period into dir, which must be new or empty.
VaultExportReport ExportKept(PgConnection& db, const ReportAsk& selection, const std::string& dir);
