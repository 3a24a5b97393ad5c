// What tavsat-extrato is given: a CF-e XML, or a device's reply line that
// carries one in Base64, told apart by their content.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The CF-e XML of input, or false with the reason: a reply line with an error
// code names its return code and detail code.
bool DocumentOf(std::string_view input, std::string* xml, std::string* error);

// A reply line's fields, split at every "|".
std::vector<std::string_view> ReplyFields(std::string_view line);
// Base64 as devices send it: line breaks and blanks between groups are
// allowed (some break the text into CR LF lines), anything else is not.
bool DecodeDeviceBase64(std::string_view text, std::string* out);
