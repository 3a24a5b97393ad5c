// The INI reader: section by its first bracketed name anywhere in the text,
// key as a plain prefix up to the next "[", value with blanks and "=" removed.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "zyt_utils/zyt_utils.h"

namespace {

// The whole file, zero-terminated, with the reader's 1024 bytes of slack.
std::unique_ptr<char[]> ReadWhole(const char* path, std::int32_t size, bool* openFailed) {
  std::unique_ptr<char[]> text(new (std::nothrow) char[static_cast<std::size_t>(size) + 1024]());
  *openFailed = false;
  if (!text) return nullptr;
  FILE* f = std::fopen(path, "r");
  if (f == nullptr) {
    *openFailed = true;
    return nullptr;
  }
  (void)std::fread(text.get(), 1, static_cast<std::size_t>(size), f);
  std::fclose(f);
  return text;
}

const char* FindKey(const char* p, const char* end, const char* item) {
  const std::size_t len = std::strlen(item);
  for (;; ++p) {
    if (*p == '[' || p >= end) return nullptr;
    if (std::strncmp(p, item, len) == 0) return p + len;
  }
}

void CopyValue(const char* p, char* out, std::size_t outSize) {
  std::size_t n = 0;
  for (; *p != '\0' && *p != '\n' && *p != '\r'; ++p) {
    if (*p == ' ' || *p == '=') continue;
    if (n + 1 < outSize) out[n++] = *p;  // an over-long value is cut to the field
  }
  out[n] = '\0';
  while (n > 0 && (out[n - 1] == '\n' || out[n - 1] == '\r')) out[--n] = '\0';
}

}  // namespace

void ZYT_CopyText(char* dst, std::size_t size, const char* src) {
  if (size == 0) return;
  const std::size_t n = strnlen(src, size - 1);
  std::memcpy(dst, src, n);
  dst[n] = '\0';
}

std::int32_t ZYT_LeadingInt(const char* text) {
  long v = std::strtol(text, nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(v);
}

std::int32_t ZYT_GetIniFileValue(const char* pIniFileName, const char* pSession, const char* pItem,
                                 char* pRetValue, std::size_t retSize) {
  if (!pIniFileName || !pSession || !pItem || !pRetValue || retSize == 0) {
    TRACE(pZytUtilsLogFile, kErr, kSiteFunc,
          " rc[%06d]ER:INI_FILE_ERR_INVALID_PARAM pIniFileName[%08Xh] pSession[%08Xh] pItem[%08Xh] "
          "pRetValue[%08Xh] bSessionFound[%d] bItemFound[%d] bValueMatch[%d]\n",
          INI_FILE_ERR_INVALID_PARAM, static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(pIniFileName)),
          static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(pSession)),
          static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(pItem)),
          static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(pRetValue)), 0, 0, 0);
    return INI_FILE_ERR_INVALID_PARAM;
  }
  if (ZYT_FileExist(pIniFileName) < 0) {
    TRACE(pZytUtilsLogFile, kErr, kSiteFunc,
          " rc[%06d]ER:INI_FILE_ERR_NOT_FOUND \n\t pIniFileName[%s] \n\t     pSession[%s] \n\t        pItem[%s] "
          "\n\t    pRetValue[%s]\n",
          INI_FILE_ERR_NOT_FOUND, pIniFileName, pSession, pItem, pRetValue);
    return INI_FILE_ERR_NOT_FOUND;
  }
  pRetValue[0] = '\0';
  const std::int32_t size = ZYT_GetFileSize(pIniFileName);
  if (size <= 0) {
    TRACE(pZytUtilsLogFile, kErr, kSiteFunc,
          " rc[%06d]ER:INI_FILE_ERR_NOT_FOUND \n\t pIniFileName[%s] \n\t     pSession[%s] \n\t        pItem[%s] "
          "\n\t    pRetValue[%s]\n\t sztFileSize[%d]=0\n",
          INI_FILE_ERR_NOT_FOUND, pIniFileName, pSession, pItem, pRetValue, size);
    return INI_FILE_ERR_NOT_FOUND;
  }
  bool openFailed = false;
  std::unique_ptr<char[]> text = ReadWhole(pIniFileName, size, &openFailed);
  if (!text && !openFailed) {
    TRACE(pZytUtilsLogFile, kErr, kSiteFunc,
          " rc[%06d]ER:INI_FILE_ERR_OPEN calloc() Fail\n\t pIniFileName[%s] \n\t     pSession[%s] \n\t        "
          "pItem[%s] \n\t    pRetValue[%s] sztFileSize[%05d]\n",
          INI_FILE_ERR_OPEN, pIniFileName, pSession, pItem, pRetValue, size);
    return INI_FILE_ERR_OPEN;
  }
  if (!text) {
    TRACE(pZytUtilsLogFile, kErr, kSiteFunc,
          " rc[%06d]ER:INI_FILE_ERR_OPEN fopen() Fail\n\t pIniFileName[%s] \n\t     pSession[%s] \n\t        "
          "pItem[%s] \n\t    pRetValue[%s]\n",
          INI_FILE_ERR_OPEN, pIniFileName, pSession, pItem, pRetValue);
    return INI_FILE_ERR_OPEN;
  }
  const std::string header = "[" + std::string(pSession) + "]";
  const char* at = std::strstr(text.get(), header.c_str());
  if (at == nullptr) {
    TRACE(pZytUtilsLogFile, kErr, kSiteFunc,
          " rc[%06d]ER:INI_FILE_ERR_SESSION_NOT_FOUND Fail\n\t pIniFileName[%s] \n\t     pSession[%s] \n\t        "
          "pItem[%s] \n\t    pRetValue[%s]\n",
          INI_FILE_ERR_SESSION_NOT_FOUND, pIniFileName, pSession, pItem, pRetValue);
    return INI_FILE_ERR_SESSION_NOT_FOUND;
  }
  const char* end = text.get() + std::strlen(text.get());
  const char* value = FindKey(at + header.size(), end, pItem);
  if (value == nullptr) {
    if (std::strcmp(pItem, "FixarPorta") != 0)
      TRACE(pZytUtilsLogFile, kErr, kSiteFunc,
            " rc[%06d]ER:INI_FILE_ERR_ITEM_NOT_FOUND ZYT_GetIniFileValue Fail\n\t pIniFileName[%s] \n\t "
            "pSession[%s] \n\t        pItem[%s]ITEM NOT FOUND!!\n",
            INI_FILE_ERR_ITEM_NOT_FOUND, pIniFileName, pSession, pItem);
    return INI_FILE_ERR_ITEM_NOT_FOUND;
  }
  CopyValue(value, pRetValue, retSize);
  return 0;
}
