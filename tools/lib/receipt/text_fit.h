// Text fitted to a receipt's columns, and the receipt's ways of writing
// numbers, dates and taxpayer numbers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lib/core/text_encoding.h"

// The text with every control code (C0, DEL, C1) as a blank.
std::string WithoutControls(std::string_view utf8);
// Characters (code points) of UTF-8 text.
size_t Width(std::string_view utf8);
// The text in lines of at most width characters, broken between words; a word
// longer than a line is broken where the line ends.
std::vector<std::string> Wrap(std::string_view text, size_t width);
// left and right on one line of width, right-aligned; left wraps above when
// both do not fit. right is never broken.
std::vector<std::string> TwoColumns(std::string_view left, std::string_view right, size_t width);

// "1234.5" -> "1.234,50"; empty stays empty.
std::string Money(const std::string& decimal);
// "1.0000" -> "1,0000": as given, with a decimal comma.
std::string Quantity(const std::string& decimal);
std::string FormatCnpj(const std::string& digits);
std::string FormatCpf(const std::string& digits);
// "20261223", "181530" -> "23/12/2026 18:15:30".
std::string FormatDateTime(const std::string& dEmi, const std::string& hEmi);
// The 44 digits in groups of four, as many groups to a line as fit.
std::vector<std::string> KeyGroups(const std::string& key, size_t width);
// A decimal above zero: "0.00" and empty are not.
bool Positive(const std::string& decimal);
