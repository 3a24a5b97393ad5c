// A CF-e as the receipt needs it: the fields of a sale or of a cancellation,
// read from the document the device returned.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lib/xml/xml_document.h"

struct CouponItem {
  std::string nItem, cProd, xProd, qCom, uCom, vUnCom, vProd;
  std::string vDesc, vOutro;        // the item's own discount and surcharge
  std::string vRatDesc, vRatAcr;    // its share of the subtotal's
  std::string vItem12741;           // approximate taxes
  bool service = false;             // taxed by ISSQN
  std::string vDeducISSQN, vBCISSQN;
  std::vector<std::pair<std::string, std::string>> notes;  // obsFiscoDet: xCampoDet, xTextoDet
};

struct CouponPayment {
  std::string cMP, vMP;
};

struct Address {
  std::string xLgr, nro, xCpl, xBairro, xMun, UF, CEP;
};

struct Coupon {
  bool cancellation = false;
  std::string key;    // 44 digits
  std::string chCanc; // a cancellation: the 44 digits of the cancelled sale
  std::string nCFe, nserieSAT, dEmi, hEmi, tpAmb, signAC, assinaturaQRCODE;
  std::string cUF, cNF, mod, cDV;  // the parts of the key that ide repeats
  std::string issuerCnpj, issuerName, tradeName, ie, im;
  Address issuerAddress;
  std::string buyerCpf, buyerCnpj, buyerName;
  bool delivery = false;
  Address deliveryAddress;
  std::vector<CouponItem> items;
  std::string vProd, vDesc, vOutro, vDescSubtot, vAcresSubtot, vCFe, vCFeLei12741, vTroco;
  std::vector<CouponPayment> payments;
  std::string infCpl;
  std::vector<std::pair<std::string, std::string>> taxOfficeNotes;  // xCampo, xTexto

  std::string buyer() const { return buyerCnpj.empty() ? buyerCpf : buyerCnpj; }
  bool test() const;
  // What the QR code holds.
  std::string qrData() const;
};

// The namespace of an XML signature, the one a CF-e holds besides none.
inline constexpr std::string_view kXmlDsig = "http://www.w3.org/2000/09/xmldsig#";

// A CF-e read once: the document, the one infCFe whose fields the coupon
// holds (the element its signature must name), and the Signature beside it.
// Its views are of the text it was read from, which must outlive it.
struct CouponDocument {
  XmlDocument xml;
  const XmlElement* infCFe = nullptr;
  const XmlElement* signature = nullptr;  // null: the document is not signed
  Coupon coupon;
};

// The coupon in xml, or false with the reason (the element that is missing,
// where the XML is not well-formed, or what a CF-e never holds: an element
// or attribute in another namespace, a second infCFe or Signature, an Id
// given twice).
bool ReadCouponDocument(std::string_view xml, CouponDocument* document, std::string* error);
bool ReadCoupon(const std::string& xml, Coupon* coupon, std::string* error);
