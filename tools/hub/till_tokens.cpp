#include "hub/till_tokens.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <fstream>
#include <sstream>

namespace {

std::array<unsigned char, 32> Digest(const std::string& token) {
  std::array<unsigned char, 32> d{};
  SHA256(reinterpret_cast<const unsigned char*>(token.data()), token.size(), d.data());
  return d;
}

}  // namespace

bool TillTokens::Load(const std::string& path, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = "cannot read the token file " + path;
    return false;
  }
  entries_.clear();
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    ++n;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos || line[line.find_first_not_of(" \t")] == '#') continue;
    std::istringstream fields(line);
    int till = -1;
    std::string token, more;
    if (!(fields >> till >> token) || (fields >> more) || till < 0 || till > 999 || token.size() < 16) {
      *error = path + ", line " + std::to_string(n) + ": not \"<numero_caixa 0-999> <token of 16 characters or more>\"";
      return false;
    }
    entries_.push_back({till, Digest(token)});
  }
  if (entries_.empty()) {
    *error = path + " names no till";
    return false;
  }
  return true;
}

TillTokens::Verdict TillTokens::Check(const std::string& authorization, int till) const {
  constexpr char kBearer[] = "Bearer ";
  const bool bearer = authorization.compare(0, sizeof kBearer - 1, kBearer) == 0;
  const std::array<unsigned char, 32> given = Digest(bearer ? authorization.substr(sizeof kBearer - 1) : std::string());
  int owner = -1;
  for (const Entry& e : entries_)
    if (CRYPTO_memcmp(e.digest.data(), given.data(), given.size()) == 0) owner = e.till;
  if (!bearer || owner < 0) return Verdict::kUnknown;
  return owner == till ? Verdict::kAllowed : Verdict::kOtherTill;
}
