#include "emulator/xml_signature.h"

#include "emulator/emulator.h"
#include "emulator/signer.h"

namespace {

constexpr char kDsig[] = "http://www.w3.org/2000/09/xmldsig#";
constexpr char kC14n[] = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";

void Algorithm(XmlNode& parent, const std::string& name, const char* uri) {
  parent.add(name).attributes.emplace_back("Algorithm", uri);
}

}  // namespace

bool SignEnveloped(XmlNode& root, const XmlNode& signedElement, const DeviceState& device) {
  RsaKey key;
  if (device.certificate.empty() || !ReadKeyText(device.deviceKey, &key)) return false;
  // The documents have no namespace of their own, so the element's canonical
  // form is the element as written.
  const std::string digest = Base64(Sha256(WriteXml(signedElement)));
  auto signedInfo = std::make_unique<XmlNode>();
  signedInfo->name = "SignedInfo";
  Algorithm(*signedInfo, "CanonicalizationMethod", kC14n);
  Algorithm(*signedInfo, "SignatureMethod", "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256");
  XmlNode& reference = signedInfo->add("Reference");
  reference.attributes.emplace_back("URI", "#" + signedElement.attribute("Id"));
  XmlNode& transforms = reference.add("Transforms");
  Algorithm(transforms, "Transform", "http://www.w3.org/2000/09/xmldsig#enveloped-signature");
  Algorithm(transforms, "Transform", kC14n);
  Algorithm(reference, "DigestMethod", "http://www.w3.org/2001/04/xmlenc#sha256");
  reference.add("DigestValue", digest);

  // SignedInfo is canonicalised in its place, under Signature's namespace.
  signedInfo->attributes.emplace_back("xmlns", kDsig);
  const std::string value = SignRsaSha256(WriteXml(*signedInfo), key);
  signedInfo->attributes.clear();
  if (value.empty()) return false;

  XmlNode& signature = root.add("Signature");
  signature.attributes.emplace_back("xmlns", kDsig);
  signature.children.push_back(std::move(signedInfo));
  signature.add("SignatureValue", Base64(value));
  signature.add("KeyInfo").add("X509Data").add("X509Certificate", device.certificate);
  return true;
}
