// Base64, the standard alphabet with "=" padding.
#pragma once

#include <cstdint>

// The output buffer takes 4 * ceil(count / 3) characters and a NUL.
std::int64_t ZYT_Base64Encoder(const unsigned char* data, std::uint64_t count, char* out, std::uint64_t* outLen);
// The output buffer takes (len / 4) * 3 bytes and a NUL; -101 or -103 on failure.
std::int64_t ZYT_Base64Decoder(const char* text, std::uint64_t len, unsigned char* out, std::uint64_t* outLen);
std::int32_t ZYT_Base64DecTblAlloc();
std::int32_t ZYT_Base64DecTblFree();
std::int32_t ZYT_Base64_Test01();
