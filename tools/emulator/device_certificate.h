// The device's certificate: issued by the emulator's test authority at
// activation, or requested (PKCS #10) for an ICP-Brasil authority to issue
// and installed when it comes back. Either names the shop as
// "NAME:CNPJ" in its common name and the device by its serialNumber.
#pragma once

#include <cstdint>
#include <string>

#include "emulator/signer.h"

struct DeviceIdentity {
  std::string cnpj, name, serial;
};

// A certificate of key for the device (DER), valid from..to (seconds since
// 1970 UTC), issued and signed by the emulator's authority; empty when the
// signing failed.
std::string IssueDeviceCertificate(const RsaKey& key, const DeviceIdentity& who, std::int64_t from, std::int64_t to);
// The device's request for a certificate of key, PEM; empty when the signing failed.
std::string CertificateRequestPem(const RsaKey& key, const DeviceIdentity& who);

// A certificate as a program sends it (PEM, or Base64 of PEM or of DER),
// as DER; false when it is none.
bool ReadSentCertificate(const std::string& text, std::string* der);
// What the device needs of a certificate (DER): its validity, and whether
// its key is key. False when it cannot be read.
bool ReadCertificate(const std::string& der, std::int64_t* from, std::int64_t* to);
bool CertifiesKey(const std::string& der, const RsaKey& key);
