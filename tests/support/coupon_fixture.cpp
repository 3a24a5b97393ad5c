/*
 * Builds the XML text of a sale or of its cancellation, and the QR text that goes with the sale,
 * by joining strings from one FixtureCoupon. CfeXml and CancellationXml share the Ide, Emit and
 * Dest blocks, so both documents carry the same issuer and buyer. Field values go in exactly as
 * given, with no escaping, adding up or checking: a test that changes an item's price sets vProd,
 * the totals and the payments to match.
 */
#include "support/coupon_fixture.h"

namespace {

// An empty value drops the whole element, which is how optional fields are left out: an empty cpf
// gives no CPF tag at all rather than an empty one.
std::string Element(const std::string& name, const std::string& value) {
  return value.empty() ? "" : "<" + name + ">" + value + "</" + name + ">";
}

// The number and time are parameters because a cancellation passes its own, while the rest still
// comes from the sale.
std::string Ide(const FixtureCoupon& c, const std::string& nCFe, const std::string& hEmi) {
  return "<ide><cUF>35</cUF><cNF>159614</cNF><mod>59</mod><nserieSAT>900004019</nserieSAT><nCFe>" + nCFe +
         "</nCFe><dEmi>" + c.dEmi + "</dEmi><hEmi>" + hEmi + "</hEmi><cDV>9</cDV><tpAmb>" + c.tpAmb +
         "</tpAmb><CNPJ>16716114000172</CNPJ><signAC>" + c.signAC + "</signAC><assinaturaQRCODE>" + c.qrSignature +
         "</assinaturaQRCODE><numeroCaixa>001</numeroCaixa></ide>";
}

std::string Emit(const FixtureCoupon& c) {
  return "<emit><CNPJ>08723218000186</CNPJ>" + Element("xNome", c.issuerName) + Element("xFant", c.tradeName) +
         "<enderEmit><xLgr>AV. PAULISTA</xLgr><nro>1000</nro><xCpl>CONJ. 12</xCpl><xBairro>BELA VISTA</xBairro>"
         "<xMun>SÃO PAULO</xMun><CEP>01310100</CEP></enderEmit><IE>562377111111</IE><IM>123123</IM>"
         "<cRegTrib>1</cRegTrib><indRatISSQN>N</indRatISSQN></emit>";
}

std::string Dest(const FixtureCoupon& c) {
  // Without a buyer the dest element is still written, only empty.
  return "<dest>" + Element("CNPJ", c.cnpj) + Element("CPF", c.cpf) + Element("xNome", c.buyerName) + "</dest>";
}

}  // namespace

std::string CfeXml(const FixtureCoupon& c) {
  std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><CFe><infCFe Id=\"CFe" + c.key +
                  "\" versao=\"0.07\" versaoDadosEnt=\"0.07\" versaoSB=\"010000\">" + Ide(c, c.nCFe, c.hEmi) +
                  Emit(c) + Dest(c);
  if (c.delivery)
    x += "<entrega><xLgr>RUA DAS ACÁCIAS</xLgr><nro>45</nro><xBairro>JARDIM</xBairro><xMun>CAMPINAS</xMun>"
         "<UF>SP</UF></entrega>";
  for (size_t i = 0; i < c.items.size(); ++i) {
    const FixtureItem& it = c.items[i];
    // Numbers and product codes follow the position: the first item (i = 0) gets nItem 1 and code
    // 7891000100000, the second 2 and 7891000100001.
    x += "<det nItem=\"" + std::to_string(i + 1) + "\"><prod><cProd>" + std::to_string(7891000100000 + i) +
         "</cProd><xProd>" + it.name + "</xProd><NCM>09012100</NCM><CFOP>5102</CFOP><uCom>UN</uCom><qCom>" + it.qty +
         "</qCom><vUnCom>" + it.price + "</vUnCom><vProd>" + it.vProd + "</vProd><indRegra>A</indRegra>" +
         Element("vDesc", it.vDesc) + Element("vOutro", it.vOutro) + "<vItem>" + it.vProd + "</vItem>" +
         Element("vRatDesc", it.vRatDesc) + "</prod><imposto>" + Element("vItem12741", it.vTaxes) +
         (it.service ? "<ISSQN><vDeducISSQN>1.00</vDeducISSQN><vBC>9.00</vBC><vAliq>5.00</vAliq></ISSQN>"
                     : "<ICMS><ICMSSN102><Orig>0</Orig><CSOSN>102</CSOSN></ICMSSN102></ICMS>") +
         "</imposto></det>";
  }
  x += "<total><ICMSTot><vICMS>0.00</vICMS><vProd>" + c.vProd + "</vProd><vDesc>0.00</vDesc></ICMSTot>";
  if (!c.vDescSubtot.empty() || !c.vAcresSubtot.empty())
    x += "<DescAcrEntr>" + Element("vDescSubtot", c.vDescSubtot) + Element("vAcresSubtot", c.vAcresSubtot) +
         "</DescAcrEntr>";
  x += "<vCFe>" + c.vCFe + "</vCFe>" + Element("vCFeLei12741", c.vTaxes) + "</total><pgto>";
  for (const FixturePayment& p : c.payments) x += "<MP><cMP>" + p.code + "</cMP><vMP>" + p.value + "</vMP></MP>";
  x += "<vTroco>" + c.vTroco + "</vTroco></pgto>";
  // The text decides whether obsFisco appears; obsFiscoField set alone writes nothing.
  if (!c.infCpl.empty() || !c.obsFiscoText.empty())
    x += "<infAdic>" + Element("infCpl", c.infCpl) +
         (c.obsFiscoText.empty() ? "" : "<obsFisco xCampo=\"" + c.obsFiscoField + "\"><xTexto>" + c.obsFiscoText +
                                            "</xTexto></obsFisco>") +
         "</infAdic>";
  return x + "</infCFe><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"></Signature></CFe>";
}

// key identifies the cancellation itself, and chCanc points back to the sale's key.
std::string CancellationXml(const FixtureCoupon& sale, const std::string& key, const std::string& hEmi) {
  return "<CFeCanc><infCFe Id=\"CFe" + key + "\" chCanc=\"CFe" + sale.key + "\" versao=\"0.07\"><dEmi>" + sale.dEmi +
         "</dEmi><hEmi>" + hEmi + "</hEmi>" + Ide(sale, "000124", hEmi) + Emit(sale) + Dest(sale) +
         "<total><vCFe>" + sale.vCFe + "</vCFe></total></infCFe></CFeCanc>";
}

std::string ExpectedQr(const FixtureCoupon& c) {
  // Date and time are joined with no separator, and cnpj wins over cpf. The default coupon has
  // neither, so its middle part reads "|20261223181530|10.00||".
  return c.key + "|" + c.dEmi + c.hEmi + "|" + c.vCFe + "|" + (c.cnpj.empty() ? c.cpf : c.cnpj) + "|" + c.qrSignature;
}
