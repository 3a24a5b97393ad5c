// CF-e documents as a device returns them, made to order for the receipt's
// tests: items with their discounts, payments, a buyer, notes, delivery.
#pragma once

#include <string>
#include <vector>

struct FixtureItem {
  std::string name, qty = "1.0000", price = "10.00", vProd = "10.00";
  std::string vDesc, vOutro, vRatDesc, vTaxes;
  bool service = false;
};

struct FixturePayment {
  std::string code, value;
};

struct FixtureCoupon {
  std::string key = "35261208723218000186599000040190000015961409";
  std::string nCFe = "000123", dEmi = "20261223", hEmi = "181530", tpAmb = "1";
  std::string signAC = "ASSINATURA DO AC DE PRODUCAO";
  std::string tradeName = "PADARIA BOM PÃO", issuerName = "PANIFICADORA BOM PÃO LTDA";
  std::string cpf, cnpj, buyerName;
  std::vector<FixtureItem> items = {FixtureItem{"Pão francês"}};
  std::string vProd = "10.00", vDescSubtot, vAcresSubtot, vCFe = "10.00", vTaxes, vTroco = "0.00";
  std::vector<FixturePayment> payments = {{"01", "10.00"}};
  std::string infCpl, obsFiscoField, obsFiscoText;
  bool delivery = false;
  std::string qrSignature = "c2lnbmF0dXJlLW9mLXRoZS1kZXZpY2U=";
};

std::string CfeXml(const FixtureCoupon& c);
// The cancellation of a sale, by its own key.
std::string CancellationXml(const FixtureCoupon& sale, const std::string& key, const std::string& hEmi);
// The QR code's data as the field notes give it, from the fixture's fields.
std::string ExpectedQr(const FixtureCoupon& c);
