// Base64, the standard alphabet with "=" padding, for the tools.
#pragma once

#include <string>
#include <string_view>

std::string Base64(const std::string& bytes);
// Base64 in lines of 76 characters, each but the last ended by CR LF.
std::string Base64Lines(const std::string& bytes);
// Base64 as devices send it: line breaks and blanks between groups are
// allowed (some break the text into CR LF lines), anything else is not.
bool DecodeDeviceBase64(std::string_view text, std::string* out);
