#include "emulator/sale.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>

#include "emulator/xml.h"

namespace {

// Rejection detail codes of this device.
constexpr char kMalformed[] = "1999", kNoItem[] = "1008", kNoPayment[] = "1009", kUnderpaid[] = "1011",
               kBadItem[] = "1012", kBadBuyer[] = "1013", kBadIssuer[] = "1014";

Document Refuse(const char* code, const std::string& why) {
  Document d;
  d.rejection = code;
  d.message = "Rejeição: " + why;
  return d;
}

bool Digits(const std::string& s, size_t n) {
  if (s.size() != n) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

bool Amount(const std::string& s, double* out) {
  char* end = nullptr;
  *out = std::strtod(s.c_str(), &end);
  return !s.empty() && *end == '\0' && *out >= 0 && std::isfinite(*out);
}

long long Cents(double v, bool truncate) {
  return truncate ? static_cast<long long>(std::floor(v * 100 + 1e-6)) : std::llround(v * 100 + 1e-9);
}

std::string Money(long long cents) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lld.%02lld", cents / 100, cents % 100);
  return buf;
}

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

std::string PseudoSignature(const std::string& seed) {
  std::mt19937 rng(static_cast<unsigned>(std::hash<std::string>{}(seed)));
  std::string bytes(256, '\0');
  for (char& b : bytes) b = static_cast<char>(rng() & 0xFF);
  return Base64(bytes);
}

struct KeyParts {
  std::string key;
  std::string number;
  std::string random;
};

KeyParts NewKey(const DeviceState& state, const std::string& issuer, long couponNumber) {
  std::random_device rd;
  std::mt19937 rng(rd());
  char number[8];
  std::snprintf(number, sizeof number, "%06ld", couponNumber % 1000000);
  char uf[4];
  std::snprintf(uf, sizeof uf, "%02d", state.uf % 100);
  KeyParts k{std::string(uf) + Now("%y%m") + issuer + "59" + kDeviceSerial + number, number, RandomDigits(rng, 6)};
  k.key += k.random;
  k.key += static_cast<char>('0' + AccessKeyCheckDigit(k.key));
  return k;
}

// The identification block of a document this device issues.
void Identify(XmlNode& ide, const DeviceState& state, const KeyParts& k, const XmlNode* input) {
  ide.add("cUF", std::to_string(state.uf));
  ide.add("cNF", k.random);
  ide.add("mod", "59");
  ide.add("nserieSAT", kDeviceSerial);
  ide.add("nCFe", k.number);
  ide.add("dEmi", Now("%Y%m%d"));
  ide.add("hEmi", Now("%H%M%S"));
  ide.add("cDV", k.key.substr(43));
  ide.add("tpAmb", "2");
  ide.add("CNPJ", input ? input->at("CNPJ") : state.signatureCnpjs.substr(0, 14));
  ide.add("signAC", input ? input->at("signAC") : state.signature);
  ide.add("assinaturaQRCODE", PseudoSignature(k.key));
  ide.add("numeroCaixa", input ? input->at("numeroCaixa") : "001");
}

// Signs the document and hands it out as issued.
Document Issue(XmlNode& root, const XmlNode& inf, const KeyParts& k, const std::string& total, const std::string& buyer) {
  XmlNode& sig = root.add("Signature");
  sig.attributes.emplace_back("xmlns", "http://www.w3.org/2000/09/xmldsig#");
  sig.add("SignatureValue", PseudoSignature("sig" + k.key));
  Document d;
  d.accepted = true;
  d.xml = WriteXml(root);
  d.key = k.key;
  d.total = total;
  d.buyer = buyer;
  d.qrSignature = inf.child("ide")->at("assinaturaQRCODE");
  d.timestamp = Now("%Y%m%d%H%M%S");
  return d;
}

// The infCFe of a well-formed input under its expected root, or null with
// the refusal.
const XmlNode* InputDocument(const std::string& input, const std::string& root, std::unique_ptr<XmlNode>* doc,
                             Document* refused) {
  std::string error;
  *doc = ParseXml(input, &error);
  if (!*doc) {
    *refused = Refuse(kMalformed, "XML mal formado (" + error + ")");
    return nullptr;
  }
  const XmlNode* inf = (*doc)->name == root ? (*doc)->child("infCFe") : nullptr;
  if (inf == nullptr) *refused = Refuse(kMalformed, "XML sem " + root + "/infCFe");
  return inf;
}

}  // namespace

int AccessKeyCheckDigit(const std::string& digits) {
  int sum = 0, weight = 2;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    sum += (*it - '0') * weight;
    weight = weight == 9 ? 2 : weight + 1;
  }
  const int r = sum % 11;
  return r < 2 ? 0 : 11 - r;
}

Document MakeSale(const DeviceState& state, const std::string& input, long couponNumber) {
  std::unique_ptr<XmlNode> doc;
  Document refused;
  const XmlNode* inf = InputDocument(input, "CFe", &doc, &refused);
  if (inf == nullptr) return refused;
  const XmlNode* ide = inf->child("ide");
  const XmlNode* emit = inf->child("emit");
  const std::vector<const XmlNode*> items = inf->all("det");
  const XmlNode* pgto = inf->child("pgto");
  if (ide == nullptr || emit == nullptr) return Refuse(kMalformed, "XML sem ide ou emit");
  if (items.empty()) return Refuse(kNoItem, "CF-e sem itens (det)");
  if (pgto == nullptr || pgto->all("MP").empty()) return Refuse(kNoPayment, "CF-e sem meio de pagamento (pgto/MP)");
  const std::string issuer = emit->at("CNPJ");
  if (!Digits(issuer, 14)) return Refuse(kBadIssuer, "CNPJ do emitente inválido");
  const XmlNode* dest = inf->child("dest");
  std::string buyer = dest ? dest->at("CPF") : "";
  if (buyer.empty() && dest) buyer = dest->at("CNPJ");
  if (!buyer.empty() && !Digits(buyer, buyer.size() == 11 ? 11 : 14)) return Refuse(kBadBuyer, "CPF/CNPJ do destinatário inválido");

  const KeyParts k = NewKey(state, issuer, couponNumber);
  XmlNode root;
  root.name = "CFe";
  XmlNode& out = root.add("infCFe");
  out.attributes = {{"Id", "CFe" + k.key}, {"versao", "0.07"}, {"versaoDadosEnt", inf->attribute("versaoDadosEnt")},
                    {"versaoSB", "010000"}};
  Identify(out.add("ide"), state, k, ide);
  XmlNode& outEmit = out.add("emit");
  outEmit.add("CNPJ", issuer);
  outEmit.add("xNome", "LOJA EMULADA LTDA");
  outEmit.add("IE", emit->at("IE"));
  outEmit.add("cRegTrib", "3");
  outEmit.add("indRatISSQN", emit->at("indRatISSQN").empty() ? "N" : emit->at("indRatISSQN"));
  XmlNode& outDest = out.add("dest");
  if (!buyer.empty()) outDest.add(buyer.size() == 11 ? "CPF" : "CNPJ", buyer);

  long long totalProd = 0, totalItems = 0, totalDiscount = 0;
  for (const XmlNode* det : items) {
    const XmlNode* prod = det->child("prod");
    double qty = 0, unit = 0, discount = 0, other = 0;
    if (prod == nullptr || !Amount(prod->at("qCom"), &qty) || !Amount(prod->at("vUnCom"), &unit) || qty <= 0)
      return Refuse(kBadItem, "item " + det->attribute("nItem") + " com quantidade ou valor inválido");
    if (!prod->at("vDesc").empty() && !Amount(prod->at("vDesc"), &discount)) return Refuse(kBadItem, "desconto inválido");
    if (!prod->at("vOutro").empty() && !Amount(prod->at("vOutro"), &other)) return Refuse(kBadItem, "acréscimo inválido");
    const long long vProd = Cents(qty * unit, prod->at("indRegra") == "T");
    const long long vItem = vProd - Cents(discount, false) + Cents(other, false);
    if (vItem < 0) return Refuse(kBadItem, "desconto maior que o item");
    totalProd += vProd;
    totalDiscount += Cents(discount, false);
    totalItems += vItem;
    XmlNode& outDet = out.add("det");
    outDet.attributes = det->attributes;
    auto outProd = Copy(*prod);
    outProd->add("vProd", Money(vProd));
    outProd->add("vItem", Money(vItem));
    outDet.children.push_back(std::move(outProd));
    if (const XmlNode* tax = det->child("imposto")) outDet.children.push_back(Copy(*tax));
  }
  double subtotalDiscount = 0;
  Amount(inf->at("total/DescAcrEntr/vDescSubtot"), &subtotalDiscount);
  const long long total = totalItems - Cents(subtotalDiscount, false);
  long long paid = 0;
  for (const XmlNode* mp : pgto->all("MP")) {
    double v = 0;
    if (!Amount(mp->at("vMP"), &v)) return Refuse(kNoPayment, "valor de pagamento inválido");
    paid += Cents(v, false);
  }
  if (paid < total) return Refuse(kUnderpaid, "valor dos pagamentos inferior ao total do CF-e");

  XmlNode& outTotal = out.add("total");
  XmlNode& icms = outTotal.add("ICMSTot");
  icms.add("vICMS", "0.00");
  icms.add("vProd", Money(totalProd));
  icms.add("vDesc", Money(totalDiscount));
  outTotal.add("vCFe", Money(total));
  XmlNode& outPgto = out.add("pgto");
  for (const XmlNode* mp : pgto->all("MP")) outPgto.children.push_back(Copy(*mp));
  outPgto.add("vTroco", Money(paid - total));
  return Issue(root, out, k, Money(total), buyer);
}

Document MakeCancellation(const DeviceState& state, const std::string& input, long couponNumber) {
  std::unique_ptr<XmlNode> doc;
  Document refused;
  const XmlNode* inf = InputDocument(input, "CFeCanc", &doc, &refused);
  if (inf == nullptr) return refused;
  const KeyParts k = NewKey(state, state.lastSaleKey.substr(6, 14), couponNumber);
  XmlNode root;
  root.name = "CFeCanc";
  XmlNode& out = root.add("infCFe");
  out.attributes = {{"Id", "CFe" + k.key}, {"chCanc", "CFe" + state.lastSaleKey}, {"versao", "0.07"}};
  out.add("dEmi", Now("%Y%m%d"));
  out.add("hEmi", Now("%H%M%S"));
  Identify(out.add("ide"), state, k, inf->child("ide"));
  out.add("emit").add("CNPJ", state.lastSaleKey.substr(6, 14));
  XmlNode& dest = out.add("dest");
  if (!state.lastSaleBuyer.empty()) dest.add(state.lastSaleBuyer.size() == 11 ? "CPF" : "CNPJ", state.lastSaleBuyer);
  out.add("total").add("vCFe", state.lastSaleTotal);
  return Issue(root, out, k, state.lastSaleTotal, state.lastSaleBuyer);
}
