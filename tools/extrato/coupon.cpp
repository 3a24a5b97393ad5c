/*
 * Reads the XML of a sale or cancellation into a flat Coupon of strings. The tree is parsed, the
 * root element decides which of the two it is, and each section is copied if present. Absent
 * fields simply stay empty on the way; a single check at the end decides which of them the coupon
 * can't do without. The caller's coupon is written only after that check passes.
 */
#include "extrato/coupon.h"

#include "xml/xml.h"

namespace {

constexpr char kDevelopmentSignature[] = "SGR-SAT SISTEMA DE GESTAO E RETAGUARDA DO SAT";

Address ReadAddress(const XmlNode* n) {
  if (n == nullptr) return {};
  // The values are assigned by position, so this order must match the order of Address's fields.
  return {n->at("xLgr"), n->at("nro"), n->at("xCpl"), n->at("xBairro"), n->at("xMun"), n->at("UF"), n->at("CEP")};
}

// The digits of an Id "CFe" + 44 digits; empty when it is none.
std::string KeyOf(const std::string& id) {
  // 47 is the three letters plus 44 digits. Both spellings of the prefix are accepted; the check
  // digit is not tested here.
  if (id.size() != 47 || (id.compare(0, 3, "CFe") != 0 && id.compare(0, 3, "Cfe") != 0)) return {};
  for (size_t i = 3; i < id.size(); ++i)
    if (id[i] < '0' || id[i] > '9') return {};
  return id.substr(3);
}

void ReadItems(const XmlNode& inf, Coupon* c) {
  for (const XmlNode* det : inf.all("det")) {
    CouponItem item;
    item.nItem = det->attribute("nItem");
    const XmlNode* prod = det->child("prod");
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
      for (const XmlNode* note : prod->all("obsFiscoDet"))
        item.notes.emplace_back(note->attribute("xCampoDet"), note->at("xTextoDet"));
    }
    if (const XmlNode* tax = det->child("imposto")) {
      item.vItem12741 = tax->at("vItem12741");
      if (const XmlNode* iss = tax->child("ISSQN")) {
        item.service = true;
        item.vDeducISSQN = iss->at("vDeducISSQN");
        item.vBCISSQN = iss->at("vBC");
      }
    }
    // An item without prod is kept with empty fields, so that Missing can name it instead of the
    // item vanishing from the coupon.
    c->items.push_back(std::move(item));
  }
}

void ReadTotals(const XmlNode& inf, Coupon* c) {
  const XmlNode* total = inf.child("total");
  if (total == nullptr) return;
  c->vProd = total->at("ICMSTot/vProd");
  c->vDesc = total->at("ICMSTot/vDesc");
  c->vOutro = total->at("ICMSTot/vOutro");
  c->vDescSubtot = total->at("DescAcrEntr/vDescSubtot");
  c->vAcresSubtot = total->at("DescAcrEntr/vAcresSubtot");
  c->vCFe = total->at("vCFe");
  c->vCFeLei12741 = total->at("vCFeLei12741");
}

void ReadNotes(const XmlNode& inf, Coupon* c) {
  // The tax office's notes sit in infAdic, and in older layouts in ide too.
  for (const char* where : {"infAdic", "ide", "emit"}) {
    const XmlNode* n = inf.child(where);
    if (n == nullptr) continue;
    for (const XmlNode* note : n->all("obsFisco")) c->taxOfficeNotes.emplace_back(note->attribute("xCampo"), note->at("xTexto"));
  }
  c->infCpl = inf.at("infAdic/infCpl");
}

// The first required field the coupon lacks, or empty.
std::string Missing(const Coupon& c) {
  // The table holds pointers to the coupon's own strings, and its order decides which field is
  // named when several are absent.
  const std::pair<const char*, const std::string*> required[] = {
      {"infCFe@Id", &c.key},         {"ide/nserieSAT", &c.nserieSAT}, {"ide/dEmi", &c.dEmi},
      {"ide/hEmi", &c.hEmi},         {"emit/CNPJ", &c.issuerCnpj},    {"total/vCFe", &c.vCFe},
      {"ide/assinaturaQRCODE", &c.assinaturaQRCODE},
  };
  for (const auto& [name, value] : required)
    if (value->empty()) return name;
  // A date or time of the wrong length is reported like a missing one.
  if (c.dEmi.size() != 8 || c.hEmi.size() != 6) return c.dEmi.size() != 8 ? "ide/dEmi" : "ide/hEmi";
  // A cancellation must name the sale it cancels but may come without items; a sale needs at least
  // one.
  if (c.cancellation && c.chCanc.empty()) return "infCFe@chCanc";
  if (!c.cancellation && c.items.empty()) return "det";
  for (const CouponItem& item : c.items)
    if (item.xProd.empty() || item.vProd.empty() || item.qCom.empty())
      return "det[" + item.nItem + "]/prod/" + (item.xProd.empty() ? "xProd" : item.vProd.empty() ? "vProd" : "qCom");
  return {};
}

}  // namespace

// Either sign is enough: the environment field, or the fixed development text in place of a real
// signature.
bool Coupon::test() const { return tpAmb == "2" || signAC == kDevelopmentSignature; }

// The date and time are joined without a bar, and an empty buyer still keeps its place between two
// bars.
std::string Coupon::qrData() const { return key + "|" + dEmi + hEmi + "|" + vCFe + "|" + buyer() + "|" + assinaturaQRCODE; }

// On failure *error gets a message in Portuguese and *c keeps its old content; on success *error
// is not touched.
bool ReadCoupon(const std::string& xml, Coupon* c, std::string* error) {
  std::string why;
  const std::unique_ptr<XmlNode> root = ParseXml(xml, &why);
  if (!root) {
    *error = "XML mal formado (" + why + ")";
    return false;
  }
  if (root->name != "CFe" && root->name != "CFeCanc") {
    *error = "não é um CF-e (elemento raiz " + root->name + ")";
    return false;
  }
  // This and the other node pointers belong to root, which lives until the function returns. The
  // coupon keeps copies of the texts, not pointers.
  const XmlNode* inf = root->child("infCFe");
  if (inf == nullptr) {
    *error = "falta o campo " + root->name + "/infCFe";
    return false;
  }
  Coupon out;
  out.cancellation = root->name == "CFeCanc";
  out.key = KeyOf(inf->attribute("Id"));
  // Empty for a sale, or when the attribute is malformed; Missing objects to that only in a
  // cancellation.
  out.chCanc = KeyOf(inf->attribute("chCanc"));
  const XmlNode* ide = inf->child("ide");
  if (ide != nullptr) {
    out.nCFe = ide->at("nCFe");
    out.nserieSAT = ide->at("nserieSAT");
    out.dEmi = ide->at("dEmi");
    out.hEmi = ide->at("hEmi");
    out.tpAmb = ide->at("tpAmb");
    out.signAC = ide->at("signAC");
    out.assinaturaQRCODE = ide->at("assinaturaQRCODE");
  }
  // A cancellation also carries its dates beside ide.
  if (out.dEmi.empty()) out.dEmi = inf->at("dEmi");
  if (out.hEmi.empty()) out.hEmi = inf->at("hEmi");
  if (const XmlNode* emit = inf->child("emit")) {
    out.issuerCnpj = emit->at("CNPJ");
    out.issuerName = emit->at("xNome");
    out.tradeName = emit->at("xFant");
    out.ie = emit->at("IE");
    out.im = emit->at("IM");
    out.issuerAddress = ReadAddress(emit->child("enderEmit"));
  }
  if (const XmlNode* dest = inf->child("dest")) {
    out.buyerCpf = dest->at("CPF");
    out.buyerCnpj = dest->at("CNPJ");
    out.buyerName = dest->at("xNome");
  }
  if (const XmlNode* entrega = inf->child("entrega")) {
    // The element's presence alone marks a delivery, even if its address fields are empty.
    out.delivery = true;
    out.deliveryAddress = ReadAddress(entrega);
  }
  ReadItems(*inf, &out);
  ReadTotals(*inf, &out);
  if (const XmlNode* pgto = inf->child("pgto")) {
    for (const XmlNode* mp : pgto->all("MP")) out.payments.push_back({mp->at("cMP"), mp->at("vMP")});
    out.vTroco = pgto->at("vTroco");
  }
  ReadNotes(*inf, &out);
  if (const std::string missing = Missing(out); !missing.empty()) {
    *error = "falta o campo " + missing;
    return false;
  }
  *c = std::move(out);
  return true;
}
