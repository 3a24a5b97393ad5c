#include "lib/store/report.h"

#include <chrono>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

namespace {

// The sales', the cancellations' and the net amounts, with two decimals.
constexpr char kAmounts[] =
    " coalesce(sum(total) FILTER (WHERE kind = 'sale'), 0)::numeric(18, 2)::text,"
    " coalesce(sum(total) FILTER (WHERE kind = 'cancellation'), 0)::numeric(18, 2)::text,"
    " (coalesce(sum(total) FILTER (WHERE kind = 'sale'), 0) -"
    " coalesce(sum(total) FILTER (WHERE kind = 'cancellation'), 0))::numeric(18, 2)::text";

// Per day and device; a number that follows its predecessor by more than one
// leaves a gap, and one equal to it is repeated (two coupons of one number).
std::string DaysSql() {
  return std::string(
             "WITH sel AS (SELECT issued, serial, number, kind, total,"
             " lag(number) OVER (PARTITION BY serial ORDER BY number) AS prev FROM tavsat_vault.coupons WHERE %s)"
             " SELECT issued::date::text, serial, count(*) FILTER (WHERE kind = 'sale'),"
             " count(*) FILTER (WHERE kind = 'cancellation'), min(number), max(number),") +
         kAmounts +
         ", coalesce(string_agg(CASE WHEN number - prev > 1 THEN (prev + 1)::text ||"
         " CASE WHEN number - prev > 2 THEN '-' || (number - 1)::text ELSE '' END END, ' ' ORDER BY number), ''),"
         " coalesce(string_agg(number::text, ' ' ORDER BY number) FILTER (WHERE number = prev), '')"
         " FROM sel GROUP BY 1, 2 ORDER BY 1, 2";
}

// The whole period's figures, the report's last row.
std::string PeriodSql() {
  return std::string("SELECT 'total', '', count(*) FILTER (WHERE kind = 'sale'), count(*) FILTER (WHERE kind = "
                     "'cancellation'), '', '',") +
         kAmounts + ", '', '' FROM tavsat_vault.coupons WHERE %s";
}

constexpr char kCoupons[] =
    "SELECT key, kind, to_char(issued, 'YYYY-MM-DD\"T\"HH24:MI:SS'), serial, number, total, buyer,"
    " coalesce(cancels, '') FROM tavsat_vault.coupons WHERE %s ORDER BY issued, serial, number";

const std::vector<std::string> kDayColumns = {"day",         "device",  "sales", "cancellations", "first", "last",
                                              "sales_total", "cancellations_total", "net", "gaps", "repeated"};
const std::vector<std::string> kCouponColumns = {"key", "kind", "issued", "device", "number", "total", "buyer", "cancels"};

std::string Query(std::string sql) { return sql.replace(sql.find("%s"), 2, kShopPeriod); }

// A cell of CSV; the buyer, the one text a document may carry as it likes,
// starts with an apostrophe where a spreadsheet would run it as a formula.
std::string CsvCell(const std::string& column, std::string v) {
  if (column == "buyer" && !v.empty() && std::string_view("=+-@\t\r").find(v[0]) != std::string_view::npos)
    v.insert(0, "'");
  if (v.find_first_of(",\"\r\n") == std::string::npos) return v;
  std::string out = "\"";
  for (char c : v) out += c == '"' ? "\"\"" : std::string(1, c);
  return out + "\"";
}

// Counts and numbers are JSON numbers; totals stay decimal strings, as the
// coupons write them, so that no cent is lost to a binary fraction.
bool Counted(const std::string& column) {
  return column == "sales" || column == "cancellations" || column == "first" || column == "last" || column == "number";
}

// The rows of a result as CSV lines and JSON objects; the period's row,
// which has no device, numbers or gaps, leaves those out of its object.
void Rows(const PgResult& r, const std::vector<std::string>& columns, bool period, std::string* csv, nlohmann::json* rows) {
  for (int row = 0; row < PQntuples(r.get()); ++row) {
    nlohmann::json line = nlohmann::json::object();
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const std::string v = PQgetvalue(r.get(), row, static_cast<int>(i));
      *csv += (i ? "," : "") + CsvCell(columns[i], v);
      if (period && v.empty()) continue;
      if (Counted(columns[i])) line[columns[i]] = std::stoll(v);
      else line[columns[i]] = v;
    }
    *csv += "\n";
    rows->push_back(std::move(line));
  }
}

}  // namespace

const char kShopPeriod[] =
    "cnpj = $1 AND issued >= $2::date AND issued < $3::date + 1"
    " AND key_month >= date_trunc('month', $2::date) - interval '1 month'"
    " AND key_month < date_trunc('month', $3::date) + interval '2 months'";

bool CalendarDay(const std::string& t) {
  if (t.size() != 10 || t[4] != '-' || t[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (t[i] < '0' || t[i] > '9') return false;
  using namespace std::chrono;
  return year_month_day{year{std::stoi(t.substr(0, 4))}, month{unsigned(std::stoi(t.substr(5, 2)))},
                        day{unsigned(std::stoi(t.substr(8, 2)))}}
      .ok();
}

bool WriteReport(PgConnection& db, const ReportAsk& ask, std::string* text, std::string* error) {
  PgResult r, period;
  if (!db.Run(Query(ask.coupons ? kCoupons : DaysSql()), {ask.cnpj, ask.from, ask.to}, &r) ||
      (!ask.coupons && !db.Run(Query(PeriodSql()), {ask.cnpj, ask.from, ask.to}, &period))) {
    *error = "the report cannot be made: " + db.error();
    return false;
  }
  const std::vector<std::string>& columns = ask.coupons ? kCouponColumns : kDayColumns;
  nlohmann::json rows = nlohmann::json::array(), total = nlohmann::json::array();
  std::string csv;
  for (std::size_t i = 0; i < columns.size(); ++i) csv += (i ? "," : "") + columns[i];
  csv += "\n";
  Rows(r, columns, false, &csv, &rows);
  if (!ask.coupons) Rows(period, columns, true, &csv, &total);
  if (!ask.json) {
    *text = csv;
    return true;
  }
  nlohmann::json doc = {{"cnpj", ask.cnpj}, {"from", ask.from}, {"to", ask.to}};
  doc[ask.coupons ? "coupons" : "days"] = std::move(rows);
  if (!ask.coupons) {
    total[0].erase("day");
    doc["period"] = std::move(total[0]);
  }
  *text = doc.dump(2) + "\n";
  return true;
}
