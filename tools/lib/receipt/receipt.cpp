/*
 * Lays out a coupon as the ordered lines of a receipt, for a sale or for a cancellation. Both
 * public functions create one Builder, pass it through the section functions and take the result
 * with Done. The sections read the Coupon and append to the Builder, which fits text to the
 * shape's columns, so the order of the calls is the order on paper. One fact travels between
 * sections: Item sets a flag when it prints a tax figure and Notes reads it to explain the
 * asterisk, so the items must come before the notes.
 */
#include "lib/receipt/receipt.h"

#include <cstdlib>

#include "lib/receipt/state_wording.h"
#include "lib/receipt/text_fit.h"

namespace {

class Builder {
 public:
  explicit Builder(const ReceiptShape& shape) { r_.shape = shape; }
  // The columns are a signed int cast to size_t, so they must be above zero: a negative count
  // would become a huge width.
  size_t width() const { return static_cast<size_t>(r_.shape.columns); }

  void Text(const std::string& text, Align align = Align::kLeft, bool bold = false, bool tall = false) {
    // One text can become several lines, all with the same emphasis. An empty text still comes
    // back from Wrap as one empty line and takes a row, hence the tests for empty fields in Issuer
    // before it calls Center.
    for (std::string& line : Wrap(text, width())) Add(std::move(line), align, bold, tall);
  }
  void Center(const std::string& text, bool bold = false) { Text(text, Align::kCenter, bold); }
  void Pair(const std::string& left, const std::string& right, bool bold = false, bool tall = false) {
    for (std::string& line : TwoColumns(left, right, width())) Add(std::move(line), Align::kLeft, bold, tall);
  }
  void Rule(char c = '-') { Add(std::string(width(), c), Align::kLeft, false, false); }
  void Blank() { Add({}, Align::kLeft, false, false); }
  void Barcode(const std::string& key) {
    if (r_.shape.barcode == ReceiptShape::Barcode::kNone) return;
    if (r_.shape.barcode == ReceiptShape::Barcode::kOne) return Symbol(ReceiptLine::Kind::kBarcode, key);
    // A 44-digit key splits into two symbols of 22 digits, an even count each, which Code 128 can
    // pack in pairs.
    Symbol(ReceiptLine::Kind::kBarcode, key.substr(0, 22));
    Symbol(ReceiptLine::Kind::kBarcode, key.substr(22));
  }
  void Qr(const std::string& data) { Symbol(ReceiptLine::Kind::kQr, data); }
  // Moves the receipt out, so the builder must not be used afterwards.
  Receipt Done() { return std::move(r_); }

 private:
  void Add(std::string text, Align align, bool bold, bool tall) {
    r_.lines.push_back({ReceiptLine::Kind::kText, std::move(text), align, bold, tall});
  }
  void Symbol(ReceiptLine::Kind kind, const std::string& data) {
    r_.lines.push_back({kind, data, Align::kCenter, false, false});
  }
  Receipt r_;
};

// Skips empty parts together with their separator, so a missing field leaves no stray dash or
// comma. The nested calls in AddressLine rely on this: an inner join of empty fields is itself
// empty and is skipped in turn.
std::string Joined(std::initializer_list<std::string> parts, const char* separator) {
  std::string out;
  for (const std::string& p : parts) {
    if (p.empty()) continue;
    if (!out.empty()) out += separator;
    out += p;
  }
  return out;
}

// Street "Rua A", number "10", district "Centro", city "Campinas" and state "SP", with no
// complement or CEP, give "Rua A, 10 - Centro - Campinas/SP".
std::string AddressLine(const Address& a) {
  return Joined({Joined({a.xLgr, a.nro}, ", "), a.xCpl, a.xBairro, Joined({a.xMun, a.UF}, "/"),
                 a.CEP.empty() ? "" : "CEP " + a.CEP}, " - ");
}

void Issuer(Builder& b, const Coupon& c) {
  if (!c.tradeName.empty()) b.Center(c.tradeName, true);
  // The registered name is bold only when no trade name stands above it, so one name is
  // emphasised.
  if (!c.issuerName.empty()) b.Center(c.issuerName, c.tradeName.empty());
  const Address& a = c.issuerAddress;
  if (const std::string street = Joined({Joined({a.xLgr, a.nro}, ", "), a.xCpl}, " - "); !street.empty())
    b.Center(street);
  // The issuer's address carries no state in a CF-e: its key does.
  const std::string uf = a.UF.empty() && !a.xMun.empty() ? StateOfKey(c.key) : a.UF;
  // The key's state is looked up only when there is a city to put it beside, so the key alone
  // never produces this line. "Campinas" with a key beginning 35 gives "Campinas/SP".
  const std::string place = Joined({a.xBairro, Joined({a.xMun, uf}, "/"), a.CEP.empty() ? "" : "CEP " + a.CEP}, " - ");
  if (!place.empty()) b.Center(place);
  b.Center(Joined({"CNPJ " + FormatCnpj(c.issuerCnpj), c.ie.empty() ? "" : "IE " + c.ie}, " "));
  if (!c.im.empty()) b.Center("IM " + c.im);
  b.Rule();
}

void Title(Builder& b, const Coupon& c) {
  // The wording follows the key of the coupon passed in, so a cancellation is titled by its own
  // key and not by the sale's.
  const StateWording& words = WordingOf(c.key);
  b.Center("Extrato No. " + c.nCFe, true);
  b.Center(words.title, true);
  if (c.cancellation) b.Center("CANCELAMENTO", true);
  if (c.test()) {
    b.Blank();
    b.Center("= T E S T E =", true);
    b.Blank();
    for (int i = 0; i < 3; ++i) b.Rule('>');
  }
  b.Rule();
}

void BuyerLines(Builder& b, const Coupon& c) {
  // A CNPJ wins over a CPF when both are filled; with neither, the buyer is stated as not
  // identified. The name is printed independently of that choice.
  if (!c.buyerCnpj.empty()) b.Text("CPF/CNPJ do Consumidor: " + FormatCnpj(c.buyerCnpj));
  else if (!c.buyerCpf.empty()) b.Text("CPF/CNPJ do Consumidor: " + FormatCpf(c.buyerCpf));
  else b.Text("CONSUMIDOR NÃO IDENTIFICADO");
  if (!c.buyerName.empty()) b.Text("Razão Social/Nome: " + c.buyerName);
}

void Item(Builder& b, const CouponItem& item, bool* anyTaxes) {
  // Pads the item number to three digits: "7" becomes "007" and "1234" stays. The size test comes
  // first because the unsigned subtraction would wrap around for longer numbers.
  b.Text(std::string(item.nItem.size() < 3 ? 3 - item.nItem.size() : 0, '0') + item.nItem + " " + item.cProd + " " +
         item.xProd);
  std::string figures = Quantity(item.qCom) + " " + item.uCom + " X " + Money(item.vUnCom);
  // The flag is only ever set here, never cleared, so one item with a tax figure is enough for
  // Notes to print the explanation.
  if (!item.vItem12741.empty()) {
    figures += " (" + Money(item.vItem12741) + ")*";
    *anyTaxes = true;
  }
  b.Pair("  " + figures, Money(item.vProd));
  // Discounts and surcharges must alternate in this table: the loop below takes the sign from the
  // index, "-" for even and "+" for odd.
  const std::pair<const char*, const std::string*> adjustments[] = {
      {"  desconto sobre item", &item.vDesc},
      {"  acréscimo sobre item", &item.vOutro},
      {"  rateio de desconto sobre subtotal", &item.vRatDesc},
      {"  rateio de acréscimo sobre subtotal", &item.vRatAcr},
  };
  for (size_t i = 0; i < 4; ++i)
    if (Positive(*adjustments[i].second))
      b.Pair(adjustments[i].first, (i % 2 == 0 ? "-" : "+") + Money(*adjustments[i].second));
  if (item.service) {
    // A zero deduction is left out, while the tax base is printed whenever the field is present,
    // even as 0,00.
    if (Positive(item.vDeducISSQN)) b.Pair("  dedução para ISSQN", "-" + Money(item.vDeducISSQN));
    if (!item.vBCISSQN.empty()) b.Pair("  base de cálculo ISSQN", Money(item.vBCISSQN));
  }
  for (const auto& [field, text] : item.notes) b.Text("  " + field + ": " + text);
}

const char* PaymentName(const std::string& code) {
  static constexpr std::pair<const char*, const char*> kNames[] = {
      {"01", "Dinheiro"},           {"02", "Cheque"},           {"03", "Cartão de Crédito"},
      {"04", "Cartão de Débito"},   {"05", "Crédito Loja"},     {"10", "Vale Alimentação"},
      {"11", "Vale Refeição"},      {"12", "Vale Presente"},    {"13", "Vale Combustível"},
      {"99", "Outros"},
  };
  for (const auto& [c, name] : kNames)
    if (code == c) return name;
  // An unlisted code is still printed with its amount, under the same name as code 99, so no
  // payment drops off the receipt.
  return "Outros";
}

// The sum of the items' own discounts less their surcharges, signed.
std::string ItemAdjustments(const Coupon& c) {
  // Adds in whole cents to avoid floating-point rounding. Cents pads or cuts the fraction to two
  // digits, so "1.5" is 150, and an empty field counts as 0.
  long long cents = 0;
  auto Cents = [](const std::string& v) {
    const size_t dot = v.find('.');
    const std::string whole = v.substr(0, dot), frac = dot == std::string::npos ? "00" : (v.substr(dot + 1) + "00").substr(0, 2);
    return std::atoll(whole.c_str()) * 100 + std::atoll(frac.c_str());
  };
  // Surcharges count up and discounts down: a surcharge of 1.50 and a discount of 2.00 leave -50,
  // printed as "-0,50".
  for (const CouponItem& item : c.items) cents += Cents(item.vOutro) - Cents(item.vDesc);
  // The empty result makes Totals omit the line, also when discounts and surcharges cancel out.
  if (cents == 0) return {};
  const long long magnitude = cents < 0 ? -cents : cents;
  // Adding 100 and dropping the first digit keeps the leading zero: 205 cents give "2" and "105",
  // hence "2.05".
  return (cents < 0 ? "-" : "+") + Money(std::to_string(magnitude / 100) + "." + std::to_string(100 + magnitude % 100).substr(1));
}

void Totals(Builder& b, const Coupon& c) {
  b.Rule();
  if (!c.vProd.empty()) b.Pair("Total bruto de itens", Money(c.vProd));
  if (const std::string adjustments = ItemAdjustments(c); !adjustments.empty())
    b.Pair("Total de descontos/acréscimos sobre item", adjustments);
  if (Positive(c.vDescSubtot)) b.Pair("Desconto sobre subtotal", "-" + Money(c.vDescSubtot));
  if (Positive(c.vAcresSubtot)) b.Pair("Acréscimo sobre subtotal", "+" + Money(c.vAcresSubtot));
  b.Blank();
  b.Pair("TOTAL R$", Money(c.vCFe), true, true);
  for (const CouponPayment& p : c.payments) b.Pair(PaymentName(p.cMP), Money(p.vMP));
  // Tested for presence and not for value, so change of 0.00 is still printed.
  if (!c.vTroco.empty()) b.Pair("Troco R$", Money(c.vTroco));
}

void Notes(Builder& b, const Coupon& c, bool anyTaxes) {
  // Either the coupon's total or a single item's figure calls for the explanation, since both are
  // approximate taxes.
  if (!c.vCFeLei12741.empty() || anyTaxes) {
    b.Rule();
    if (!c.vCFeLei12741.empty()) b.Pair("Valor aproximado dos tributos deste cupom R$", Money(c.vCFeLei12741));
    b.Text("*Valor aproximado dos tributos do item (conforme Lei Fed. 12.741/2012)");
  }
  if (!c.infCpl.empty()) {
    b.Rule();
    b.Text("OBSERVAÇÕES DO CONTRIBUINTE", Align::kLeft, true);
    b.Text(c.infCpl);
  }
  if (!c.taxOfficeNotes.empty()) {
    b.Rule();
    b.Text("OBSERVAÇÕES DO FISCO", Align::kLeft, true);
    // A note without a field name is printed alone, without a leading colon.
    for (const auto& [field, text] : c.taxOfficeNotes) b.Text(field.empty() ? text : field + ": " + text);
  }
  if (c.delivery) {
    b.Rule();
    b.Text("DADOS PARA ENTREGA", Align::kLeft, true);
    b.Text("Endereço: " + AddressLine(c.deliveryAddress));
    if (!c.buyerName.empty()) b.Text("Destinatário: " + c.buyerName);
  }
}

// The device, the moment, the key and its codes of one coupon.
void Identification(Builder& b, const Coupon& c) {
  b.Center(std::string(WordingOf(c.key).equipment) + " " + c.nserieSAT, true);
  b.Center(FormatDateTime(c.dEmi, c.hEmi));
  b.Blank();
  // KeyGroups breaks the key for this same width, so Center has no need to wrap its lines again
  // and the groups stay whole.
  for (const std::string& line : KeyGroups(c.key, b.width())) b.Center(line);
  b.Barcode(c.key);
  b.Qr(c.qrData());
}

void Footer(Builder& b, const Coupon& c, const ReceiptShape& shape) {
  b.Center("Consulte o QR Code deste extrato ou a chave de acesso no portal da SEFAZ");
  // The invitation needs both the caller's option and a state wording that has one.
  if (const char* invitation = WordingOf(c.key).invitation; shape.appInvitation && *invitation != '\0')
    b.Center(invitation);
  if (!shape.footerText.empty() || !shape.footerUrl.empty()) b.Rule();
  if (!shape.footerText.empty()) b.Center(shape.footerText);
  if (!shape.footerUrl.empty()) b.Center(shape.footerUrl);
}

}  // namespace

Receipt SaleReceipt(const Coupon& c, const ReceiptShape& shape) {
  Builder b(shape);
  Issuer(b, c);
  Title(b, c);
  BuyerLines(b, c);
  b.Rule();
  b.Text("# | COD | DESC | QTD | UN | VL UN R$ | (VL TR R$)* | VL ITEM R$");
  b.Rule();
  bool anyTaxes = false;
  for (const CouponItem& item : c.items) Item(b, item, &anyTaxes);
  Totals(b, c);
  Notes(b, c, anyTaxes);
  b.Rule();
  Identification(b, c);
  Footer(b, c, shape);
  return b.Done();
}

namespace {

// The issuer as the cancellation names it, with what it leaves out (a
// device's cancellation may carry no city or state) taken from the sale.
Coupon IssuerOfCancellation(const Coupon& canc, const Coupon& sale) {
  // Without an issuer name the whole sale stands in, its key included, so Issuer then derives the
  // state from the sale's key.
  if (canc.issuerName.empty()) return sale;
  Coupon issuer = canc;
  Address& a = issuer.issuerAddress;
  const Address& s = sale.issuerAddress;
  // Works on pointers into the copy and the sale, so the cancellation itself is untouched. Only
  // empty fields are filled; the issuer's name and CNPJ are not in the list and stay as the
  // cancellation gives them.
  for (auto [mine, theirs] : {std::pair{&a.xLgr, &s.xLgr}, {&a.nro, &s.nro}, {&a.xCpl, &s.xCpl}, {&a.xBairro, &s.xBairro},
                              {&a.xMun, &s.xMun}, {&a.UF, &s.UF}, {&a.CEP, &s.CEP}, {&issuer.ie, &sale.ie},
                              {&issuer.im, &sale.im}, {&issuer.tradeName, &sale.tradeName}})
    if (mine->empty()) *mine = *theirs;
  return issuer;
}

}  // namespace

Receipt CancellationReceipt(const Coupon& canc, const Coupon& sale, const ReceiptShape& shape) {
  Builder b(shape);
  // Only the heading uses the merged issuer. The sale's key and codes come next, then the
  // cancellation's own, each block drawn from its own coupon.
  Issuer(b, IssuerOfCancellation(canc, sale));
  Title(b, canc);
  b.Text("DADOS DO CUPOM FISCAL ELETRÔNICO CANCELADO", Align::kLeft, true);
  b.Blank();
  BuyerLines(b, sale);
  b.Pair("TOTAL R$", Money(sale.vCFe), true);
  b.Blank();
  Identification(b, sale);
  b.Rule();
  b.Text("DADOS DO CUPOM FISCAL ELETRÔNICO DE CANCELAMENTO", Align::kLeft, true);
  b.Blank();
  Identification(b, canc);
  Footer(b, canc, shape);
  return b.Done();
}
