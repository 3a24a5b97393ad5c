// A shop's period printed again for an auditor: every kept coupon's receipt,
// a page each, in one PDF made by libtavsat-extrato.
#pragma once

#include <string>
#include <vector>

#include "lib/store/pg.h"
#include "lib/store/report.h"

struct ReprintReport {
  std::size_t pages = 0;
  std::vector<std::string> left;  // coupons without a page, and why
  std::string failure;
};

// Writes the PDF to path (through a temporary: whole or not at all).
ReprintReport Reprint(PgConnection& db, const ReportAsk& selection, const std::string& path);
