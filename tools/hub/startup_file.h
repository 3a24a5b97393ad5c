// The files the hub reads as it starts (its config, the tills' tokens, the
// certificate and its key): regular files of a bounded size only, so that a
// FIFO or a device named by mistake is refused at once instead of hanging
// or filling the memory.
#pragma once

#include <string>

inline constexpr std::size_t kStartupFileLimit = 1u << 20;

// The bytes of path; false with a line naming the file and why.
bool ReadStartupFile(const std::string& path, std::string* bytes, std::string* error);
// The same refusals without reading (for files another library reads).
bool CheckStartupFile(const std::string& path, std::string* error);
