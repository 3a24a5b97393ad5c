// A device's reply line read by the tools: its fields, its Base64, what it
// says to a person; and what tavsat-extrato is given, a CF-e XML or a reply
// line that carries one, told apart by their content.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The CF-e XML of input, or false with the reason: a reply line with an error
// code names its return code and detail code.
bool DocumentOf(std::string_view input, std::string* xml, std::string* error);

// A reply line's fields, split at every "|".
std::vector<std::string_view> ReplyFields(std::string_view line);
// Non-empty and nothing but the digits 0-9.
bool AllDigits(std::string_view s);
// For a person, a reply that is not the one asked for: the library's failure
// text as it is, else "the device answered <return code> (<message>)".
std::string AnswerOf(std::string_view reply);
// Base64 as devices send it: line breaks and blanks between groups are
// allowed (some break the text into CR LF lines), anything else is not.
bool DecodeDeviceBase64(std::string_view text, std::string* out);
