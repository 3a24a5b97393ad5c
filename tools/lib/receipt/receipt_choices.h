// The receipt's options that take one of a few names (--format, --paper,
// --codepage, --barcode), for tavsat-extrato and for the hub that prints.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "lib/core/options.h"
#include "tavsat_extrato.h"

// One accepted name and the number stored for it; the tables below supply the help for wrong
// values as well.
struct Choice {
  const char* name;
  int value;
};
inline constexpr Choice kFormats[] = {{"text", TAVSAT_EXTRATO_TEXT}, {"escpos", TAVSAT_EXTRATO_ESCPOS},
                                      {"png", TAVSAT_EXTRATO_PNG},   {"pdf", TAVSAT_EXTRATO_PDF},
                                      {"html", TAVSAT_EXTRATO_HTML}};
// The values are the paper widths in millimetres.
inline constexpr Choice kPapers[] = {{"80mm", 80}, {"58mm", 58}};
inline constexpr Choice kCodepages[] = {{"cp860", TAVSAT_EXTRATO_CP860},
                                        {"cp850", TAVSAT_EXTRATO_CP850},
                                        {"cp1252", TAVSAT_EXTRATO_CP1252},
                                        {"utf8", TAVSAT_EXTRATO_UTF8}};
inline constexpr Choice kBarcodes[] = {{"none", TAVSAT_EXTRATO_BARCODE_NONE},
                                       {"one", TAVSAT_EXTRATO_BARCODE_ONE},
                                       {"split", TAVSAT_EXTRATO_BARCODE_SPLIT}};

// An option that takes one of the choices' names.
template <size_t N>
void AddChoice(CLI::App& app, const std::string& option, const char* type, const Choice (&choices)[N], int* into,
               const std::string& what) {
  // Built once, in table order, for the message about a refused value.
  std::string names;
  for (const Choice& c : choices) names += (names.empty() ? "" : ", ") + std::string(c.name);
  // The strings are captured by copy, but the table by reference and the target as a pointer, so
  // both must outlive the callback. An empty return means accepted. "A4" for a --paper option over
  // kPapers gives: --paper takes 80mm, 58mm, not "A4".
  AddCheckedOption(app, option, what, type, [=, &choices](const std::string& value) {
    // The match is exact, case included, and without one the target keeps its earlier value.
    for (const Choice& c : choices)
      if (value == c.name) {
        *into = c.value;
        return std::string();
      }
    return option + " takes " + names + ", not \"" + value + "\"";
  });
}
