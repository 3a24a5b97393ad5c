/*
 * Wraps libpq calls so that callers see a bool and read the reason from error() and state().
 * Statements, scripts and copies report their failures through Failed, which fills both.
 * ForEachBatch builds on Run and a PgTransaction, while PgCopyRows only assembles text, row by
 * row, for a later CopyIn.
 */
#include "lib/store/pg.h"

#include <algorithm>

namespace {

// A libpq message without its trailing line break.
std::string Trimmed(const char* message) {
  std::string m = message == nullptr ? "" : message;
  while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
  return m;
}

}  // namespace

// Rebuilds the string from libpq's own parse, listing just the options that were given: host=db
// password=x becomes host='db' password='***'. A string that does not parse is not echoed, since
// the password in it could not be found and masked.
std::string MaskedConnection(const std::string& conninfo) {
  char* why = nullptr;
  PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &why);
  if (options == nullptr) {
    PQfreemem(why);
    return "(a connection string that cannot be read)";
  }
  std::string out;
  for (PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
    if (o->val == nullptr) continue;
    const std::string keyword = o->keyword;
    std::string value = keyword == "password" ? "***" : o->val;
    std::string quoted = "'";
    for (char c : value) quoted += c == '\'' || c == '\\' ? std::string("\\") + c : std::string(1, c);
    out += (out.empty() ? "" : " ") + keyword + "=" + quoted + "'";
  }
  PQconninfoFree(options);
  return out;
}

std::string ConnectionStringProblem(const std::string& conninfo) {
  char* why = nullptr;
  PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &why);
  if (options != nullptr) {
    PQconninfoFree(options);
    return {};
  }
  const std::string problem = "the database connection string cannot be read: " + Trimmed(why);
  PQfreemem(why);
  return problem;
}

// conninfo_ is set only after a successful connection, and OpenAnother depends on it. A failed
// attempt drops the connection, so later calls end in Failed instead of using a dead handle.
bool PgConnection::Open(const std::string& conninfo, std::string* error) {
  if (*error = ConnectionStringProblem(conninfo); !error->empty()) return false;
  conn_.reset(PQconnectdb(conninfo.c_str()));
  if (Bad()) {
    *error = "cannot connect to the database (" + MaskedConnection(conninfo) + "): " +
             Trimmed(conn_ ? PQerrorMessage(conn_.get()) : "out of memory");
    conn_.reset();
    return false;
  }
  conninfo_ = conninfo;
  // Notices (an index that already exists, say) are no concern of a user's.
  PQsetNoticeProcessor(conn_.get(), [](void*, const char*) {}, nullptr);
  return true;
}

// Returns false in every case, so that callers can return its result directly. The result's
// message comes first, then the connection's, then a fixed text, so error_ is not left empty.
bool PgConnection::Failed(PGresult* r) {
  const char* state = r != nullptr ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  state_ = state == nullptr ? "" : state;
  error_ = r != nullptr ? Trimmed(PQresultErrorMessage(r)) : "";
  if (error_.empty()) error_ = Trimmed(PQerrorMessage(conn_.get()));
  if (error_.empty()) error_ = "the database gave no reply";
  return false;
}

bool PgConnection::Run(const std::string& sql, const std::vector<std::string>& params, PgResult* result, bool binary) {
  if (!conn_) return Failed(nullptr);
  std::vector<const char*> values;
  // These pointers reach into params, which must stay unchanged until PQexecParams returns.
  for (const std::string& p : params) values.push_back(p.c_str());
  PgResult r(PQexecParams(conn_.get(), sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                          nullptr, binary ? 1 : 0));
  const ExecStatusType s = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
  if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) return Failed(r.get());
  // Success clears the SQLSTATE but leaves the text of an earlier failure in error_.
  state_.clear();
  if (result != nullptr) *result = std::move(r);
  return true;
}

bool PgConnection::ForEachBatch(const std::string& sql, const std::vector<std::string>& params,
                                const std::function<bool(const PGresult*)>& take) {
  // A cursor lives only inside a transaction, so this opens its own and must not be called within
  // another. An early return leaves the rollback to the destructor of t.
  PgTransaction t(*this);
  if (!t.open() || !Run("DECLARE vault_rows NO SCROLL CURSOR FOR " + sql, params)) return false;
  for (;;) {
    PgResult batch;
    if (!Run("FETCH 1000 FROM vault_rows", {}, &batch, true)) return false;
    // 2500 rows come as 1000, 1000 and 500, then an empty fetch ends the loop. A stop asked for by
    // take also goes on to the commit and counts as success.
    if (PQntuples(batch.get()) == 0 || !take(batch.get())) break;
  }
  return t.Commit();
}

bool PgConnection::RunScript(const std::string& sql) {
  if (!conn_) return Failed(nullptr);
  PgResult r(PQexec(conn_.get(), sql.c_str()));
  // PQexec hands back the result of the last statement it ran, so a script must end with one that
  // returns no rows.
  if (!r || PQresultStatus(r.get()) != PGRES_COMMAND_OK) return Failed(r.get());
  return true;
}

void PgConnection::Rollback() {
  // Bypasses Run and Failed on purpose: either would overwrite the state or message of the failure
  // being rolled back.
  if (conn_) PgResult(PQexec(conn_.get(), "ROLLBACK"));
}

bool PgConnection::CopyIn(const std::string& copySql, const std::string& data) {
  if (!conn_) return Failed(nullptr);
  PgResult start(PQexec(conn_.get(), copySql.c_str()));
  if (!start || PQresultStatus(start.get()) != PGRES_COPY_IN) return Failed(start.get());
  constexpr std::size_t kChunk = 1 << 20;
  bool sent = true;
  for (std::size_t at = 0; sent && at < data.size(); at += kChunk) {
    const std::size_t n = std::min(kChunk, data.size() - at);
    sent = PQputCopyData(conn_.get(), data.data() + at, static_cast<int>(n)) == 1;
  }
  // Ending with a message makes the server fail the copy, so rows already sent are not kept.
  PQputCopyEnd(conn_.get(), sent ? nullptr : "the copy was cut short");
  PgResult end(PQgetResult(conn_.get()));
  const bool ok = end && PQresultStatus(end.get()) == PGRES_COMMAND_OK;
  if (!ok) Failed(end.get());
  // Drain what else the server sent for this command.
  while (PGresult* more = PQgetResult(conn_.get())) PQclear(more);
  return ok;
}

void PgCopyRows::Separate() {
  if (rowOpen_) data_ += '\t';
  rowOpen_ = true;
}

PgCopyRows& PgCopyRows::Text(const std::string& value) {
  Separate();
  // Escaping the backslash keeps a value of \N from being read as NULL. An empty value stays an
  // empty string; Null() is the way to write NULL.
  for (char c : value) {
    switch (c) {
      case '\\': data_ += "\\\\"; break;
      case '\t': data_ += "\\t"; break;
      case '\n': data_ += "\\n"; break;
      case '\r': data_ += "\\r"; break;
      default: data_ += c;
    }
  }
  return *this;
}

PgCopyRows& PgCopyRows::Bytea(const std::string& bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  Separate();
  // Puts two backslashes and an x in the data: COPY takes one backslash off, and bytea input then
  // sees \x before the hex. Byte 0xAB follows as "ab".
  data_ += "\\\\x";
  for (unsigned char c : bytes) {
    data_ += kHex[c >> 4];
    data_ += kHex[c & 15];
  }
  return *this;
}

PgCopyRows& PgCopyRows::Null() {
  Separate();
  data_ += "\\N";
  return *this;
}

void PgCopyRows::EndRow() {
  data_ += '\n';
  // The next field then starts its row without a leading tab.
  rowOpen_ = false;
}
