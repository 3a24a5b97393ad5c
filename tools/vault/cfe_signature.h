// The device's signature of a CF-e, checked as an auditor's verifier checks
// it: the enveloped XML signature over infCFe, with the certificate that the
// document itself carries.
#pragma once

#include <string>

// Empty when the signature holds; otherwise what is wrong with it. Only the
// algorithms devices use are accepted: C14N 1.0, SHA-256, RSA-SHA256.
std::string SignatureProblem(const std::string& xml);
