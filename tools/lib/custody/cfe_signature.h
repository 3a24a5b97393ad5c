// The device's signature of a CF-e, checked as an auditor's verifier checks
// it: the enveloped XML signature over the very infCFe whose fields were
// read, with the certificate that the document itself carries.
#pragma once

#include <string>

#include "lib/core/coupon.h"

// Empty when the signature holds; otherwise what is wrong with it. Only the
// algorithms devices use are accepted: C14N 1.0, SHA-256, RSA-SHA256, and
// one reference, to the infCFe. *certificate gets the signer's certificate
// (DER) once it is read.
std::string SignatureProblem(const CouponDocument& d, std::string* certificate = nullptr);
