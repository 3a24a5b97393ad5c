// What the vault keeps checked again: each XML against its kept SHA-256, and
// its signature against the certificate in it.
#pragma once

#include <string>
#include <vector>

#include "vault/pg.h"

struct VerifyReport {
  std::size_t checked = 0;
  std::vector<std::string> problems;  // "<key>: what is wrong"
  std::string failure;
};

// Every coupon kept, or only those of the shop cnpj (when not empty).
VerifyReport VerifyKept(PgConnection& db, const std::string& cnpj, unsigned threads);
