// The vault's tables, made and upgraded by numbered migrations, each in its
// own transaction and each recorded, so that running them again changes nothing.
#pragma once

#include <string>

#include "lib/store/pg.h"

// Applies the migrations that the database lacks; *applied says how many.
// False with the reason (the migration's number and the server's message).
bool MigrateSchema(PgConnection& db, int* applied, std::string* error);
// The newest migration the database has, or -1 when the vault was never made.
int SchemaVersion(PgConnection& db);
// The number of the newest migration this program knows.
int NewestMigration();
