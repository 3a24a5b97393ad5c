/*
 * Turns the tills' token file into a table of till numbers and digests, then judges a request's
 * Authorization header against it. Load hashes each token as it reads it, so entries_ never holds
 * a token in clear. Check hashes what the request gives in the same way, looks for the till that
 * owns that digest and compares it with the till the request claims. With no entries loaded there
 * is no owner, and the answer is kUnknown.
 */
#include "hub/till_tokens.h"

#include <sstream>

#include "lib/core/sha256.h"
#include "hub/startup_file.h"
#include "tools/platform/platform_tools.h"

namespace {

// Equal or not, in the same time whatever the first difference.
bool SameInConstantTime(const std::string& a, const std::string& b) {
  unsigned char differ = a.size() == b.size() ? 0 : 1;
  // OR never clears a bit, so an equal byte later on cannot hide an earlier difference.
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) differ |= static_cast<unsigned char>(a[i] ^ b[i]);
  return differ == 0;
}

}  // namespace

bool TillTokens::Load(const std::string& path, std::string* error) {
  std::string text;
  if (!ReadStartupFile(path, &text, error)) {
    *error = "the token file: " + *error;
    return false;
  }
  // As ssh does with a private key: tokens that others can read are no secret.
  if (tplat::OpenToOthers(path)) {
    *error = "the token file " + path + " can be read or written by other users than its owner: chmod 600 " + path;
    return false;
  }
  std::istringstream in(text);
  entries_.clear();
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    ++n;
    // Without this, a blank line ended by CR LF would still hold its CR and be refused as
    // malformed.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos || line[line.find_first_not_of(" \t")] == '#') continue;
    std::istringstream fields(line);
    int till = -1;
    std::string token, more;
    // The read into more has to fail: a third field, even a comment after the token, makes the
    // line malformed.
    if (!(fields >> till >> token) || (fields >> more) || till < 0 || till > 999 || token.size() < 16) {
      *error = path + ", line " + std::to_string(n) + ": not \"<numero_caixa 0-999> <token of 16 characters or more>\"";
      return false;
    }
    entries_.push_back({till, Sha256Hex(token)});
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
  const std::string given = Sha256Hex(bearer ? authorization.substr(sizeof kBearer - 1) : std::string());
  int owner = -1;
  // There is no break at a match, so if two lines carry the same token the later line's till owns
  // it.
  for (const Entry& e : entries_)
    if (SameInConstantTime(e.digest, given)) owner = e.till;
  if (!bearer || owner < 0) return Verdict::kUnknown;
  // Till 3's token sent with a request for till 5 is known, yet gives kOtherTill.
  return owner == till ? Verdict::kAllowed : Verdict::kOtherTill;
}
