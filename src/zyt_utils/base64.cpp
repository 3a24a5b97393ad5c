// Base64 with the standard alphabet and "=" padding; the decoder's table is
// built for each call and freed after it.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "platform/platform.h"
#include "zyt_utils/zyt_utils.h"

namespace {

// A character's position is the six-bit value it stands for, so the same string serves encoding
// directly and fills the decoding table in reverse.
constexpr char pB64_EncTable[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Number of "=" to write, indexed by count % 3: one byte left over needs two, two bytes left over
// need one.
constexpr int mod_table[] = {0, 2, 1};
// One table for the whole process, null whenever it is not built.
std::unique_ptr<unsigned char[]> psB64_DecTable;

}  // namespace

// The trailing () zero-fills the table, so a character outside the alphabet, "=" included, decodes
// as 0 instead of being rejected. The nothrow form turns a failed allocation into -1 rather than
// an exception.
std::int32_t ZYT_Base64DecTblAlloc() {
  psB64_DecTable.reset(new (std::nothrow) unsigned char[256]());
  if (!psB64_DecTable) {
    TRACE(pZytUtilsLogFile, kErr, kSiteFunc, "  rc[%03d] calloc psB64_DecTable[%08Xh]fail\n", -1, 0u);
    return -1;
  }
  for (unsigned char i = 0; i < 64; ++i) psB64_DecTable[static_cast<unsigned char>(pB64_EncTable[i])] = i;
  return 0;
}

// Returns 1 when there is nothing to free, so the decoder can call it on its failure paths as
// well.
std::int32_t ZYT_Base64DecTblFree() {
  if (!psB64_DecTable) return 1;
  psB64_DecTable.reset();
  TRACE(pZytUtilsLogFile, kErr, kSiteFunc, "  rc[%03d] free B64_DecTable OK\n", 0);
  return 0;
}

// UTC time of day in milliseconds plus one fixed day. The largest sum, 172799999, fits the 32
// bits. The decoder only subtracts two readings, which cancels the added day.
std::uint32_t GetCurrentMilliTime() {
  const plat::CalendarTime t = plat::UtcNow();
  return static_cast<std::uint32_t>(t.millisecond + 1000 * t.second + 60000 * t.minute + 3600000 * t.hour + 86400000);
}

// Turns each three bytes into four characters and returns the length without the NUL. For the two
// bytes "Ma", outLen becomes 4 * ((2 + 2) / 3) = 4, v is 0x4D6100, the loop writes "TWEA", and the
// padding step makes it "TWE=".
std::int64_t ZYT_Base64Encoder(const unsigned char* data, std::uint64_t count, char* out, std::uint64_t* outLen) {
  // Empty input is an error here, not an empty result, and outLen stays untouched.
  if (count == 0) {
    TRACE(pZytUtilsLogFile, kErr, kSiteFunc, "  rc[%03d] BinLen[%06d] <= 0 Fail!\n", -1, 0);
    return -1;
  }
  if (outLen == nullptr || data == nullptr || out == nullptr) {
    TRACE(pZytUtilsLogFile, kErr, kSiteFunc, "  rc[%03d] BinLen[%06d] pztB64OutLen=null\n", -1, static_cast<int>(count));
    return -1;
  }
  *outLen = 4 * ((count + 2) / 3);
  std::uint64_t o = 0;
  for (std::uint64_t i = 0; i < count; i += 3) {
    const std::uint32_t a = data[i];
    // Bytes past the end count as zero, so the last group still yields four characters.
    const std::uint32_t b = i + 1 < count ? data[i + 1] : 0;
    const std::uint32_t c = i + 2 < count ? data[i + 2] : 0;
    const std::uint32_t v = a << 16 | b << 8 | c;
    for (int shift = 18; shift >= 0; shift -= 6) out[o++] = pB64_EncTable[(v >> shift) & 63];
  }
  // Overwrites the characters that came only from the zero filler, working back from the end.
  for (int k = 0; k < mod_table[count % 3]; ++k) out[*outLen - 1 - static_cast<std::uint64_t>(k)] = '=';
  out[*outLen] = '\0';
  return static_cast<std::int64_t>(*outLen);
}

// Returns the decoded length or a negative code. Failures set rc instead of returning, so that
// every path reaches the freeing of the table below. On failure outLen is not written.
std::int64_t ZYT_Base64Decoder(const char* text, std::uint64_t len, unsigned char* out, std::uint64_t* outLen) {
  const std::uint32_t start = GetCurrentMilliTime();
  std::int64_t rc = 0;
  if (text == nullptr || outLen == nullptr || out == nullptr) {
    TRACE(pZytUtilsLogFile, kErr, kSiteFunc, "  rc[%03d] pztBinOutLen=null Invalid Parameter\n", -101);
    rc = -101;
  } else {
    // Only a warning: decoding goes on, and the one to three characters after the last whole group
    // are dropped.
    if (len % 4 != 0)
      TRACE(pZytUtilsLogFile, kWrn, kSiteFunc, "  rc[%03d] Base64InLen[%06d] [(ztBase64InLen %% 4)]=[%d] Exp[0] Pay Attention!!!!\n",
            0, static_cast<int>(len), static_cast<int>(len % 4));
    if (!psB64_DecTable && ZYT_Base64DecTblAlloc() != 0) {
      TRACE(pZytUtilsLogFile, kErr, kSiteFunc, "  rc[%03d] Base64InLen[%06d] Alloc_Base64_DecTable() fail\n", -103,
            static_cast<int>(len));
      rc = -103;
    }
  }
  if (rc == 0) {
    // Three bytes per group, less one for each "=" at the end: "TWE=" gives 2 and "TQ==" gives 1.
    // The n > 0 tests keep the unsigned count from wrapping when the text is shorter than one
    // group.
    std::uint64_t n = (len / 4) * 3;
    if (len >= 1 && text[len - 1] == '=' && n > 0) --n;
    if (len >= 2 && text[len - 2] == '=' && n > 0) --n;
    // Only whole groups are decoded: an incomplete last group is never read past.
    std::uint64_t o = 0;
    for (std::uint64_t i = 0; i + 4 <= len && o < n; i += 4) {
      std::uint32_t v = 0;
      for (int k = 0; k < 4; ++k) v = v << 6 | psB64_DecTable[static_cast<unsigned char>(text[i + static_cast<std::uint64_t>(k)])];
      // The o < n test stops before the bytes that padding stands for, so nothing but the NUL is
      // written at out[n].
      for (int shift = 16; shift >= 0 && o < n; shift -= 8) out[o++] = static_cast<unsigned char>(v >> shift);
    }
    out[n] = '\0';
    *outLen = n;
    rc = static_cast<std::int64_t>(n);
  }
  ZYT_Base64DecTblFree();
  // Testing rc first also protects the read of *outLen, which may be null when rc is -101.
  if (rc >= 0)
    TRACE(pZytUtilsLogFile, kWrn, kSiteFunc, "  rc[%03d] Base64InLen[%06d] pBinOutData[%08Xh] BinOutLen[%06d] t[%ld]ms (Done)\n",
          static_cast<int>(rc), static_cast<int>(len), static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(out)),
          static_cast<int>(*outLen), static_cast<long>(GetCurrentMilliTime() - start));
  return rc;
}

// Round trip of a fixed text: its 24 bytes encode to 32 characters with no padding, so the 48-byte
// buffers leave room for the NUL. Once decoding succeeds, the return value is the decoded length
// whether or not the texts match; the verdict appears only in the trace and on standard output.
std::int32_t ZYT_Base64_Test01() {
  const char clear[] = "Testando Base64 Encoding";
  const int clearLen = static_cast<int>(sizeof clear - 1);
  TRACE(pZytUtilsLogFile, kInf, kSiteFull, " rc[%05d]WR:   ClearDataIn[%03d:%s]\n", -1, clearLen, clear);
  std::printf("[%04d] [%s] [%s] rc[%05d]      ClearDataIn[%03d:%s]\n", __LINE__, __FILE__, __func__, -1, clearLen, clear);
  char encoded[48] = {};
  std::uint64_t encodedLen = 0;
  const std::int64_t enc =
      ZYT_Base64Encoder(reinterpret_cast<const unsigned char*>(clear), sizeof clear - 1, encoded, &encodedLen);
  if (enc < 0) {
    TRACE(pZytUtilsLogFile, kErr, kSiteFull, " rc[%05d]ER\n", static_cast<int>(enc));
    std::printf("[%04d] [%s] [%s] rc[%05d]ER\n", __LINE__, __FILE__, __func__, static_cast<int>(enc));
    return static_cast<std::int32_t>(enc);
  }
  TRACE(pZytUtilsLogFile, kInf, kSiteFull, " rc[%05d]OK: Base64DataOut[%03d:%s]\n", static_cast<int>(enc),
        static_cast<int>(encodedLen), encoded);
  std::printf("[%04d] [%s] [%s] rc[%05d]    Base64DataOut[%03d:%s]\n", __LINE__, __FILE__, __func__, static_cast<int>(enc),
              static_cast<int>(encodedLen), encoded);
  unsigned char decoded[48] = {};
  std::uint64_t decodedLen = 0;
  const std::int64_t dec = ZYT_Base64Decoder(encoded, encodedLen, decoded, &decodedLen);
  if (dec < 0) {
    TRACE(pZytUtilsLogFile, kErr, kSiteFull, " rc[%05d]ER:\n", static_cast<int>(dec));
    std::printf("[%04d] [%s] [%s] rc[%05d]ER:\n", __LINE__, __FILE__, __func__, static_cast<int>(dec));
    return static_cast<std::int32_t>(dec);
  }
  const char* text = reinterpret_cast<const char*>(decoded);
  // Comparing as a C string relies on the NUL that the decoder puts after the data.
  if (std::strcmp(text, clear) == 0) {
    TRACE(pZytUtilsLogFile, kInf, kSiteFull, " rc[%05d]OK:  ClearDataOut[%03d:%s]MATCH\n", static_cast<int>(dec),
          static_cast<int>(decodedLen), text);
    std::printf("[%04d] [%s] [%s] rc[%05d]     ClearDataOut[%03d:%s]MATCH\n", __LINE__, __FILE__, __func__,
                static_cast<int>(dec), static_cast<int>(decodedLen), text);
  } else {
    TRACE(pZytUtilsLogFile, kInf, kSiteFull, " rc[%05d]ER:  ClearDataOut[%03d:%s]MISMATCH\n", static_cast<int>(dec),
          static_cast<int>(decodedLen), text);
    std::printf("[%04d] [%s] [%s] rc[%05d]ER   ClearDataOut[%03d:%s]MISMATCH\n", __LINE__, __FILE__, __func__,
                static_cast<int>(dec), static_cast<int>(decodedLen), text);
  }
  return static_cast<std::int32_t>(dec);
}
