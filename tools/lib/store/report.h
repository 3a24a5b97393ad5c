// The figures a shop's fiscal records hold, from what the vault keeps: per
// day and device the sales and cancellations, the first and last coupon
// number, the totals and the gaps in the numbering; or one line per coupon.
#pragma once

#include <string>

#include "lib/store/pg.h"

struct ReportAsk {
  std::string cnpj, from, to;  // from and to: AAAA-MM-DD, both days included
  bool coupons = false;
  bool json = false;
};

// The report's text (CSV or JSON); false with the reason.
bool WriteReport(PgConnection& db, const ReportAsk& ask, std::string* text, std::string* error);
// Whether the text is a day AAAA-MM-DD of the calendar.
bool CalendarDay(const std::string& text);
// The SQL condition on (cnpj, issued, key_month) of a shop and period given as
// $1, $2 and $3, that lets the planner read only the period's partitions.
extern const char kShopPeriod[];
