// The device's signing key: SHA-256 digests and RSA-SHA256 signatures
// (PKCS #1 v1.5), with the emulator's own test key and certificate.
#pragma once

#include <string>

// The SHA-256 digest of the bytes.
std::string Sha256(const std::string& bytes);
// The signature of the bytes, as many bytes as the key's modulus; empty when
// the signing failed.
std::string SignRsaSha256(const std::string& bytes);
// The certificate of the key: DER in Base64, and PEM for --certificate.
const char* SignerCertificateBase64();
const char* SignerCertificatePem();
