// The device's keys: SHA-256 digests and RSA-SHA256 signatures (PKCS #1
// v1.5) through libgcrypt, the device's own key drawn at its activation,
// and the test certification authority of the build that certifies it.
#pragma once

#include <string>

#include "lib/core/sha256.h"

// An RSA key as big-endian hexadecimal numbers, upper case.
struct RsaKey {
  std::string n, e, d;
  bool empty() const { return n.empty(); }
};

// The SHA-1 digest of the bytes (a certificate's key identifier).
std::string Sha1(const std::string& bytes);
// The signature of the bytes by key, as many bytes as its modulus; empty
// when the signing failed.
std::string SignRsaSha256(const std::string& bytes, const RsaKey& key);
// An RSA-2048 key for a device, drawn at random from those the build made.
RsaKey DrawDeviceKey();
// The key as the state file keeps it ("N:E:D"), and back.
std::string KeyText(const RsaKey& key);
bool ReadKeyText(const std::string& text, RsaKey* key);

// The test certification authority the emulator's devices are certified
// by: made for each build, trusted only by the tests. Its certificate as
// DER, and as PEM for --certificate.
const RsaKey& AuthorityKey();
std::string AuthorityCertificate();
const char* AuthorityCertificatePem();
