/*
 * Brings a database up to date by running the scripts of kMigrations that its ledger table,
 * tavsat_vault.migrations, does not list. MigrateSchema walks the array in order, one transaction
 * a migration: it takes an advisory lock, makes sure of the ledger, looks the number up, then runs
 * the script and records it before the commit. SchemaVersion reads the ledger and NewestMigration
 * the array, so comparing the two tells whether the database is behind the program.
 */
#include "lib/store/schema.h"

#include <iterator>

namespace {

struct Migration {
  // The ledger's primary key, so two entries may not share a number: the second would be found
  // recorded and skipped.
  int number;
  const char* what;
  // Runs inside MigrateSchema's transaction: it may hold several statements, but no COMMIT and
  // nothing that PostgreSQL refuses in a transaction block, such as CREATE INDEX CONCURRENTLY.
  const char* sql;
};

// Never edit a migration that has shipped: add the next one.
constexpr Migration kMigrations[] = {
    {1, "coupons partitioned by month, their indexes, and the roles that read and add",
     R"sql(
CREATE TABLE tavsat_vault.coupons (
  key        char(44) NOT NULL CHECK (key ~ '^[0-9]{44}$'),
  key_month  date NOT NULL,
  kind       text NOT NULL CHECK (kind IN ('sale', 'cancellation')),
  cnpj       char(14) NOT NULL,
  serial     text NOT NULL,
  number     integer NOT NULL,
  issued     timestamp NOT NULL,
  total      numeric NOT NULL,
  buyer      text NOT NULL,
  session    text NOT NULL,
  source     text NOT NULL,
  cancels    char(44),
  sha256     char(64) NOT NULL,
  xml        bytea NOT NULL,
  kept_at    timestamptz NOT NULL DEFAULT now(),
  -- The month of the key is the key's own (its AAMM digits): the key is
  -- unique across every partition.
  CHECK (key_month = make_date(2000 + substr(key, 3, 2)::int, substr(key, 5, 2)::int, 1)),
  CHECK ((kind = 'cancellation') = (cancels IS NOT NULL)),
  PRIMARY KEY (key, key_month)
) PARTITION BY RANGE (key_month);
ALTER TABLE tavsat_vault.coupons ALTER COLUMN xml SET COMPRESSION lz4;
CREATE INDEX coupons_shop_period ON tavsat_vault.coupons (cnpj, issued);
CREATE INDEX coupons_device_day ON tavsat_vault.coupons (serial, issued);
CREATE INDEX coupons_cancels ON tavsat_vault.coupons (cancels) WHERE cancels IS NOT NULL;

-- What is kept is never changed nor taken away row by row, whoever asks;
-- a month past its five years goes by detaching its partition.
CREATE FUNCTION tavsat_vault.kept_as_received() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  RAISE EXCEPTION 'kept coupons are never changed or deleted' USING ERRCODE = 'insufficient_privilege';
END $$;
CREATE TRIGGER coupons_kept BEFORE UPDATE OR DELETE ON tavsat_vault.coupons
  FOR EACH ROW EXECUTE FUNCTION tavsat_vault.kept_as_received();
CREATE TRIGGER coupons_kept_whole BEFORE TRUNCATE ON tavsat_vault.coupons
  FOR EACH STATEMENT EXECUTE FUNCTION tavsat_vault.kept_as_received();

DO $$
BEGIN
  IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'tavsat_vault_reader') THEN
    CREATE ROLE tavsat_vault_reader NOLOGIN;
  END IF;
  IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'tavsat_vault_writer') THEN
    CREATE ROLE tavsat_vault_writer NOLOGIN;
  END IF;
END $$;
GRANT USAGE ON SCHEMA tavsat_vault TO tavsat_vault_reader, tavsat_vault_writer;
GRANT SELECT ON ALL TABLES IN SCHEMA tavsat_vault TO tavsat_vault_reader, tavsat_vault_writer;
GRANT INSERT ON tavsat_vault.coupons TO tavsat_vault_writer;

-- A month's partition, made when its first coupon comes, by whoever may add
-- coupons; it is read through the partitioned table, whose grants it follows.
CREATE FUNCTION tavsat_vault.ensure_month(m date) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog AS $$
DECLARE
  first date := date_trunc('month', m)::date;
  name text := 'coupons_' || to_char(first, 'YYYYMM');
BEGIN
  PERFORM pg_advisory_xact_lock(7240952);
  IF to_regclass('tavsat_vault.' || name) IS NULL THEN
    EXECUTE format('CREATE TABLE tavsat_vault.%I PARTITION OF tavsat_vault.coupons FOR VALUES FROM (%L) TO (%L)',
                   name, first, (first + interval '1 month')::date);
  END IF;
END $$;
REVOKE ALL ON FUNCTION tavsat_vault.ensure_month(date) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION tavsat_vault.ensure_month(date) TO tavsat_vault_writer;
)sql"},
    {2, "the certification authorities that a coupon's signer must chain to",
     R"sql(
CREATE TABLE tavsat_vault.trust_anchors (
  sha256      char(64) PRIMARY KEY CHECK (sha256 ~ '^[0-9a-f]{64}$'),
  subject     text NOT NULL,
  not_before  timestamp NOT NULL,
  not_after   timestamp NOT NULL,
  der         bytea NOT NULL,
  added_at    timestamptz NOT NULL DEFAULT now()
);
-- Read by every ingest and verify; changed only by the vault's owner.
GRANT SELECT ON tavsat_vault.trust_anchors TO tavsat_vault_reader, tavsat_vault_writer;
)sql"},
};

// IF NOT EXISTS lets this run again before each migration. It comes after the advisory lock
// because two sessions creating the same schema at once can collide despite that clause.
bool EnsureLedger(PgConnection& db) {
  return db.RunScript(
      "CREATE SCHEMA IF NOT EXISTS tavsat_vault;"
      "CREATE TABLE IF NOT EXISTS tavsat_vault.migrations ("
      "  number integer PRIMARY KEY, what text NOT NULL, applied timestamptz NOT NULL DEFAULT now())");
}

}  // namespace

// Takes the last entry, now 2, without searching for the largest number, so new migrations go at
// the end in rising order.
int NewestMigration() { return std::prev(std::end(kMigrations))->number; }

int SchemaVersion(PgConnection& db) {
  PgResult r;
  // coalesce turns an empty ledger into 0, so stoi has a number to read whenever the query
  // succeeds; -1 stands for a failed query.
  if (!db.Run("SELECT coalesce(max(number), 0) FROM tavsat_vault.migrations", {}, &r)) return -1;
  return std::stoi(PQgetvalue(r.get(), 0, 0));
}

bool MigrateSchema(PgConnection& db, int* applied, std::string* error) {
  *applied = 0;
  // Commits are per migration, so those done before a failure stay: if 2 fails on a new database,
  // 1 is kept and *applied is 1.
  for (const Migration& m : kMigrations) {
    PgTransaction t(db);
    // One init at a time: a second waits here, then finds the work done.
    if (!t.open() || !db.Run("SELECT pg_advisory_xact_lock(7240951)") || !EnsureLedger(db)) {
      *error = "cannot prepare the vault's schema: " + db.error();
      return false;
    }
    PgResult done;
    if (!db.Run("SELECT 1 FROM tavsat_vault.migrations WHERE number = $1", {std::to_string(m.number)}, &done)) {
      *error = db.error();
      return false;
    }
    // Skips this migration alone: a database that has only 1 passes over it and still gets 2.
    if (PQntuples(done.get()) > 0) continue;
    // The script and its ledger row share one commit. Recorded apart, a failure between them would
    // leave tables that the ledger lacks, and the next run would fail on creating them again.
    if (!db.RunScript(m.sql) ||
        !db.Run("INSERT INTO tavsat_vault.migrations (number, what) VALUES ($1, $2)", {std::to_string(m.number), m.what}) ||
        !t.Commit()) {
      *error = "migration " + std::to_string(m.number) + " failed: " + db.error();
      return false;
    }
    ++*applied;
  }
  return true;
}
