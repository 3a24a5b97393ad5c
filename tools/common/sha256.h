// SHA-256 of the files kept for five years, as sha256sum writes it.
#pragma once

#include <string>
#include <string_view>

// 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::string_view bytes);
