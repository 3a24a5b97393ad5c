// The enveloped XML signature a device puts in each document it issues.
#pragma once

#include "emulator/emulator.h"
#include "emulator/xml_tree.h"

// Appends to root a Signature of signedElement (a child of root, found by
// its Id): the SHA-256 digest of its canonical form, signed RSA-SHA256 over
// the canonical SignedInfo by the device's key, with its certificate. False
// when the signing failed.
bool SignEnveloped(XmlNode& root, const XmlNode& signedElement, const DeviceState& device);
