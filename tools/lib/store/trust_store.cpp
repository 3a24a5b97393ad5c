/*
 * Keeps the trust anchors in tavsat_vault.trust_anchors, one row a certificate, identified by its
 * SHA-256. Adding and removing share one walk over the given files, which reads and describes the
 * certificates and hands each to a callback that runs the SQL; refusals are collected and the walk
 * goes on, while a database failure ends it. LoadTrust takes the stored bytes back into a
 * TrustAnchors for checking signers.
 */
#include "lib/store/trust_store.h"

#include "lib/core/hex.h"
#include "lib/core/whole_file.h"

namespace {

// Each certificate of the files with what it says, to take (which returns
// false once the database failed); a file that holds none is refused.
template <typename Take>
TrustChange EachCertificate(const std::vector<std::string>& files, Take take) {
  // Filled as the walk goes, so a result with failure set still tells what was done and refused
  // before it.
  TrustChange change;
  for (const std::string& file : files) {
    std::string bytes, why;
    std::vector<std::string> ders;
    if (!ReadWhole(file, &bytes)) {
      change.refused.push_back(file + ": cannot be read");
      continue;
    }
    if (!ReadCertificates(bytes, &ders, &why)) {
      change.refused.push_back(file + ": " + why);
      continue;
    }
    // One file may hold several certificates; an unreadable one is refused alone and the others
    // still reach take.
    for (const std::string& der : ders) {
      CertificateFacts f;
      if (!DescribeCertificate(der, &f)) {
        change.refused.push_back(file + ": a certificate cannot be read");
        continue;
      }
      if (!take(file, der, f, &change)) return change;
    }
  }
  return change;
}

}  // namespace

std::string NoTrustProblem() {
  return "the vault trusts no certification authority yet: add the tax office's SAT certification authority (and "
         "ICP-Brasil's roots, for devices with an ICP-Brasil certificate) with tavsat-vault trust add FILE";
}

bool LoadTrust(PgConnection& db, TrustAnchors* trust, std::string* error) {
  PgResult r;
  if (!db.Run("SELECT der FROM tavsat_vault.trust_anchors ORDER BY sha256", {}, &r, true)) {
    *error = "the trust anchors cannot be read: " + db.error();
    return false;
  }
  // An empty table adds nothing and still returns true, so a caller that needs an anchor has to
  // check for that itself.
  for (int i = 0; i < PQntuples(r.get()); ++i) {
    std::string why;
    // DER may contain zero bytes, so its length comes from PQgetlength. One anchor that Add
    // rejects fails the whole load, though those before it are already in *trust.
    if (!trust->Add(std::string(PQgetvalue(r.get(), i, 0), PQgetlength(r.get(), i, 0)), &why)) {
      *error = "a kept trust anchor " + why;
      return false;
    }
  }
  return true;
}

TrustChange AddAnchors(PgConnection& db, const std::vector<std::string>& files) {
  return EachCertificate(files, [&db](const std::string& file, const std::string& der, const CertificateFacts& f,
                                      TrustChange* change) {
    // True here means go on with the next certificate; only a database failure returns false.
    if (!f.authority) {
      change->refused.push_back(file + ": " + f.subject + " is no certification authority's certificate: not trusted");
      return true;
    }
    PgResult r;
    // RETURNING gives a row only when one was inserted, which tells "trusted" from "already
    // trusted" below. The DER travels as hex because a text parameter cannot carry zero bytes.
    if (!db.Run("INSERT INTO tavsat_vault.trust_anchors (sha256, subject, not_before, not_after, der) "
                "VALUES ($1, $2, $3, $4, decode($5, 'hex')) ON CONFLICT (sha256) DO NOTHING RETURNING 1",
                {f.sha256, f.subject, f.notBefore, f.notAfter, HexOf(der)}, &r))
      return change->failure = db.error(), false;
    change->said.push_back((PQntuples(r.get()) == 1 ? "trusted: " : "already trusted: ") + f.subject + " (SHA-256 " +
                           f.sha256 + ", valid " + f.notBefore + " to " + f.notAfter + ")");
    return true;
  });
}

TrustChange RemoveAnchors(PgConnection& db, const std::vector<std::string>& files) {
  return EachCertificate(files, [&db](const std::string& file, const std::string&, const CertificateFacts& f,
                                      TrustChange* change) {
    PgResult r;
    // Matches the certificate's hash, not its subject, so another certificate of the same
    // authority stays. A certificate given twice is removed once, then refused as not trusted.
    if (!db.Run("DELETE FROM tavsat_vault.trust_anchors WHERE sha256 = $1 RETURNING 1", {f.sha256}, &r))
      return change->failure = db.error(), false;
    if (PQntuples(r.get()) == 1) change->said.push_back("no longer trusted: " + f.subject + " (SHA-256 " + f.sha256 + ")");
    else change->refused.push_back(file + ": " + f.subject + " was not trusted");
    return true;
  });
}

bool ListAnchors(PgConnection& db, std::vector<std::string>* lines, std::string* error) {
  PgResult r;
  if (!db.Run("SELECT sha256, to_char(not_before, 'YYYY-MM-DD'), to_char(not_after, 'YYYY-MM-DD'), subject "
              "FROM tavsat_vault.trust_anchors ORDER BY subject, sha256",
              {}, &r)) {
    *error = "the trust anchors cannot be read: " + db.error();
    return false;
  }
  for (int i = 0; i < PQntuples(r.get()); ++i)
    lines->push_back(std::string(PQgetvalue(r.get(), i, 0)) + "  " + PQgetvalue(r.get(), i, 1) + " to " +
                     PQgetvalue(r.get(), i, 2) + "  " + PQgetvalue(r.get(), i, 3));
  return true;
}
