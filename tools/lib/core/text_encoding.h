// The two encodings of SAT texts: UTF-8, as documents must be, and
// Windows-1252, in which some devices and makers' libraries send their
// message texts.
#pragma once

#include <string>
#include <string_view>

// Well-formed UTF-8: no stray continuation byte, no overlong form, no
// surrogate, nothing past U+10FFFF.
bool ValidUtf8(std::string_view text);
// UTF-8 text in Windows-1252; a character it lacks becomes '?', a byte that
// is no UTF-8 stays as it is.
std::string Cp1252FromUtf8(std::string_view utf8);
// Windows-1252 text in UTF-8 (its five unassigned bytes become U+FFFD).
std::string Utf8FromCp1252(std::string_view cp1252);
// A reply as the tools read it: as it is when it is UTF-8, else read as
// Windows-1252.
std::string ReplyAsUtf8(std::string_view reply);
