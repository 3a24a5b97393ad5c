// Which till a request comes from, when the hub listens beyond this machine:
// each till's token, sent as "Authorization: Bearer <token>".
#pragma once

#include <string>
#include <vector>

class TillTokens {
 public:
  // Lines "<numero_caixa> <token>"; blank lines and "#" comments are skipped.
  // False with the reason (never the token itself).
  bool Load(const std::string& path, std::string* error);
  bool enabled() const { return !entries_.empty(); }

  enum class Verdict { kAllowed, kUnknown, kOtherTill };  // 200, 401, 403
  // Compares the token with every entry in the same time, whatever it is.
  Verdict Check(const std::string& authorization, int till) const;

 private:
  struct Entry {
    int till;
    std::string digest;  // SHA-256 of the token, in hexadecimal: all compared at one length
  };
  std::vector<Entry> entries_;
};
