// The utility module: file-system questions, the INI reader, log settings.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <cstdint>

#include "zyt_utils/backup_names.h"
#include "zyt_utils/base64.h"
#include "zyt_utils/ini_lookup.h"
#include "zyt_utils/tax_ids.h"
#include "zyt_utils/trace_log.h"

// ---- file system ----
std::int32_t ZYT_Exist(const char* path);
std::int32_t ZYT_CreateDir(const char* path);
std::int64_t ZYT_GetFileSize(const char* path);
std::int32_t ZYT_FileExist(const char* path);
std::int32_t ZYT_DeleteDir(const char* path);
std::int32_t ZYT_DeleteFile(const char* path);
// Writes a text file whole, in text mode: under a temporary name beside path
// (never ending in path's own suffix), then renamed over path. On failure
// path is left as it was, and false comes back.
bool ZYT_WriteWholeFile(const char* path, std::span<const std::string_view> pieces);

// ---- INI reader ----
enum : std::int32_t {
  INI_FILE_ERR_INVALID_PARAM = -300,
  INI_FILE_ERR_NOT_FOUND = -301,
  INI_FILE_ERR_OPEN = -302,
  INI_FILE_ERR_SESSION_NOT_FOUND = -304,
  INI_FILE_ERR_ITEM_NOT_FOUND = -305,
  INI_FILE_ERR_CREATE = -401,
  INI_FILE_ITEM_ADDED = 7,
};
// A value longer than the caller's field is cut to fit it.
// Within one call of the library every lookup of an INI file sees the file
// as the call first read it: one read per file and call, however many keys.
// The library's own writes forget what was read.
class ZYT_IniCallView {
 public:
  ZYT_IniCallView();
  ~ZYT_IniCallView();
  ZYT_IniCallView(const ZYT_IniCallView&) = delete;
  ZYT_IniCallView& operator=(const ZYT_IniCallView&) = delete;
};
void ZYT_ForgetIniTexts();

// Copies a text into a fixed field, cut to fit and always terminated.
void ZYT_CopyText(char* dst, std::size_t size, const char* src);

// ---- INI editor ----
// Sets (a value), deletes (no value) or adds a key; with no key, makes sure
// the section exists. 0 unchanged, 2 section, 4 created with the key,
// 5 replaced or blanked out, 7 added, 8 nothing to delete; negative on failure,
// the file left as it was.
std::int32_t ZYT_SetIniFileValue(const char* pIniFileName, const char* pSession, const char* pItem,
                                 const char* pNewValue);
std::int32_t ZYT_SetIniFileItemValue(const char* file, const char* section, const char* item, const char* value);
std::int32_t ZYT_AddIniFileItem(const char* file, const char* section, const char* item, const char* value);
std::int32_t ZYT_AddIniFileSection(const char* file, const char* section, const char* unused);
std::int32_t ZYT_DelIniFileSection(const char* file, const char* section);
std::int32_t ZYT_DelIniFileItem(const char* file, const char* section, const char* item);

// The leading decimal number of a value, as strtol reads it, kept in 32 bits.
std::int32_t ZYT_LeadingInt(const char* text);

// Milliseconds since the start of the UTC day, plus one day.
std::uint32_t GetCurrentMilliTime();

// Bytes as hexadecimal text, at most 2044 of them; the next call overwrites it.
const char* ShowHex(const void* bytes, std::int32_t count);

// ---- log settings and trace-log rotation ----
std::int32_t ZYT_SetIniFileLogMode(const char* logName, const char* pIniFileName);
void TraleFileLogSzCtl();
