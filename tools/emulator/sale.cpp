/*
 * Turns the till's XML into a signed fiscal document, either a sale or the cancellation of the
 * last sale. Both entry points take the same path: parse and check the input, draw a new access
 * key, build a fresh output tree from the input, the device state and the shop's settings, then
 * sign and serialise it. A failure on the way comes back as a Document with its failures filled in
 * and no XML. The device is only read here; the caller advances the coupon counter and records the
 * last sale once a document is accepted.
 */
#include "emulator/sale.h"

#include <cstdio>
#include <functional>
#include <random>

#include "lib/core/text_encoding.h"
#include "emulator/xml_tree.h"
#include "emulator/xml_signature.h"

namespace {

// Document::accepted() only looks at whether the list is empty, so a refusal has to carry at least
// one failure.
Document Refused(std::vector<Failure> failures) {
  Document d;
  d.failures = std::move(failures);
  return d;
}

// Integer cents avoid rounding, and the padding keeps the leading zero: 1205 gives "12.05", 5
// gives "0.05".
std::string Money(long long cents) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lld.%02lld", cents / 100, cents % 100);
  return buf;
}

// Deep copy by recursion. Nodes own their children, so a subtree of the input can't be shared with
// the output tree.
std::unique_ptr<XmlNode> Copy(const XmlNode& n) {
  auto c = std::make_unique<XmlNode>();
  c->name = n.name;
  c->attributes = n.attributes;
  c->text = n.text;
  for (const auto& k : n.children) c->children.push_back(Copy(*k));
  return c;
}

std::string RandomDigits(std::mt19937& rng, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>('0' + rng() % 10);
  return s;
}

// Filler with the shape of a 256-byte signature, not made with any key. The generator is seeded
// from the text, so within one run the same access key yields the same value.
std::string PseudoSignature(const std::string& seed) {
  std::mt19937 rng(static_cast<unsigned>(std::hash<std::string>{}(seed)));
  std::string bytes(256, '\0');
  for (char& b : bytes) b = static_cast<char>(rng() & 0xFF);
  return Base64(bytes);
}

// The number and random digits are also inside the key; they are kept apart because the ide block
// repeats them as nCFe and cNF.
struct KeyParts {
  std::string key;
  std::string number;
  std::string random;
  std::string issuedAt;  // AAAAMMDDHHMMSS: the device clock read once, for the key, dEmi, hEmi and the reply
};

// Key layout by offset: 0 state code (2), 2 year and month (4), 6 issuer CNPJ (14), 20 model "59"
// (2), 22 device serial (9), 31 coupon number (6), 37 random digits (6), 43 check digit. Other
// code cuts the key at these offsets, so a change of any width must be followed there.
KeyParts NewKey(const DeviceState& state, const std::string& issuer, long couponNumber) {
  std::random_device rd;
  std::mt19937 rng(rd());
  char number[8];
  // The number wraps to stay six digits wide: coupon 1000001 becomes "000001".
  std::snprintf(number, sizeof number, "%06ld", couponNumber % 1000000);
  char uf[4];
  std::snprintf(uf, sizeof uf, "%02d", state.uf % 100);
  const std::string now = Now("%Y%m%d%H%M%S");
  KeyParts k{std::string(uf) + now.substr(2, 4) + issuer + "59" + kDeviceSerial + number, number, RandomDigits(rng, 6),
             now};
  // The random digits must go in before the check digit, which is computed over all 43 digits
  // preceding it.
  k.key += k.random;
  k.key += static_cast<char>('0' + Mod11Digit(k.key, 9));
  return k;
}

// Optional fields are left out altogether when empty, rather than written as empty elements.
void AddGiven(XmlNode& parent, const std::string& name, const std::string& text) {
  if (!text.empty()) parent.add(name, text);
}

// The issuer's block as the device's parametrization fills it.
XmlNode& Issuer(XmlNode& inf, const std::string& cnpj, const Shop& shop) {
  XmlNode& emit = inf.add("emit");
  emit.add("CNPJ", cnpj);
  emit.add("xNome", shop.xNome);
  AddGiven(emit, "xFant", shop.xFant);
  XmlNode& address = emit.add("enderEmit");
  AddGiven(address, "xLgr", shop.xLgr);
  AddGiven(address, "nro", shop.nro);
  AddGiven(address, "xCpl", shop.xCpl);
  AddGiven(address, "xBairro", shop.xBairro);
  AddGiven(address, "xMun", shop.xMun);
  AddGiven(address, "CEP", shop.CEP);
  emit.add("IE", shop.IE);
  AddGiven(emit, "IM", shop.IM);
  // Returned so that a sale can append its tax regime fields; a cancellation ignores it.
  return emit;
}

// The buyer's block: the CPF or CNPJ, and the name where the sale gave one.
void Buyer(XmlNode& inf, const std::string& buyer, const std::string& name) {
  XmlNode& dest = inf.add("dest");
  // Eleven characters mean a CPF, any other length a CNPJ. With no buyer the dest element is still
  // written, without a number.
  if (!buyer.empty()) dest.add(buyer.size() == 11 ? "CPF" : "CNPJ", buyer);
  AddGiven(dest, "xNome", name);
}

// The identification block of a document this device issues.
void Identify(XmlNode& ide, const DeviceState& state, const KeyParts& k, const XmlNode* input) {
  ide.add("cUF", std::to_string(state.uf));
  ide.add("cNF", k.random);
  ide.add("mod", "59");
  ide.add("nserieSAT", kDeviceSerial);
  ide.add("nCFe", k.number);
  ide.add("dEmi", k.issuedAt.substr(0, 8));
  ide.add("hEmi", k.issuedAt.substr(8));
  // Offset 43 is the check digit, the last of the 44.
  ide.add("cDV", k.key.substr(43));
  ide.add("tpAmb", "2");
  // Without an ide in the input, the association data stands in: the first 14 of its 28 digits are
  // the software house, the rest the issuer.
  ide.add("CNPJ", input ? input->at("CNPJ") : state.signatureCnpjs.substr(0, 14));
  ide.add("signAC", input ? input->at("signAC") : state.signature);
  ide.add("assinaturaQRCODE", PseudoSignature(k.key));
  ide.add("numeroCaixa", input ? input->at("numeroCaixa") : "001");
}

// Signs the document and hands it out as issued.
Document Issue(XmlNode& root, const XmlNode& inf, const KeyParts& k, const std::string& total, const std::string& buyer,
               const DeviceState& device) {
  // The tree must be complete by now: a change to the signed content after this step would
  // invalidate the signature.
  if (!SignEnveloped(root, inf, device)) return Refused({Rejection("1999", "Signature")});
  Document d;
  d.xml = WriteXml(root);
  d.key = k.key;
  d.total = total;
  d.buyer = buyer;
  // Needs the ide block, so Identify has to run on inf before Issue.
  d.qrSignature = inf.child("ide")->at("assinaturaQRCODE");
  d.timestamp = k.issuedAt;
  return d;
}

// The infCFe of a well-formed UTF-8 input under its expected root, or null
// with the refusal.
const XmlNode* InputDocument(const std::string& input, const std::string& root, std::unique_ptr<XmlNode>* doc,
                             Document* refused) {
  // The result points into the tree held by *doc, so the caller must keep doc alive as long as it
  // uses the pointer.
  if (!ValidUtf8(input)) {
    *refused = Refused({Rejection("1999", "documento fora da codificação UTF-8")});
    return nullptr;
  }
  std::string error;
  *doc = ParseXml(input, &error);
  if (!*doc) {
    *refused = Refused({Rejection("1999", "XML mal formado (" + error + ")")});
    return nullptr;
  }
  // A wrong root and a missing infCFe get the same refusal, which names the expected path, such as
  // "CFe/infCFe".
  const XmlNode* inf = (*doc)->name == root ? (*doc)->child("infCFe") : nullptr;
  if (inf == nullptr) *refused = Refused({Rejection("1999", root + "/infCFe")});
  return inf;
}

}  // namespace

// Also serves the end-to-end test, which discards the coupon number afterwards; recording anything
// on the device here would make a test count as a sale.
Document MakeSale(const Device& device, const std::string& input, long couponNumber) {
  std::unique_ptr<XmlNode> doc;
  Document refused;
  const XmlNode* inf = InputDocument(input, "CFe", &doc, &refused);
  if (inf == nullptr) return refused;
  SaleFigures figures;
  // Besides the failures, this fills the figures from which the amounts below are written, so it
  // must come before any building.
  std::vector<Failure> failures = CheckSale(*inf, device.state, device.habits, &figures);
  if (!failures.empty()) return Refused(std::move(failures));
  const DeviceState& state = device.state;
  const std::string issuer = inf->at("emit/CNPJ");
  const std::string& buyer = figures.buyer;

  // Drawn once per document: the Id, the ide block and the reply must all show the same key and
  // time.
  const KeyParts k = NewKey(state, issuer, couponNumber);
  XmlNode root;
  root.name = "CFe";
  XmlNode& out = root.add("infCFe");
  out.attributes = {{"Id", "CFe" + k.key}, {"versao", "0.07"}, {"versaoDadosEnt", inf->attribute("versaoDadosEnt")},
                    {"versaoSB", "010000"}};
  Identify(out.add("ide"), state, k, inf->child("ide"));
  XmlNode& outEmit = Issuer(out, issuer, device.habits.shop);
  outEmit.add("cRegTrib", "1");
  AddGiven(outEmit, "cRegTribISSQN", inf->at("emit/cRegTribISSQN"));
  // An absent or empty indicator becomes "N", so the element is present in every sale.
  outEmit.add("indRatISSQN", inf->at("emit/indRatISSQN").empty() ? "N" : inf->at("emit/indRatISSQN"));
  Buyer(out, buyer, inf->at("dest/xNome"));

  const std::vector<const XmlNode*> items = inf->all("det");
  // figures.items is matched to the det elements by position, so both must keep the input's order
  // and have the same length.
  for (size_t i = 0; i < items.size(); ++i) {
    const XmlNode* det = items[i];
    XmlNode& outDet = out.add("det");
    outDet.attributes = det->attributes;
    // The dereference relies on the checks above having settled that each det has a prod.
    auto outProd = Copy(*det->child("prod"));
    // The computed amounts are appended after the till's own product fields.
    outProd->add("vProd", Money(figures.items[i].vProd));
    outProd->add("vItem", Money(figures.items[i].vItem));
    outDet.children.push_back(std::move(outProd));
    if (const XmlNode* tax = det->child("imposto")) outDet.children.push_back(Copy(*tax));
  }
  XmlNode& outTotal = out.add("total");
  XmlNode& icms = outTotal.add("ICMSTot");
  icms.add("vICMS", "0.00");
  icms.add("vProd", Money(figures.totalProd));
  icms.add("vDesc", Money(figures.totalDiscount));
  outTotal.add("vCFe", Money(figures.total));
  // The till's adjustment and its estimate of the taxes (which clients read
  // back and receipts print) stay as the till sent them.
  if (const XmlNode* total = inf->child("total"))
    for (const char* kept : {"DescAcrEntr", "vCFeLei12741"})
      if (const XmlNode* node = total->child(kept)) outTotal.children.push_back(Copy(*node));
  XmlNode& outPgto = out.add("pgto");
  if (const XmlNode* pgto = inf->child("pgto"))
    for (const XmlNode* mp : pgto->all("MP")) outPgto.children.push_back(Copy(*mp));
  // Change is written even when it is zero: 5000 cents paid on a total of 4750 gives "2.50".
  outPgto.add("vTroco", Money(figures.paid - figures.total));
  if (const std::string note = inf->at("infAdic/infCpl"); !note.empty()) out.add("infAdic").add("infCpl", note);
  return Issue(root, out, k, Money(figures.total), buyer, device.state);
}

// The key argument is used only for the check; the document itself is built from the last sale
// kept in the device state.
Document MakeCancellation(const Device& device, const std::string& key, const std::string& input, long couponNumber) {
  std::unique_ptr<XmlNode> doc;
  Document refused;
  const XmlNode* inf = InputDocument(input, "CFeCanc", &doc, &refused);
  if (inf == nullptr) return refused;
  if (std::vector<Failure> failures = CheckCancellation(key, *inf, device.state, device.habits); !failures.empty())
    return Refused(std::move(failures));
  const DeviceState& state = device.state;
  // The issuer is cut out of the cancelled sale's key. substr throws if that key has fewer than
  // six characters, so this must stay behind the check above.
  const KeyParts k = NewKey(state, state.lastSaleKey.substr(6, 14), couponNumber);
  XmlNode root;
  root.name = "CFeCanc";
  XmlNode& out = root.add("infCFe");
  // A cancellation has an access key and coupon number of its own; chCanc is what ties it to the
  // sale.
  out.attributes = {{"Id", "CFe" + k.key}, {"chCanc", "CFe" + state.lastSaleKey}, {"versao", "0.07"}};
  out.add("dEmi", k.issuedAt.substr(0, 8));
  out.add("hEmi", k.issuedAt.substr(8));
  Identify(out.add("ide"), state, k, inf->child("ide"));
  Issuer(out, state.lastSaleKey.substr(6, 14), device.habits.shop);
  Buyer(out, state.lastSaleBuyer, {});
  // The stored total is already formatted text and goes in unchanged, so it matches the sale's to
  // the character.
  out.add("total").add("vCFe", state.lastSaleTotal);
  return Issue(root, out, k, state.lastSaleTotal, state.lastSaleBuyer, state);
}
