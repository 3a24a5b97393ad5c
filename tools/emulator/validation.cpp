#include "emulator/validation.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "tavsat_shared.h"

namespace {

struct Code {
  const char* code;
  const char* text;  // "(N)" stands for the item's number
};

// The only source of the texts: RejectionText takes the first entry that matches, and
// RejectionHelp prints them in this order. A code added to a check needs an entry here, or its
// text will be the bare code.
constexpr Code kCodes[] = {
    {"1004", "Versão do leiaute do arquivo de entrada do SAT não é válida"},
    {"1019", "Numeração dos itens não é sequencial crescente"},
    {"1203", "Emitente não autorizado para uso do SAT"},
    {"1207", "CNPJ do emitente inválido"},
    {"1224", "CNPJ da Software House inválido"},
    {"1229", "IE do emitente não informada"},
    {"1230", "IE do emitente diferente da IE do contribuinte autorizado para uso do SAT"},
    {"1235", "CNPJ do destinatário inválido"},
    {"1237", "CPF do destinatário inválido"},
    {"1408", "Valor total do CF-e-SAT maior que o somatório dos valores de Meio de Pagamento empregados em seu "
             "pagamento"},
    {"1455", "Assinatura do Aplicativo Comercial não é válida"},
    {"1459", "Código do produto ou serviço em branco"},
    {"1460", "GTIN do item (N) inválido"},
    {"1461", "Descrição do produto ou serviço em branco"},
    {"1462", "CFOP do item (N) inválido"},
    {"1463", "Unidade Comercial do produto ou serviço em branco"},
    {"1464", "Quantidade Comercial do item (N) inválido"},
    {"1465", "Valor Unitário do item (N) inválido"},
    {"1467", "Regra de cálculo do Item (N) inválido (diferente de \"A\" e \"T\")"},
    {"1468", "Valor do Desconto do item (N) inválido"},
    {"1470", "NCM não informado"},
    {"1471", "Origem da mercadoria do Item (N) inválido"},
    {"1476", "Código de situação da operação - Simples Nacional - do Item (N) inválido (diferente de 102, 300 e 500)"},
    {"1487", "Código de Situação Tributária do PIS inválido (diferente de 49)"},
    {"1499", "Código de Situação Tributária da COFINS Inválido (diferente de 49)"},
    {"1527", "Código do Meio de Pagamento inválido"},
    {"1528", "Valor do Meio de Pagamento inválido"},
    {"1998", "Não é possível gerar o cupom com os dados de entrada informados, pois resultam valores negativos"},
    {"1999", "Erro não identificado"},
    // Cancellation.
    {"1210", "Intervalo de tempo entre a emissão do CF-e a ser cancelado e a emissão do respectivo CF-e de "
             "cancelamento é maior que 30 (trinta) minutos"},
    {"1218", "Chave de acesso do CF-e-SAT já consta como cancelado"},
    {"1232", "CNPJ do destinatário do CF-e de cancelamento diferente daquele do CF-e a ser cancelado"},
    {"1233", "CPF do destinatário do CF-e de cancelamento diferente daquele do CF-e a ser cancelado"},
    {"1270", "Chave de acesso do CFe a ser cancelado inválido"},
    {"1412", "CFe de cancelamento não corresponde a um CFe emitido nos 30 minutos anteriores ao pedido de "
             "cancelamento"},
    {"1454", "CNPJ da Software House inválido"},
};

constexpr std::string_view kPaymentCodes[] = {"01", "02", "03", "04", "05", "10", "11", "12", "13", "99"};
constexpr std::int64_t kCancelWindowSeconds = 30 * 60;

// False for an empty string too, so callers can use it as a test for presence.
bool AllDigits(const std::string& s) {
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return !s.empty();
}

// A decimal with at most intDigits before the point and at most decimals after it.
bool DecimalText(const std::string& s, size_t intDigits, size_t decimals) {
  // Without a point, substr(0, npos) takes the whole string. With a point, both sides need a
  // digit: "1.5" passes, while "1.", ".5" and "-1" fail.
  const size_t dot = s.find('.');
  const std::string whole = s.substr(0, dot);
  const std::string frac = dot == std::string::npos ? "" : s.substr(dot + 1);
  if (!AllDigits(whole) || whole.size() > intDigits) return false;
  return dot == std::string::npos || (AllDigits(frac) && frac.size() <= decimals);
}

// strtod reads as far as it can, so text that failed DecimalText may still give a number, an
// infinity or a NaN. Cents has to cope with these.
double Value(const std::string& s) { return s.empty() ? 0 : std::strtod(s.c_str(), nullptr); }

// In cents, held below a hundred billion so that no sum of a document's
// values can overflow.
long long Cents(double v, bool truncate) {
  constexpr double kMaxCents = 1e13;
  // NaN is replaced first because clamp would let it through and it has no integer value.
  const double cents = std::isnan(v) ? 0 : std::clamp(v * 100, -kMaxCents, kMaxCents);
  // The small additions make up for binary fractions: 0.29 * 100 comes out just below 29, and
  // floor alone would give 28.
  return truncate ? static_cast<long long>(std::floor(cents + 1e-6)) : std::llround(cents + 1e-9);
}

// The digit next to the check digit weighs 3, the one before it 1, and so on to the left, so one
// loop serves all four lengths. For 12345670 the sum is 60; 10 - 0 gives 10, which the outer % 10
// turns into the check digit 0.
bool ValidGtin(const std::string& s) {
  if (!AllDigits(s) || (s.size() != 8 && s.size() != 12 && s.size() != 13 && s.size() != 14)) return false;
  int sum = 0, weight = 3;
  for (size_t i = s.size() - 1; i-- > 0; weight = 4 - weight) sum += (s[i] - '0') * weight;
  return (10 - sum % 10) % 10 == s.back() - '0';
}

// Collects the failures of one document, each at its element.
struct Findings {
  std::vector<Failure> list;
  void Add(const char* code, const std::string& element, int item = 0) {
    // The item number only shows in texts that contain "(N)"; checks whose text has none leave it
    // at 0.
    list.push_back({code, RejectionText(code, item), element});
  }
};

void CheckIdentities(const XmlNode& inf, const DeviceState& s, const Habits& h, Findings& out) {
  const std::string version = inf.attribute("versaoDadosEnt");
  if (version != "0.07" && version != "0.08") out.Add("1004", "infCFe@versaoDadosEnt");
  const std::string softwareHouse = inf.at("ide/CNPJ");
  // The first 14 characters of signatureCnpjs are the software house's CNPJ. The document must
  // name that same one, not just a valid one.
  if (!ValidCnpj(softwareHouse) || softwareHouse != s.signatureCnpjs.substr(0, 14)) out.Add("1224", "infCFe/ide/CNPJ");
  if (inf.at("ide/signAC") != s.signature) out.Add("1455", "infCFe/ide/signAC");
  const std::string issuer = inf.at("emit/CNPJ");
  if (!ValidCnpj(issuer)) out.Add("1207", "infCFe/emit/CNPJ");
  else if (issuer != s.taxpayerCnpj) out.Add("1203", "infCFe/emit/CNPJ");
  const std::string ie = inf.at("emit/IE");
  if (ie.empty()) out.Add("1229", "infCFe/emit/IE");
  else if (ie != h.shop.IE) out.Add("1230", "infCFe/emit/IE");
}

// The taxes of an item under Simples Nacional, the device's regime.
void CheckTaxes(const XmlNode* tax, const std::string& at, int n, Findings& out) {
  const XmlNode* icms = tax ? tax->child("ICMS") : nullptr;
  const XmlNode* sn102 = icms ? icms->child("ICMSSN102") : nullptr;
  const XmlNode* sn900 = icms ? icms->child("ICMSSN900") : nullptr;
  // ICMSSN102 wins if both groups are present. Each group has its own CSOSN values: 900 is refused
  // inside ICMSSN102, and 102 inside ICMSSN900.
  const XmlNode* group = sn102 ? sn102 : sn900;
  const std::string csosn = group ? group->at("CSOSN") : "";
  const bool csosnOk = sn102 ? csosn == "102" || csosn == "300" || csosn == "500" : sn900 && csosn == "900";
  if (!csosnOk) out.Add("1476", at + "/imposto/ICMS", n);
  const std::string orig = group ? group->at("Orig") : "";
  // Without either group the item has already failed with 1476, so the origin isn't reported too.
  if (group && (orig.size() != 1 || orig[0] < '0' || orig[0] > '8')) out.Add("1471", at + "/imposto/ICMS/Orig", n);
  if (!tax || tax->at("PIS/PISSN/CST") != "49") out.Add("1487", at + "/imposto/PIS");
  if (!tax || tax->at("COFINS/COFINSSN/CST") != "49") out.Add("1499", at + "/imposto/COFINS");
}

// Checks the item at position n, counted from 1, and adds its values to the figures. It adds them
// even when a field failed, so the figures mean something only if the whole sale passes.
void CheckItem(const XmlNode& det, int n, SaleFigures* f, Findings& out) {
  const std::string at = "infCFe/det[" + std::to_string(n) + "]";
  // Compared as text, so the second item must say exactly "2"; "02" is refused.
  if (det.attribute("nItem") != std::to_string(n)) out.Add("1019", at + "@nItem");
  // Stands in for a missing prod: its fields all read as empty, so the item fails on each required
  // field without null checks below.
  static const XmlNode kNone;
  const XmlNode& prod = det.child("prod") ? *det.child("prod") : kNone;
  const std::string p = at + "/prod/";
  if (prod.at("cProd").empty()) out.Add("1459", p + "cProd");
  const std::string gtin = prod.at("cEAN");
  if (!gtin.empty() && !ValidGtin(gtin)) out.Add("1460", p + "cEAN", n);
  if (prod.at("xProd").empty()) out.Add("1461", p + "xProd");
  if (prod.at("NCM").empty()) out.Add("1470", p + "NCM");
  const std::string cfop = prod.at("CFOP");
  if (cfop.size() != 4 || !AllDigits(cfop) || cfop[0] != '5') out.Add("1462", p + "CFOP", n);
  if (prod.at("uCom").empty()) out.Add("1463", p + "uCom");
  const std::string qty = prod.at("qCom"), unit = prod.at("vUnCom"), rule = prod.at("indRegra");
  // The quantity must be above zero, whereas the unit price below may be zero.
  const bool qtyOk = DecimalText(qty, 11, 4) && Value(qty) > 0;
  if (!qtyOk) out.Add("1464", p + "qCom", n);
  const bool unitOk = DecimalText(unit, 10, 3);
  if (!unitOk) out.Add("1465", p + "vUnCom", n);
  if (rule != "A" && rule != "T") out.Add("1467", p + "indRegra", n);
  const std::string discount = prod.at("vDesc"), other = prod.at("vOutro");
  if (!discount.empty() && !DecimalText(discount, 13, 2)) out.Add("1468", p + "vDesc", n);
  // There is no code in the table for this field, so it gets the general 1999, as do a sale
  // without items and one without payments.
  if (!other.empty() && !DecimalText(other, 13, 2)) out.Add("1999", p + "vOutro");
  CheckTaxes(det.child("imposto"), at, n, out);

  ItemFigures item;
  // Rule T truncates and anything else rounds: 3 x 0.333 = 0.999 gives 99 cents under T and 100
  // under A. With a bad quantity or price the product counts as 0.
  item.vProd = qtyOk && unitOk ? Cents(Value(qty) * Value(unit), rule == "T") : 0;
  item.vDesc = Cents(Value(discount), false);
  // For example, 1000 - 150 + 50 = 900 cents. A discount larger than the rest makes the item
  // negative, which is refused below.
  item.vItem = item.vProd - item.vDesc + Cents(Value(other), false);
  if (item.vItem < 0) out.Add("1998", p + "vDesc");
  f->items.push_back(item);
  f->totalProd += item.vProd;
  f->totalDiscount += item.vDesc;
  f->total += item.vItem;
}

// The buyer is optional, and a dest with neither number passes as well. If both are given, the
// CNPJ is taken and the CPF is not looked at.
void CheckBuyer(const XmlNode& inf, SaleFigures* f, Findings& out) {
  const XmlNode* dest = inf.child("dest");
  if (dest == nullptr) return;
  if (dest->child("CNPJ")) {
    f->buyer = dest->at("CNPJ");
    if (!ValidCnpj(f->buyer)) out.Add("1235", "infCFe/dest/CNPJ");
  } else if (dest->child("CPF")) {
    f->buyer = dest->at("CPF");
    if (!ValidCpf(f->buyer)) out.Add("1237", "infCFe/dest/CPF");
  }
}

void CheckPayments(const XmlNode& inf, SaleFigures* f, Findings& out) {
  const XmlNode* pgto = inf.child("pgto");
  // A missing pgto is treated like one without any MP, so both end in the same rejection.
  const std::vector<const XmlNode*> payments = pgto ? pgto->all("MP") : std::vector<const XmlNode*>{};
  if (payments.empty()) out.Add("1999", "infCFe/pgto/MP");
  for (size_t i = 0; i < payments.size(); ++i) {
    const std::string at = "infCFe/pgto/MP[" + std::to_string(i + 1) + "]/";
    bool known = false;
    for (std::string_view c : kPaymentCodes) known = known || payments[i]->at("cMP") == c;
    if (!known) out.Add("1527", at + "cMP");
    const std::string v = payments[i]->at("vMP");
    if (!DecimalText(v, 13, 2) || Value(v) <= 0) out.Add("1528", at + "vMP");
    else f->paid += Cents(Value(v), false);
  }
  // The total so far is the sum of the items; the surcharge and discount on the subtotal come on
  // top of it. It must be final before the comparison with paid.
  f->total += Cents(Value(inf.at("total/DescAcrEntr/vAcresSubtot")), false) -
              Cents(Value(inf.at("total/DescAcrEntr/vDescSubtot")), false);
  if (f->total < 0) out.Add("1998", "infCFe/total");
  else if (f->total > f->paid) out.Add("1408", "infCFe/pgto");
}

bool WellFormedKey(const std::string& key, const Habits& h) {
  const std::string prefix = key.substr(0, 3);
  const std::string digits = key.size() > 3 ? key.substr(3) : "";
  const bool prefixOk = prefix == "CFe" || (h.quirks.cfePrefix && prefix == "Cfe");
  // The length is tested first because digits[43] needs all 44 digits. The last digit must be the
  // check digit of the 43 before it.
  return prefixOk && digits.size() == 44 && AllDigits(digits) && Mod11Digit(digits.substr(0, 43), 9) == digits[43] - '0';
}

}  // namespace

Failure Rejection(const char* code, const std::string& element) { return {code, RejectionText(code), element}; }

std::string RejectionText(const std::string& code, int item) {
  for (const Code& c : kCodes) {
    if (code != c.code) continue;
    std::string text = c.text;
    // Only the first "(N)" is replaced: for item 2, "GTIN do item (N) inválido" becomes "GTIN do
    // item (2) inválido".
    if (const size_t n = text.find("(N)"); n != std::string::npos) text.replace(n, 3, "(" + std::to_string(item) + ")");
    return text;
  }
  return code;
}

std::string RejectionHelp() {
  std::string out;
  for (const Code& c : kCodes) out += std::string("  ") + c.code + " " + c.text + "\n";
  return out;
}

// A document carries the bare digits: the shape is checked here, the check
// digits by the library's own module.
bool ValidCnpj(const std::string& s) { return s.size() == 14 && AllDigits(s) && ZYT_Check_CNPJ(s.c_str()) == 0; }

bool ValidCpf(const std::string& s) {
  // Eleven equal digits, such as 11111111111, satisfy the check digit arithmetic, so they are
  // refused separately. The length test comes first because s[0] needs a character.
  if (s.size() != 11 || !AllDigits(s) || s.find_first_not_of(s[0]) == std::string::npos) return false;
  return ZYT_Check_CPF(s.c_str()) == 0;
}

// The figures are added to, not reset, so the caller must pass a fresh SaleFigures for each sale.
std::vector<Failure> CheckSale(const XmlNode& inf, const DeviceState& state, const Habits& habits,
                               SaleFigures* figures) {
  Findings out;
  CheckIdentities(inf, state, habits, out);
  const std::vector<const XmlNode*> items = inf.all("det");
  if (items.empty()) out.Add("1999", "infCFe/det");
  for (size_t i = 0; i < items.size(); ++i) CheckItem(*items[i], static_cast<int>(i + 1), figures, out);
  CheckBuyer(inf, figures, out);
  CheckPayments(inf, figures, out);
  return out.list;
}

std::vector<Failure> CheckCancellation(const std::string& key, const XmlNode& inf, const DeviceState& state,
                                       const Habits& habits) {
  Findings out;
  const std::string digits = key.size() > 3 ? key.substr(3) : "";
  const std::string named = inf.attribute("chCanc");
  // chCanc is optional, but if given it must name the same 44 digits; its first three characters
  // are not compared. The size test keeps substr(3) from throwing on a shorter value.
  if (!WellFormedKey(key, habits) || (!named.empty() && (named.size() < 3 || named.substr(3) != digits))) {
    out.Add("1270", "chave");
    return out.list;
  }
  // Only the latest sale can be cancelled. Before any sale lastSaleKey matches no 44-digit key, so
  // the answer is 1412.
  if (digits == state.lastSaleKey && state.lastSaleCancelled) out.Add("1218", "chave");
  else if (digits != state.lastSaleKey) out.Add("1412", "chave");
  std::int64_t issued = 0;
  // The age matters only if the key passed the checks above. A sale of exactly 1800 seconds is
  // still accepted, one of 1801 is not.
  if (out.list.empty() && StampSeconds(state.lastSaleTime, &issued) && DeviceSeconds() - issued > kCancelWindowSeconds)
    out.Add("1210", "chave");
  const std::string softwareHouse = inf.at("ide/CNPJ");
  if (!ValidCnpj(softwareHouse) || softwareHouse != state.signatureCnpjs.substr(0, 14)) out.Add("1454", "infCFe/ide/CNPJ");
  if (inf.at("ide/signAC") != state.signature) out.Add("1455", "infCFe/ide/signAC");
  // A cancellation need not carry the buyer (the device fills in the sale's);
  // only a buyer that is given and is not the sale's is refused.
  const bool saleCnpj = state.lastSaleBuyer.size() == 14;
  const std::string cnpj = inf.at("dest/CNPJ"), cpf = inf.at("dest/CPF");
  // A CNPJ given for a sale to a CPF, or to no one, is compared with the empty string and so
  // refused; the CPF below works the same way.
  if (!cnpj.empty() && cnpj != (saleCnpj ? state.lastSaleBuyer : "")) out.Add("1232", "infCFe/dest/CNPJ");
  if (!cpf.empty() && cpf != (saleCnpj ? "" : state.lastSaleBuyer)) out.Add("1233", "infCFe/dest/CPF");
  return out.list;
}
