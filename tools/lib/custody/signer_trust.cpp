// Certificate chains through OpenSSL's verifier. A device signs all its
// coupons with one certificate, so each certificate's chain is built once,
// without the clock, and the window in which the whole chain is valid is
// kept beside it: each coupon's issue time is then held to that window.
#include "lib/custody/signer_trust.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <limits>

#include "lib/core/hex.h"
#include "lib/core/utc_calendar.h"
#include "lib/custody/once_each.h"

namespace {

// These deleters let unique_ptr free the OpenSSL objects on each return path.
struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
using Certificate = std::unique_ptr<X509, X509Free>;
struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
struct StoreFree {
  void operator()(X509_STORE* s) const { X509_STORE_free(s); }
};
struct ContextFree {
  void operator()(X509_STORE_CTX* c) const { X509_STORE_CTX_free(c); }
};

Certificate FromDer(const std::string& der) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
  X509* x = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  // d2i_X509 moves p past what it parsed. Stopping short of the end means that bytes follow the
  // certificate, and such input is refused, so a certificate with something appended does not pass
  // for the certificate itself.
  if (x != nullptr && p != reinterpret_cast<const unsigned char*>(der.data()) + der.size()) {
    X509_free(x);
    return nullptr;
  }
  return Certificate(x);
}

std::string DerOf(X509* x) {
  // Starting from null makes i2d_X509 allocate the buffer, which must go back through OPENSSL_free
  // once it is copied.
  unsigned char* out = nullptr;
  const int n = i2d_X509(x, &out);
  if (n <= 0) return {};
  std::string der(reinterpret_cast<char*>(out), static_cast<std::size_t>(n));
  OPENSSL_free(out);
  return der;
}

std::int64_t Seconds(const ASN1_TIME* t) {
  std::tm tm{};
  if (t == nullptr || ASN1_TIME_to_tm(t, &tm) != 1) return 0;
  // tm counts years from 1900 and months from 0, while UtcSeconds takes calendar numbers: March
  // 2024 arrives as 124 and 2 and leaves as 2024 and 3.
  return UtcSeconds(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

// "AAAA-MM-DD", and with the time "AAAA-MM-DD HH:MM:SS", in UTC.
std::string Day(std::int64_t seconds) {
  const std::string s = UtcStamp(seconds);
  return s.substr(0, 4) + "-" + s.substr(4, 2) + "-" + s.substr(6, 2);
}
std::string Moment(std::int64_t seconds) {
  const std::string s = UtcStamp(seconds);
  return Day(seconds) + " " + s.substr(8, 2) + ":" + s.substr(10, 2) + ":" + s.substr(12, 2);
}

std::string NameLine(const X509_NAME* name) {
  std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
  // Two RFC 2253 habits are switched off: without DN_REV the entries keep the certificate's order,
  // and without ESC_MSB accented letters stay readable instead of becoming hex escapes.
  if (!bio || X509_NAME_print_ex(bio.get(), name, 0, (XN_FLAG_RFC2253 & ~XN_FLAG_DN_REV & ~ASN1_STRFLGS_ESC_MSB)) < 0) return {};
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio.get(), &data);
  // The text belongs to the BIO, so it is copied before bio is freed on return.
  return std::string(data, static_cast<std::size_t>(n));
}

// One entry of a name (its common name, its serialNumber), as text.
std::string Entry(const X509_NAME* name, int nid) {
  // Searching from -1 begins at the first entry, so the first one counts when a name repeats a
  // kind.
  const int at = X509_NAME_get_index_by_NID(name, nid, -1);
  if (at < 0) return {};
  const ASN1_STRING* s = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, at));
  unsigned char* text = nullptr;
  // A name may be stored in any of several ASN.1 string types; converting gives callers UTF-8
  // whatever the type. The buffer is OpenSSL's to free.
  const int n = ASN1_STRING_to_UTF8(&text, s);
  if (n < 0) return {};
  std::string out(reinterpret_cast<char*>(text), static_cast<std::size_t>(n));
  OPENSSL_free(text);
  return out;
}

// Drops everything but digits. Comparing the result with the input also serves as a test that a
// string is all digits, as CnpjOf and IssuedUtc do.
std::string Digits(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c >= '0' && c <= '9') out += c;
  return out;
}

// The shop a certificate names: the CNPJ after the last ':' of its common
// name ("NOME EMPRESARIAL:CNPJ"), else ICP-Brasil's CNPJ field of its
// alternative names (2.16.76.1.3.3).
std::string CnpjOf(X509* x) {
  const std::string cn = Entry(X509_get_subject_name(x), NID_commonName);
  // The last colon is used, so a company name may contain one itself. Unless exactly 14 digits
  // follow it, the alternative names are searched instead.
  if (const std::size_t colon = cn.rfind(':'); colon != std::string::npos) {
    const std::string digits = cn.substr(colon + 1);
    if (digits.size() == 14 && Digits(digits) == digits) return digits;
  }
  auto* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(x, NID_subject_alt_name, nullptr, nullptr));
  std::string cnpj;
  ASN1_OBJECT* icpCnpj = OBJ_txt2obj("2.16.76.1.3.3", 1);
  // The null tests sit in the loop condition so that both frees below are always reached; each
  // accepts null. The loop does not stop at a match, so the last matching entry of an accepted
  // string type counts.
  for (int i = 0; names != nullptr && icpCnpj != nullptr && i < sk_GENERAL_NAME_num(names); ++i) {
    const GENERAL_NAME* n = sk_GENERAL_NAME_value(names, i);
    if (n->type != GEN_OTHERNAME || OBJ_cmp(n->d.otherName->type_id, icpCnpj) != 0) continue;
    const ASN1_TYPE* v = n->d.otherName->value;
    if (v->type == V_ASN1_OCTET_STRING || v->type == V_ASN1_UTF8STRING || v->type == V_ASN1_PRINTABLESTRING ||
        v->type == V_ASN1_IA5STRING)
      cnpj = Digits(std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(v->value.asn1_string)),
                                static_cast<std::size_t>(ASN1_STRING_length(v->value.asn1_string))));
  }
  ASN1_OBJECT_free(icpCnpj);
  GENERAL_NAMES_free(names);
  return cnpj;
}

std::string Padded(const std::string& v, std::size_t width) {
  return v.size() < width ? std::string(width - v.size(), '0') + v : v;
}

}  // namespace

// A certificate's chain, judged once.
struct ChainVerdict {
  std::string problem;                // why it does not chain to an anchor; empty when it does
  // The signer's own dates stay apart from the window below, which Judge narrows by the other
  // certificates of the chain, so SignerProblem can say whether the signer's or an authority's
  // certificate was out of date.
  std::int64_t leafFrom = 0, leafTo = 0;
  std::int64_t from = 0, to = 0;      // where every certificate of the chain is valid
  std::string fromBy, toBy;           // the authority whose date bounds it
  std::string cnpj, serial;           // what it names
};

namespace {

// The names in the message are the signer's and its issuer's, even where the verifier stopped
// higher up the chain. Errors that come down to no trusted issuer being found share one wording.
std::string ChainProblem(int error, X509* leaf) {
  const std::string who = " (" + NameLine(X509_get_subject_name(leaf)) + ", issued by " +
                          NameLine(X509_get_issuer_name(leaf)) + ")";
  switch (error) {
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
      return "signed by a certificate no trusted authority issued" + who;
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
      return "its certificate's signature does not hold for its authority" + who;
    case X509_V_ERR_INVALID_CA:
      return "its certificate was issued by a certificate that is no authority's" + who;
    default:
      return std::string("its certificate does not chain to a trusted authority: ") + X509_verify_cert_error_string(error) + who;
  }
}

// Fills in the signer's dates, shop and device first, then builds the chain. When that fails,
// problem is set and from and to are still 0, so problem must be read before the window.
ChainVerdict Judge(X509_STORE* store, X509* leaf) {
  ChainVerdict v;
  v.leafFrom = Seconds(X509_get0_notBefore(leaf));
  v.leafTo = Seconds(X509_get0_notAfter(leaf));
  v.cnpj = CnpjOf(leaf);
  v.serial = Digits(Entry(X509_get_subject_name(leaf), NID_serialNumber));
  std::unique_ptr<X509_STORE_CTX, ContextFree> ctx(X509_STORE_CTX_new());
  // No extra certificates are offered (the null), so each issuer has to come from the anchors. Of
  // the flags set below, NO_CHECK_TIME leaves dates to SignerProblem, and PARTIAL_CHAIN lets any
  // anchor end the chain, so an intermediate authority can be trusted without its root.
  if (!ctx || X509_STORE_CTX_init(ctx.get(), store, leaf, nullptr) != 1) return v.problem = "out of memory", v;
  // The chain is built once, whatever the time; the time is the coupon's.
  X509_VERIFY_PARAM_set_flags(X509_STORE_CTX_get0_param(ctx.get()), X509_V_FLAG_NO_CHECK_TIME | X509_V_FLAG_PARTIAL_CHAIN);
  if (X509_verify_cert(ctx.get()) != 1) return v.problem = ChainProblem(X509_STORE_CTX_get_error(ctx.get()), leaf), v;
  // Starts from the widest window, which each authority can only narrow: 2010 to 2030 and 2015 to
  // 2025 leave 2015 to 2025. When the signer's certificate is itself an anchor and stands alone,
  // the window stays open and only its own dates count.
  v.from = std::numeric_limits<std::int64_t>::min();
  v.to = std::numeric_limits<std::int64_t>::max();
  STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(ctx.get());
  // Index 0 is the signer's certificate, whose dates are already in leafFrom and leafTo. On equal
  // dates the authority nearer to the signer keeps its name in the message, since the comparisons
  // are strict.
  for (int i = 1; i < sk_X509_num(chain); ++i) {
    X509* ca = sk_X509_value(chain, i);
    const std::string name = Entry(X509_get_subject_name(ca), NID_commonName);
    if (const std::int64_t f = Seconds(X509_get0_notBefore(ca)); f > v.from) v.from = f, v.fromBy = name;
    if (const std::int64_t t = Seconds(X509_get0_notAfter(ca)); t < v.to) v.to = t, v.toBy = name;
  }
  return v;
}

}  // namespace

struct TrustAnchors::State {
  std::unique_ptr<X509_STORE, StoreFree> store{X509_STORE_new()};
  std::size_t count = 0;
  // Held by pointer because OnceEach cannot be emptied or assigned; replacing the whole object is
  // how Add forgets old verdicts.
  std::unique_ptr<OnceEach<ChainVerdict>> verdicts = std::make_unique<OnceEach<ChainVerdict>>();  // by the signer's DER
};

TrustAnchors::TrustAnchors() : state_(std::make_unique<State>()) {}
// Defined here because State is complete only in this file, and unique_ptr needs the complete type
// to delete it.
TrustAnchors::~TrustAnchors() = default;

bool TrustAnchors::Add(const std::string& der, std::string* error) {
  Certificate x = FromDer(der);
  if (!x) return *error = "not an X.509 certificate", false;
  // The store takes its own reference to the certificate, so x may free its one on return.
  if (!state_->store || X509_STORE_add_cert(state_->store.get(), x.get()) != 1) return *error = "cannot be trusted", false;
  ++state_->count;
  // A new anchor can make a failed chain good, so earlier verdicts are dropped. This frees the
  // verdicts that VerdictOf handed out, so anchors must all be added before other threads start
  // checking signers.
  state_->verdicts = std::make_unique<OnceEach<ChainVerdict>>();
  return true;
}

std::size_t TrustAnchors::size() const { return state_->count; }

const ChainVerdict* TrustAnchors::VerdictOf(const std::string& certificate) const {
  // The key is the certificate's exact bytes. Bytes that do not parse are remembered as null, so
  // they are not parsed again for the next coupon.
  return state_->verdicts->Get(certificate, [&]() -> std::unique_ptr<ChainVerdict> {
    Certificate leaf = FromDer(certificate);
    if (!leaf) return nullptr;
    return std::make_unique<ChainVerdict>(Judge(state_->store.get(), leaf.get()));
  });
}

std::string TrustAnchors::SignerProblem(const std::string& certificate, const Coupon& c) const {
  const ChainVerdict* judged = VerdictOf(certificate);
  if (judged == nullptr) return "the signer's certificate is not an X.509 certificate";
  const ChainVerdict& v = *judged;
  // Has to come before the date tests, because a failed chain leaves its window at 0.
  if (!v.problem.empty()) return v.problem;
  std::int64_t issued = 0;
  if (!IssuedUtc(c, &issued)) return "its issue time " + c.dEmi + " " + c.hEmi + " is no time";
  const std::string day = c.dEmi.substr(0, 4) + "-" + c.dEmi.substr(4, 2) + "-" + c.dEmi.substr(6, 2);
  // Both ends of a window are inclusive: a coupon issued in the very second of notAfter still
  // passes. The signer's own dates are tested before its authorities', so they are the ones
  // reported when both fail.
  if (issued > v.leafTo) return "certificate expired on " + Day(v.leafTo) + ", coupon issued " + day;
  if (issued < v.leafFrom) return "certificate not valid before " + Day(v.leafFrom) + ", coupon issued " + day;
  if (issued > v.to) return "its authority's certificate (" + v.toBy + ") expired on " + Day(v.to) + ", coupon issued " + day;
  if (issued < v.from)
    return "its authority's certificate (" + v.fromBy + ") not valid before " + Day(v.from) + ", coupon issued " + day;
  if (v.cnpj != c.issuerCnpj)
    return "the certificate names the shop " + (v.cnpj.empty() ? std::string("of no CNPJ") : "CNPJ " + v.cnpj) +
           ", not emit/CNPJ " + c.issuerCnpj;
  // Padding both sides lets "123" and "000123" agree as "000000123". An empty serial is refused
  // first, since padding would turn it into nine zeros.
  if (v.serial.empty() || Padded(v.serial, 9) != Padded(c.nserieSAT, 9))
    return "the certificate names the device " + (v.serial.empty() ? std::string("of no serial number") : v.serial) +
           ", not ide/nserieSAT " + c.nserieSAT;
  return {};
}

bool ReadCertificates(const std::string& bytes, std::vector<std::string>* ders, std::string* error) {
  ders->clear();
  // The PEM marker decides the format, wherever it stands in the bytes. Without it the input must
  // be one DER certificate with nothing after it, as FromDer demands.
  if (bytes.find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
    if (!FromDer(bytes)) return *error = "neither PEM certificates nor one DER certificate", false;
    ders->push_back(bytes);
    return true;
  }
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
  while (bio) {
    X509* x = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr);
    if (x == nullptr) break;
    // Encoded back to DER, so callers get the same form from either kind of file.
    ders->push_back(DerOf(x));
    X509_free(x);
  }
  // The PEM reader reports even the plain end of its input as an error; clearing the queue keeps a
  // later OpenSSL call from seeming to have failed.
  ERR_clear_error();
  if (ders->empty()) return *error = "its PEM holds no certificate that can be read", false;
  return true;
}

bool DescribeCertificate(const std::string& der, CertificateFacts* f) {
  Certificate x = FromDer(der);
  if (!x) return false;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  // FromDer has refused trailing bytes, so hashing the whole input gives the certificate's usual
  // SHA-256 fingerprint.
  if (EVP_Digest(der.data(), der.size(), digest, &n, EVP_sha256(), nullptr) != 1) return false;
  f->sha256 = HexOf(std::string(reinterpret_cast<char*>(digest), n), kLowerHexDigits);
  f->subject = NameLine(X509_get_subject_name(x.get()));
  f->notBefore = Moment(Seconds(X509_get0_notBefore(x.get())));
  f->notAfter = Moment(Seconds(X509_get0_notAfter(x.get())));
  // X509_check_ca returns 0 for no authority and differing positive numbers by how the certificate
  // shows that it is one, hence the comparison instead of a test for 1.
  f->authority = X509_check_ca(x.get()) >= 1;
  return true;
}

bool IssuedUtc(const Coupon& c, std::int64_t* seconds) {
  // The lengths and digits must be settled first, because n reads fixed positions without checking
  // them. The offset is added after the conversion to seconds, so the date rolls over by itself:
  // 20240315 and 223000 become 01:30:00 UTC on 2024-03-16.
  if (c.dEmi.size() != 8 || c.hEmi.size() != 6 || Digits(c.dEmi + c.hEmi) != c.dEmi + c.hEmi) return false;
  const auto n = [](const std::string& s, std::size_t at, std::size_t len) {
    int v = 0;
    for (std::size_t i = at; i < at + len; ++i) v = v * 10 + (s[i] - '0');
    return v;
  };
  // Brasília's time, three hours behind UTC all year since 2019.
  *seconds = UtcSeconds(n(c.dEmi, 0, 4), n(c.dEmi, 4, 2), n(c.dEmi, 6, 2), n(c.hEmi, 0, 2), n(c.hEmi, 2, 2), n(c.hEmi, 4, 2)) +
             3 * 3600;
  return true;
}
