// The enveloped XML signature a device puts in each document it issues.
#pragma once

#include "xml/xml.h"

// Appends to root a Signature of signedElement (a child of root, found by
// its Id): the SHA-256 digest of its canonical form, signed RSA-SHA256 over
// the canonical SignedInfo, with the signer's certificate. False when the
// signing failed.
bool SignEnveloped(XmlNode& root, const XmlNode& signedElement);
