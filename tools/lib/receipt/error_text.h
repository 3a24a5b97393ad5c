// The one-line reason a C function of the receipt's library gives its caller.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

// text into error, cut to size bytes with its NUL; nothing where error is null.
inline void Say(const std::string& text, char* error, size_t size) {
  if (error == nullptr || size == 0) return;
  const size_t n = std::min(text.size(), size - 1);
  std::memcpy(error, text.data(), n);
  error[n] = '\0';
}
