// The tools' one SHA-256: of what a signature covers, and of the files kept
// for five years, as sha256sum writes it.
#pragma once

#include <string>
#include <string_view>

// The 32 bytes of the digest.
std::string Sha256(std::string_view bytes);
// 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::string_view bytes);
