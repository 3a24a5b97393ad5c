// PostgreSQL through libpq: a connection and its results held by RAII, every
// value passed as a parameter, never spliced into the text of a statement.
#pragma once

#include <libpq-fe.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct PgResultFree {
  void operator()(PGresult* r) const { PQclear(r); }
};
using PgResult = std::unique_ptr<PGresult, PgResultFree>;

struct PgConnFree {
  void operator()(PGconn* c) const { PQfinish(c); }
};

// Why libpq cannot read a connection string; empty when it can.
std::string ConnectionStringProblem(const std::string& conninfo);

// The connection string with any password replaced by "***": what errors,
// logs and the status page may show of it.
std::string MaskedConnection(const std::string& conninfo);

class PgConnection {
 public:
  // Connects; false with the reason (never the password) when it cannot.
  bool Open(const std::string& conninfo, std::string* error);
  // Another connection to the same database as this one.
  bool OpenAnother(PgConnection* other, std::string* error) const { return other->Open(conninfo_, error); }
  // Runs one statement with its parameters (text); false with the server's
  // message when it fails. *result, when given, gets the rows: as text, or
  // with binary, each value's bytes (a bytea as it is kept).
  bool Run(const std::string& sql, const std::vector<std::string>& params = {}, PgResult* result = nullptr,
           bool binary = false);
  // Runs a query through a cursor, rows at a time, so that years of coupons
  // never sit in memory at once; each batch goes to take (binary values),
  // which returns false to stop. False when the query failed.
  bool ForEachBatch(const std::string& sql, const std::vector<std::string>& params,
                    const std::function<bool(const PGresult*)>& take);
  // Several statements with no parameters (a migration), in one call.
  bool RunScript(const std::string& sql);
  // Ends the transaction with nothing of it kept, leaving the failure that
  // ended it as error() and state() say it.
  void Rollback();
  // COPY ... FROM STDIN with these bytes.
  bool CopyIn(const std::string& copySql, const std::string& data);
  const std::string& error() const { return error_; }
  // The SQLSTATE of the last failure ("" when there was none).
  const std::string& state() const { return state_; }
  bool Bad() const { return !conn_ || PQstatus(conn_.get()) != CONNECTION_OK; }

 private:
  bool Failed(PGresult* r);
  std::unique_ptr<PGconn, PgConnFree> conn_;
  std::string conninfo_;  // never shown: it may hold a password
  std::string error_, state_;
};

// A transaction that rolls back unless it was committed.
class PgTransaction {
 public:
  explicit PgTransaction(PgConnection& c) : c_(c), open_(c.Run("BEGIN")) {}
  ~PgTransaction() {
    if (open_) c_.Rollback();
  }
  bool open() const { return open_; }
  bool Commit() {
    open_ = false;
    return c_.Run("COMMIT");
  }

 private:
  PgConnection& c_;
  bool open_;
};

// Rows in COPY's text format: each field escaped, a bytea as hex, NULL as \N.
class PgCopyRows {
 public:
  PgCopyRows& Text(const std::string& value);
  PgCopyRows& Bytea(const std::string& bytes);
  PgCopyRows& Null();
  void EndRow();
  const std::string& data() const { return data_; }

 private:
  void Separate();
  std::string data_;
  bool rowOpen_ = false;
};
