// The INI reader: section by its first bracketed name anywhere in the text,
// key as a plain prefix up to the next "[", value with blanks and "=" removed.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

#include "zyt_utils/ini_lookup.h"
#include "zyt_utils/zyt_utils.h"

namespace {

struct IniText {
  std::string path;
  plat::ReadResult result = plat::ReadResult::kFailed;
  std::string text;
};

// The INI files that the current call has read. The library's calls run one
// at a time, so the view is the process's: a thread-local would cost three
// Win32 calls per lookup on Windows. A lookup from another thread during a
// call sees the call's texts.
struct CallView {
  std::mutex mu;
  int depth = 0;
  std::vector<std::shared_ptr<const IniText>> files;
  // The last file read, with its stamp: while the stamp stays (the same
  // file, its size and its change time to the system's finest step), its
  // text is the one read, and a call costs one status query instead of an
  // open, a check, a read and a close.
  std::shared_ptr<const IniText> kept;
  plat::FileStamp keptStamp;
};
CallView g_view;

// The file's text: as this call first read it, as it was last read while it
// has not changed since, or read now.
std::shared_ptr<const IniText> TextOf(const char* path) {
  const std::lock_guard<std::mutex> lock(g_view.mu);
  if (g_view.depth > 0)
    for (const auto& f : g_view.files)
      if (f->path == path) return f;
  plat::FileStamp stamp;
  const bool stamped = plat::StampOf(path, &stamp);
  std::shared_ptr<const IniText> found;
  if (stamped && g_view.kept && g_view.kept->path == path && g_view.keptStamp == stamp) {
    found = g_view.kept;
  } else {
    auto read = std::make_shared<IniText>();
    read->path = path;
    read->result = plat::ReadWholeFile(path, &read->text);
    found = read;
    g_view.kept = stamped && read->result == plat::ReadResult::kOk ? found : nullptr;
    g_view.keptStamp = stamp;
  }
  if (g_view.depth > 0) g_view.files.push_back(found);
  return found;
}

}  // namespace

ZYT_IniCallView::ZYT_IniCallView() {
  const std::lock_guard<std::mutex> lock(g_view.mu);
  ++g_view.depth;
}

ZYT_IniCallView::~ZYT_IniCallView() {
  const std::lock_guard<std::mutex> lock(g_view.mu);
  if (--g_view.depth == 0) g_view.files.clear();
}

void ZYT_ForgetIniTexts() {
  const std::lock_guard<std::mutex> lock(g_view.mu);
  g_view.files.clear();
  g_view.kept = nullptr;
}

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
  std::shared_ptr<const IniText> file;
  try {
    file = TextOf(pIniFileName);
  } catch (const std::bad_alloc&) {
    pRetValue[0] = '\0';
    TRACE(pZytUtilsLogFile, kErr, kSiteFunc,
          " rc[%06d]ER:INI_FILE_ERR_OPEN calloc() Fail\n\t pIniFileName[%s] \n\t     pSession[%s] \n\t        "
          "pItem[%s] \n\t    pRetValue[%s] sztFileSize[%05d]\n",
          INI_FILE_ERR_OPEN, pIniFileName, pSession, pItem, pRetValue, 0);
    return INI_FILE_ERR_OPEN;
  }
  if (file->result == plat::ReadResult::kMissing) {
    (void)ZYT_FileExist(pIniFileName);  // its own entry for a missing file
    TRACE(pZytUtilsLogFile, kErr, kSiteFunc,
          " rc[%06d]ER:INI_FILE_ERR_NOT_FOUND \n\t pIniFileName[%s] \n\t     pSession[%s] \n\t        pItem[%s] "
          "\n\t    pRetValue[%s]\n",
          INI_FILE_ERR_NOT_FOUND, pIniFileName, pSession, pItem, pRetValue);
    return INI_FILE_ERR_NOT_FOUND;
  }
  pRetValue[0] = '\0';
  if (file->result == plat::ReadResult::kFailed) {
    TRACE(pZytUtilsLogFile, kErr, kSiteFunc,
          " rc[%06d]ER:INI_FILE_ERR_OPEN fopen() Fail\n\t pIniFileName[%s] \n\t     pSession[%s] \n\t        "
          "pItem[%s] \n\t    pRetValue[%s]\n",
          INI_FILE_ERR_OPEN, pIniFileName, pSession, pItem, pRetValue);
    return INI_FILE_ERR_OPEN;
  }
  if (file->text.empty()) {
    TRACE(pZytUtilsLogFile, kErr, kSiteFunc,
          " rc[%06d]ER:INI_FILE_ERR_NOT_FOUND \n\t pIniFileName[%s] \n\t     pSession[%s] \n\t        pItem[%s] "
          "\n\t    pRetValue[%s]\n\t sztFileSize[%d]=0\n",
          INI_FILE_ERR_NOT_FOUND, pIniFileName, pSession, pItem, pRetValue, 0);
    return INI_FILE_ERR_NOT_FOUND;
  }
  // The text as far as its first NUL, as a C string reader sees it.
  const std::string_view text(file->text.c_str());
  std::string value;
  const IniLookup found = LookUpIniValue(text, pSession, pItem, &value);
  if (found == IniLookup::kNoSection) {
    TRACE(pZytUtilsLogFile, kErr, kSiteFunc,
          " rc[%06d]ER:INI_FILE_ERR_SESSION_NOT_FOUND Fail\n\t pIniFileName[%s] \n\t     pSession[%s] \n\t        "
          "pItem[%s] \n\t    pRetValue[%s]\n",
          INI_FILE_ERR_SESSION_NOT_FOUND, pIniFileName, pSession, pItem, pRetValue);
    return INI_FILE_ERR_SESSION_NOT_FOUND;
  }
  if (found == IniLookup::kNoKey) {
    if (std::strcmp(pItem, "FixarPorta") != 0)
      TRACE(pZytUtilsLogFile, kErr, kSiteFunc,
            " rc[%06d]ER:INI_FILE_ERR_ITEM_NOT_FOUND ZYT_GetIniFileValue Fail\n\t pIniFileName[%s] \n\t "
            "pSession[%s] \n\t        pItem[%s]ITEM NOT FOUND!!\n",
            INI_FILE_ERR_ITEM_NOT_FOUND, pIniFileName, pSession, pItem);
    return INI_FILE_ERR_ITEM_NOT_FOUND;
  }
  ZYT_CopyText(pRetValue, retSize, value.c_str());  // an over-long value is cut to the field
  return 0;
}
