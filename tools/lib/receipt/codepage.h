// Text for a printer's code page: accents print right where the code page
// has the letter, and degrade to the plain letter where it does not.
#pragma once

#include <string>
#include <string_view>

enum class Codepage { kCp860, kCp850, kCp1252, kUtf8 };

// The number ESC t selects the code page by (Epson's table, which the
// printers sold in Brazil follow), or -1 for UTF-8, which has none.
int EscTNumber(Codepage cp);
std::string Encode(std::string_view utf8, Codepage cp);
