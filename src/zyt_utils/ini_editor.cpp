// The INI editor: sets, adds or blanks out one key in place, keeping every
// other line. A changed file is written whole to a new file that then
// replaces the old one, so a failed write never leaves half a file.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "zyt_utils/zyt_utils.h"

namespace {

constexpr std::int32_t kUnchanged = 0, kSectionOnly = 2, kCreatedWithKey = 4, kReplaced = 5, kAdded = 7,
                       kNothingToDelete = 8;

bool NonEmpty(const char* s) { return s != nullptr && s[0] != '\0'; }

bool ReadAll(const char* path, std::string* text) {
  if (plat::ReadWholeFile(path, text) != plat::ReadResult::kOk) return false;
  text->resize(std::strlen(text->c_str()));  // the text ends at its first NUL byte
  return true;
}

// The file keeps its mode, its owner and, where it is a link, its link; one
// its user cannot write stays as it was.
bool WriteAll(const char* path, const std::string& text) {
  ZYT_ForgetIniTexts();
  return plat::ReplaceFileContent(path, text) == plat::ReplaceResult::kOk;
}

std::size_t LineEnd(const std::string& t, std::size_t p) {
  const std::size_t e = t.find_first_of("\r\n", p);
  return e == std::string::npos ? t.size() : e;
}

// Where the key starts, or npos; *stop is the "[" or the end that ended the search.
std::size_t FindKey(const std::string& t, std::size_t from, const char* item, std::size_t* stop) {
  const std::size_t len = std::strlen(item);
  for (std::size_t p = from;; ++p) {
    while (p < t.size() && (t[p] == ' ' || t[p] == '=')) ++p;
    if (p >= t.size() || t[p] == '[') {
      *stop = p;
      return std::string::npos;
    }
    if (t.compare(p, len, item) == 0) return p;
  }
}

// The key's value changed in the text as the line's layout allows.
void ReplaceValue(std::string& t, std::size_t key, const char* item, const char* value) {
  const std::size_t keyEnd = key + std::strlen(item);
  const std::size_t end = LineEnd(t, keyEnd);
  if (!NonEmpty(value)) {  // delete: the line stays, as blanks
    t.replace(key, end - key, end - key, ' ');
    return;
  }
  // The value follows the character after the key, normally "=".
  const std::size_t start = keyEnd < end ? keyEnd + 1 : keyEnd;
  const std::size_t oldLen = end - start;
  const std::size_t newLen = std::strlen(value);
  if (newLen <= oldLen)
    t.replace(start, oldLen, std::string(value) + std::string(oldLen - newLen, ' '));
  else
    t.replace(start, oldLen, value);
}

}  // namespace

std::int32_t ZYT_SetIniFileValue(const char* pIniFileName, const char* pSession, const char* pItem,
                                 const char* pNewValue) {
  auto address = [](const void* p) { return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(p)); };
  if (pIniFileName == nullptr || pSession == nullptr) {
    TRACE(pZytUtilsLogFile, kErr, kSiteFunc,
          " rc[%06d]ER:INI_FILE_ERR_INVALID_PARAM Invalid Params pIniFileName[%08Xh] pSession[%08Xh] pItem[%08Xh] "
          "pRetValue[%08Xh] bSessionFound[%d]\n",
          INI_FILE_ERR_INVALID_PARAM, address(pIniFileName), address(pSession), address(pItem), address(pNewValue), 0);
    return INI_FILE_ERR_INVALID_PARAM;
  }
  const char* item = pItem ? pItem : "";
  const std::string keyLine = std::string(item) + "=" + (pNewValue ? pNewValue : "") + "\n";
  const std::string header = "[" + std::string(pSession) + "]";

  if (ZYT_FileExist(pIniFileName) < 0) {
    TRACE(pZytUtilsLogFile, kWrn, kSiteFunc, " rc[%06d]WR: pIniFileName[%s] Not Found! Create it now!!!\n",
          INI_FILE_ERR_NOT_FOUND, pIniFileName);
    const bool withKey = NonEmpty(pItem) && NonEmpty(pNewValue);
    if (!WriteAll(pIniFileName, header + "\n" + (withKey ? keyLine : ""))) {
      TRACE(pZytUtilsLogFile, kErr, kSiteFunc, " rc[%06d]ER:INI_FILE_ERR_CREATE fopen Fail pIniFileName[%s] pSession[%s] pItem[%s]\n",
            INI_FILE_ERR_CREATE, pIniFileName, pSession, item);
      return INI_FILE_ERR_CREATE;
    }
    TRACE(pZytUtilsLogFile, kWrn, kSiteFunc, " rc[%06d]OK: pIniFileName[%s]File Successful Openned!!!\n", 0, pIniFileName);
    return withKey ? kCreatedWithKey : kSectionOnly;
  }

  std::string text;
  if (!ReadAll(pIniFileName, &text)) {
    TRACE(pZytUtilsLogFile, kErr, kSiteFunc, " rc[%06d]ER:INI_FILE_ERR_CREATE    fopen() Fail pIniFileName[%s] pSession[%s] pItem[%s]\n",
          INI_FILE_ERR_CREATE, pIniFileName, pSession, item);
    return INI_FILE_ERR_CREATE;
  }
  auto writeFailed = [&](std::int32_t rc, const char* fmt) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    TRACE_AS("ZYT_SetIniFileValue", pZytUtilsLogFile, kErr, kSiteFunc, fmt, rc, pIniFileName, pSession, item);
#pragma GCC diagnostic pop
    return rc;
  };
  const std::size_t at = text.find(header);
  if (at == std::string::npos) {
    std::int32_t result = kSectionOnly;
    std::string added = "\n" + header + "\n";
    if (NonEmpty(pItem) && NonEmpty(pNewValue)) { added += keyLine; result = kCreatedWithKey; }
    else if (NonEmpty(pItem)) { added += "-\n"; result = kNothingToDelete; }
    if (!WriteAll(pIniFileName, text + added))
      return writeFailed(INI_FILE_ERR_CREATE, " rc[%06d]ER:INI_FILE_ERR_CREATE    fopen() Fail pIniFileName[%s] pSession[%s] pItem[%s]\n");
    return result;
  }
  if (pItem == nullptr) return kSectionOnly;

  std::size_t stop = 0;
  const std::size_t key = FindKey(text, at + header.size(), item, &stop);
  if (key != std::string::npos) {
    const std::size_t keyEnd = key + std::strlen(item);
    const std::size_t end = LineEnd(text, keyEnd);
    const std::size_t start = keyEnd < end ? keyEnd + 1 : keyEnd;
    if (NonEmpty(pNewValue) && text.compare(start, end - start, pNewValue) == 0) return kUnchanged;
    ReplaceValue(text, key, item, pNewValue);
    if (!WriteAll(pIniFileName, text))
      return writeFailed(INI_FILE_ERR_NOT_FOUND, " rc[%06d]ER:INI_FILE_ERR_NOT_FOUND fopen() Fail pIniFileName[%s] pSession[%s] pItem[%s]\n");
    return kReplaced;
  }
  if (stop < text.size()) {  // the "[" of a following section, or in a line of this one
    const std::size_t lineStart = text.rfind('\n', stop) == std::string::npos ? 0 : text.rfind('\n', stop) + 1;
    const std::size_t insertAt = lineStart > at ? lineStart : stop;
    text.insert(insertAt, NonEmpty(pNewValue) ? keyLine : std::string("-\n"));
    if (!WriteAll(pIniFileName, text))
      return writeFailed(INI_FILE_ERR_NOT_FOUND, " rc[%06d]ER:INI_FILE_ERR_NOT_FOUND fopen() Fail pIniFileName[%s] pSession[%s] pItem[%s]\n");
    TRACE(pZytUtilsLogFile, kWrn, kSiteFunc, " rc[%06d]WR:INI_FILE_ITEM_ADDED Fail pIniFileName[%s] pSession[%s] pItem[%s]\n",
          kAdded, pIniFileName, pSession, item);
    return kAdded;
  }
  if (!NonEmpty(pNewValue)) return kNothingToDelete;
  // The new line starts on a line of its own even when the file lacks a final break.
  const bool needsBreak = !text.empty() && text.back() != '\n' && text.back() != '\r';
  if (!WriteAll(pIniFileName, text + (needsBreak ? "\n" : "") + keyLine)) {
    TRACE(pZytUtilsLogFile, kErr, kSiteFunc,
          " rc[%06d]ER:INI_FILE_ERR_NOT_FOUND fopen() Fail pIniFileName[%s] pSession[%s] pItem[%s] pNewValue[%s]\n",
          INI_FILE_ERR_NOT_FOUND, pIniFileName, pSession, item, pNewValue);
    return INI_FILE_ERR_NOT_FOUND;
  }
  return kAdded;
}

std::int32_t ZYT_SetIniFileItemValue(const char* file, const char* section, const char* item, const char* value) {
  return ZYT_SetIniFileValue(file, section, item, value);
}
std::int32_t ZYT_AddIniFileItem(const char* file, const char* section, const char* item, const char* value) {
  return ZYT_SetIniFileValue(file, section, item, value);
}
std::int32_t ZYT_AddIniFileSection(const char* file, const char* section, const char*) {
  return ZYT_SetIniFileValue(file, section, nullptr, nullptr);
}
// The editor cannot remove a section: this makes sure that it exists.
std::int32_t ZYT_DelIniFileSection(const char* file, const char* section) {
  return ZYT_SetIniFileValue(file, section, nullptr, nullptr);
}
std::int32_t ZYT_DelIniFileItem(const char* file, const char* section, const char* item) {
  return ZYT_SetIniFileValue(file, section, item, nullptr);
}
