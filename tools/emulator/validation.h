// What the device checks in a sale or a cancellation before it signs it:
// every rule that fails, in the order the device applies them, each with the
// rejection code of the field and the element at fault.
#pragma once

#include <string>
#include <vector>

#include "lib/core/check_digit.h"
#include "emulator/emulator.h"
#include "emulator/xml_tree.h"

struct Failure {
  std::string code;     // CCCC
  std::string text;     // the standard text, the item's number filled in
  std::string element;  // "infCFe/det[2]/prod/CFOP"
};

// The values of a sale that passes, in cents, for the document.
struct ItemFigures {
  long long vProd = 0, vDesc = 0, vItem = 0;
};
struct SaleFigures {
  std::vector<ItemFigures> items;
  long long totalProd = 0, totalDiscount = 0, total = 0, paid = 0;
  std::string buyer;  // CPF or CNPJ, may be empty
};

// One rejection without an element, such as a malformed document.
Failure Rejection(const char* code, const std::string& element);
// The standard text of a code; the code itself when it is none of ours.
std::string RejectionText(const std::string& code, int item = 0);
// The rejection codes with their texts, one per line, for --help.
std::string RejectionHelp();

std::vector<Failure> CheckSale(const XmlNode& inf, const DeviceState& state, const Habits& habits,
                               SaleFigures* figures);
// key: the access key the command names ("CFe" and 44 digits).
std::vector<Failure> CheckCancellation(const std::string& key, const XmlNode& inf, const DeviceState& state,
                                       const Habits& habits);

// Modulo 11 check digit with weights 2 up to maxWeight from the right,
// repeated (access keys and CNPJ: 9; CPF: 11); a remainder below 2 gives 0.
bool ValidCnpj(const std::string& s);
bool ValidCpf(const std::string& s);
