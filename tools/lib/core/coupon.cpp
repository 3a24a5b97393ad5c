/*
 * Turns the XML of a CF-e, or of its cancellation, into a Coupon of plain strings, or into the
 * reason why it is not one. ReadCouponDocument works in a fixed order: it parses, checks the root,
 * lets ShapeProblem vet every element and find infCFe and Signature, and only then copies the
 * fields by name. Absent fields stay empty during the copy; Missing and NotDecimal judge the
 * result afterwards. ReadCoupon takes the same path and keeps only the coupon.
 */
#include "lib/core/coupon.h"

#include <set>

namespace {

constexpr char kDevelopmentSignature[] = "SGR-SAT SISTEMA DE GESTAO E RETAGUARDA DO SAT";

// The values are given by position, so their order must stay that of Address's members. No element
// gives an empty address.
Address ReadAddress(const XmlElement* n) {
  if (n == nullptr) return {};
  return {n->at("xLgr"), n->at("nro"), n->at("xCpl"), n->at("xBairro"), n->at("xMun"), n->at("UF"), n->at("CEP")};
}

// The digits of an Id "CFe" + 44 digits; empty when it is none.
std::string KeyOf(const std::string& id) {
  // 47 is the 3 letters and 44 digits. A malformed Id comes back empty like an absent one, so
  // Missing reports both in the same way.
  if (id.size() != 47 || (id.compare(0, 3, "CFe") != 0 && id.compare(0, 3, "Cfe") != 0)) return {};
  for (size_t i = 3; i < id.size(); ++i)
    if (id[i] < '0' || id[i] > '9') return {};
  return id.substr(3);
}

// Each det gives an item, even one without prod: its fields then stay empty and Missing refuses
// the coupon, naming the item by its nItem.
void ReadItems(const XmlElement& inf, Coupon* c) {
  for (const XmlElement* det : inf.all("det")) {
    CouponItem item;
    item.nItem = det->attribute("nItem");
    const XmlElement* prod = det->child("prod");
    if (prod != nullptr) {
      item.cProd = prod->at("cProd");
      item.xProd = prod->at("xProd");
      item.qCom = prod->at("qCom");
      item.uCom = prod->at("uCom");
      item.vUnCom = prod->at("vUnCom");
      item.vProd = prod->at("vProd");
      item.vDesc = prod->at("vDesc");
      item.vOutro = prod->at("vOutro");
      item.vRatDesc = prod->at("vRatDesc");
      item.vRatAcr = prod->at("vRatAcr");
      for (const XmlElement* note : prod->all("obsFiscoDet"))
        item.notes.emplace_back(note->attribute("xCampoDet"), note->at("xTextoDet"));
    }
    if (const XmlElement* tax = det->child("imposto")) {
      item.vItem12741 = tax->at("vItem12741");
      // The presence of ISSQN alone marks the item as a service, whatever its fields hold.
      if (const XmlElement* iss = tax->child("ISSQN")) {
        item.service = true;
        item.vDeducISSQN = iss->at("vDeducISSQN");
        item.vBCISSQN = iss->at("vBC");
      }
    }
    c->items.push_back(std::move(item));
  }
}

void ReadTotals(const XmlElement& inf, Coupon* c) {
  const XmlElement* total = inf.child("total");
  // Not an error here: vCFe stays empty, and Missing reports it as total/vCFe.
  if (total == nullptr) return;
  c->vProd = total->at("ICMSTot/vProd");
  c->vDesc = total->at("ICMSTot/vDesc");
  c->vOutro = total->at("ICMSTot/vOutro");
  c->vDescSubtot = total->at("DescAcrEntr/vDescSubtot");
  c->vAcresSubtot = total->at("DescAcrEntr/vAcresSubtot");
  c->vCFe = total->at("vCFe");
  c->vCFeLei12741 = total->at("vCFeLei12741");
}

void ReadNotes(const XmlElement& inf, Coupon* c) {
  // The tax office's notes sit in infAdic, and in older layouts in ide too.
  for (const char* where : {"infAdic", "ide", "emit"}) {
    // Notes are gathered in the order of this list, which need not be their order in the document.
    const XmlElement* n = inf.child(where);
    if (n == nullptr) continue;
    for (const XmlElement* note : n->all("obsFisco")) c->taxOfficeNotes.emplace_back(note->attribute("xCampo"), note->at("xTexto"));
  }
  c->infCpl = inf.at("infAdic/infCpl");
}

// The first required field the coupon lacks, or empty.
std::string Missing(const Coupon& c) {
  const std::pair<const char*, const std::string*> required[] = {
      {"infCFe@Id", &c.key},         {"ide/nserieSAT", &c.nserieSAT}, {"ide/dEmi", &c.dEmi},
      {"ide/hEmi", &c.hEmi},         {"emit/CNPJ", &c.issuerCnpj},    {"total/vCFe", &c.vCFe},
      {"ide/assinaturaQRCODE", &c.assinaturaQRCODE},
  };
  for (const auto& [name, value] : required)
    if (value->empty()) return name;
  // A date or time of the wrong length is reported under its name, just as an absent one is.
  if (c.dEmi.size() != 8 || c.hEmi.size() != 6) return c.dEmi.size() != 8 ? "ide/dEmi" : "ide/hEmi";
  // chCanc has been through KeyOf, so a malformed key counts as absent here too.
  if (c.cancellation && c.chCanc.empty()) return "infCFe@chCanc";
  // A cancellation may come without items, but those it does have must pass the loop below.
  if (!c.cancellation && c.items.empty()) return "det";
  for (const CouponItem& item : c.items)
    if (item.xProd.empty() || item.vProd.empty() || item.qCom.empty())
      return "det[" + item.nItem + "]/prod/" + (item.xProd.empty() ? "xProd" : item.vProd.empty() ? "vProd" : "qCom");
  return {};
}

// A decimal number as the layout writes one: digits, a point and digits, a
// leading minus; "NaN", "inf" or "1e3" would print as nonsense on a fiscal document.
bool Decimal(const std::string& s) {
  // "-12.50" and "7" pass; "-", ".5" and "5." fail, since a digit is required on both sides of a
  // point. A leading plus fails as well.
  size_t at = !s.empty() && s[0] == '-' ? 1 : 0;
  const size_t whole = at;
  while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
  if (at == whole) return false;
  if (at == s.size()) return true;
  if (s[at] != '.' || ++at == s.size()) return false;
  while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
  return at == s.size();
}

// The first amount or quantity that is there and is no decimal number, or
// empty; a name is made only for the one found.
std::string NotDecimal(const Coupon& c) {
  // An empty value passes, because many of these fields are optional; the required ones were
  // caught by Missing before.
  const auto bad = [](const std::string& v) { return !v.empty() && !Decimal(v); };
  const std::pair<const char*, const std::string*> totals[] = {
      {"total/ICMSTot/vProd", &c.vProd},   {"total/ICMSTot/vDesc", &c.vDesc},
      {"total/ICMSTot/vOutro", &c.vOutro}, {"total/DescAcrEntr/vDescSubtot", &c.vDescSubtot},
      {"total/DescAcrEntr/vAcresSubtot", &c.vAcresSubtot}, {"total/vCFe", &c.vCFe},
      {"total/vCFeLei12741", &c.vCFeLei12741}, {"pgto/vTroco", &c.vTroco}};
  for (const auto& [name, value] : totals)
    if (bad(*value)) return name;
  for (const CouponItem& item : c.items) {
    const std::pair<const char*, const std::string*> fields[] = {
        {"prod/qCom", &item.qCom},         {"prod/vUnCom", &item.vUnCom},
        {"prod/vProd", &item.vProd},       {"prod/vDesc", &item.vDesc},
        {"prod/vOutro", &item.vOutro},     {"prod/vRatDesc", &item.vRatDesc},
        {"prod/vRatAcr", &item.vRatAcr},   {"imposto/vItem12741", &item.vItem12741},
        {"imposto/ISSQN/vDeducISSQN", &item.vDeducISSQN}, {"imposto/ISSQN/vBC", &item.vBCISSQN}};
    for (const auto& [name, value] : fields)
      if (bad(*value)) return "det[" + item.nItem + "]/" + name;
  }
  for (const CouponPayment& p : c.payments)
    if (bad(p.vMP)) return "pgto/MP/vMP";
  return {};
}

// An element for messages: its name as written.
std::string Named(const XmlElement& e) { return "<" + std::string(e.name) + ">"; }

// What a CF-e never holds, the first found; empty when the document is
// one's shape. A CF-e has no namespace but xmldsig's, on its Signature and
// all that it holds; one infCFe and at most one Signature, both the root's
// children; each Id once.
std::string ShapeProblem(const XmlDocument& d, const XmlElement** inf, const XmlElement** signature) {
  const std::vector<XmlElement>& all = d.elements();
  // Marks the Signature and everything below it. This works in one pass only because a parent
  // stands before its children in elements(), so its mark is already set when a child looks it up.
  std::vector<bool> inSignature(all.size(), false);
  std::set<std::string_view> ids;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const XmlElement& e = all[i];
    // Matched by local name, so a Signature under another prefix or namespace is found and refused
    // rather than passed over. Both output pointers must be null on entry, as a set one means
    // "already found".
    if (e.local == "Signature") {
      if (*signature != nullptr) return "more than one Signature";
      if (e.parentElement() != d.root() || e.ns != kXmlDsig) return "its Signature, " + Named(e) + ", is not the CF-e's own";
      *signature = &e;
    }
    inSignature[i] = &e == *signature || (!e.isRoot() && inSignature[e.parent]);
    // Inside the Signature the namespace must be xmldsig's, and outside it there must be none. An
    // infCFe placed inside the Signature therefore fails either here or at the check of its parent
    // and namespace below.
    if (e.ns != (inSignature[i] ? kXmlDsig : std::string_view()))
      return "the element " + Named(e) + " is in the namespace \"" + std::string(e.ns) +
             "\": a CF-e has none but xmldsig's, on its Signature";
    if (e.local == "infCFe") {
      if (*inf != nullptr) return "a second infCFe, " + Named(e) + ": a CF-e has one";
      if (e.parentElement() != d.root() || !e.ns.empty()) return "its infCFe, " + Named(e) + ", is not the CF-e's own";
      *inf = &e;
    }
    // Declarations are checked apart from use: a foreign namespace is refused even if no element
    // or attribute takes it. An empty URI is let through, as it only cancels a default namespace.
    for (std::uint32_t n = 0; n < e.namespaceCount; ++n) {
      const std::string_view uri = e.namespaces()[n].uri;
      if (!uri.empty() && uri != kXmlDsig) return Named(e) + " declares the namespace \"" + std::string(uri) + "\", which a CF-e does not use";
    }
    for (std::uint32_t n = 0; n < e.attributeCount; ++n) {
      const XmlAttribute& a = e.attributes()[n];
      if (!a.ns.empty())
        return "the attribute " + std::string(a.name) + " of " + Named(e) + " is in the namespace \"" + std::string(a.ns) +
               "\": a CF-e's attributes have none";
      // An XML signature points to what it signs by Id, so a repeated one would leave open which
      // element is meant. The set covers the whole document, the Signature's elements included.
      if (a.local == "Id" && !ids.insert(a.value).second) return "the Id " + std::string(a.value) + " is given twice";
    }
  }
  return {};
}

}  // namespace

// The development signature marks a test coupon even when tpAmb says otherwise.
bool Coupon::test() const { return tpAmb == "2" || signAC == kDevelopmentSignature; }

// Five parts between bars. Date and time run together as one part of 8 + 6 = 14 characters,
// lengths that Missing has enforced on a coupon read here.
std::string Coupon::qrData() const { return key + "|" + dEmi + hEmi + "|" + vCFe + "|" + buyer() + "|" + assinaturaQRCODE; }

// On failure c is left as it was.
bool ReadCoupon(const std::string& xml, Coupon* c, std::string* error) {
  CouponDocument d;
  if (!ReadCouponDocument(xml, &d, error)) return false;
  *c = std::move(d.coupon);
  return true;
}

// On failure d->coupon is untouched, but d->xml and the two pointers may already have changed. The
// pointers refer to elements of d->xml, so they are of use only while that document stays as read.
bool ReadCouponDocument(std::string_view xml, CouponDocument* d, std::string* error) {
  std::string why;
  XmlDocument& document = d->xml;
  // Needed when d is used again: ShapeProblem would take an old pointer for an element already
  // found and report a second one.
  d->infCFe = d->signature = nullptr;
  if (!document.Read(xml, &why)) {
    *error = "malformed XML (" + why + ")";
    return false;
  }
  const XmlElement* root = document.root();
  // The names must match exactly, and a root in a namespace is refused even if its local name is
  // right.
  if ((root->local != "CFe" && root->local != "CFeCanc") || !root->ns.empty()) {
    *error = "not a CF-e (root element " + std::string(root->name) + ")";
    return false;
  }
  if (const std::string shape = ShapeProblem(document, &d->infCFe, &d->signature); !shape.empty()) {
    *error = "not a CF-e's own document: " + shape;
    return false;
  }
  const XmlElement* inf = d->infCFe;
  // ShapeProblem objects to a second or misplaced infCFe but not to the lack of one, so that is
  // caught here.
  if (inf == nullptr) {
    *error = "missing field " + std::string(root->name) + "/infCFe";
    return false;
  }
  // What the program sent the device, the natural first try: no Id, since
  // only the device gives the coupon its key.
  if (inf->attribute("Id").empty() && (!inf->attribute("versaoDadosEnt").empty() || root->local == "CFeCanc")) {
    *error = "this is what a program sends the device (dadosVenda or dadosCancelamento), not what it issued: the "
             "receipt needs the device's reply (EnviarDadosVenda's or CancelarUltimaVenda's, as a .sat archive file "
             "holds it) or the CF-e it issued (that reply's field 7, decoded)";
    return false;
  }
  Coupon out;
  // Decides which rules Missing applies: a cancellation needs chCanc, a sale needs items.
  out.cancellation = root->local == "CFeCanc";
  out.key = KeyOf(inf->attribute("Id"));
  out.chCanc = KeyOf(inf->attribute("chCanc"));
  const XmlElement* ide = inf->child("ide");
  if (ide != nullptr) {
    out.nCFe = ide->at("nCFe");
    out.nserieSAT = ide->at("nserieSAT");
    out.dEmi = ide->at("dEmi");
    out.hEmi = ide->at("hEmi");
    out.tpAmb = ide->at("tpAmb");
    out.signAC = ide->at("signAC");
    out.assinaturaQRCODE = ide->at("assinaturaQRCODE");
    out.cUF = ide->at("cUF");
    out.cNF = ide->at("cNF");
    out.mod = ide->at("mod");
    out.cDV = ide->at("cDV");
  }
  // A cancellation also carries its dates beside ide.
  if (out.dEmi.empty()) out.dEmi = inf->at("dEmi");
  if (out.hEmi.empty()) out.hEmi = inf->at("hEmi");
  if (const XmlElement* emit = inf->child("emit")) {
    out.issuerCnpj = emit->at("CNPJ");
    out.issuerName = emit->at("xNome");
    out.tradeName = emit->at("xFant");
    out.ie = emit->at("IE");
    out.im = emit->at("IM");
    out.issuerAddress = ReadAddress(emit->child("enderEmit"));
  }
  if (const XmlElement* dest = inf->child("dest")) {
    out.buyerCpf = dest->at("CPF");
    out.buyerCnpj = dest->at("CNPJ");
    out.buyerName = dest->at("xNome");
  }
  // The element's presence makes it a delivery, even if its address fields are empty. The address
  // sits directly in entrega, with no element between as in emit.
  if (const XmlElement* entrega = inf->child("entrega")) {
    out.delivery = true;
    out.deliveryAddress = ReadAddress(entrega);
  }
  ReadItems(*inf, &out);
  ReadTotals(*inf, &out);
  // A coupon without pgto is accepted, with no payments and an empty vTroco.
  if (const XmlElement* pgto = inf->child("pgto")) {
    for (const XmlElement* mp : pgto->all("MP")) out.payments.push_back({mp->at("cMP"), mp->at("vMP")});
    out.vTroco = pgto->at("vTroco");
  }
  ReadNotes(*inf, &out);
  // Comes before NotDecimal, which lets empty values pass and so relies on the required ones being
  // there.
  if (const std::string missing = Missing(out); !missing.empty()) {
    *error = "missing field " + missing;
    return false;
  }
  if (const std::string bad = NotDecimal(out); !bad.empty()) {
    *error = "the field " + bad + " is not a decimal number";
    return false;
  }
  // Moved only once both checks have passed, so the caller never receives a half-checked coupon.
  d->coupon = std::move(out);
  return true;
}
