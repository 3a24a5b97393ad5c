// Path kind, size and existence, folder creation, and removal.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "platform/platform.h"
#include "zyt_utils/zyt_utils.h"

namespace {

bool StatOf(const char* path, plat::FileStatus* st) { return plat::Stat(path, st); }

// How one kind of path is reported. Each fmt must take three values in this order: the type bits
// as an int, the whole mode, and the type mask.
struct KindEntry {
  unsigned type;
  unsigned level;
  const char* fmt;
};

// A regular file is reported at error level although it is no error.
constexpr KindEntry kKinds[] = {
    {plat::kTypeDir, kInf, "  rc[%06d]OK:S_IFDIR is directory         st_mode[%08Xh] & S_IFMT[%08Xh] return 1\n"},
    {plat::kTypeReg, kErr, "  rc[%06d]ER:S_IFREG is regular file     st_mode[%08Xh] & S_IFMT[%08Xh] return 2\n"},
    {plat::kTypeChr, kErr, "  rc[%06d]ER:S_IFCHR is character device  st_mode[%08Xh] & S_IFMT[%08Xh]\n"},
    {plat::kTypeFifo, kErr, "  rc[%06d]ER:S_IFCHR is  FIFO/pipe        st_mode[%08Xh] & S_IFMT[%08Xh]\n"},
    {plat::kTypeBlk, kErr, "  rc[%06d]ER:S_IFBLK is block device      st_mode[%08Xh] & S_IFMT[%08Xh]\n"},
    {0, kErr, "  rc[%06d]ER:S_UNKNW is Unknown?         st_mode[%08Xh] & S_IFMT[%08Xh]\n"},
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
// The format is picked at run time, which is why the compiler's warning about non-literal formats
// is switched off around this function.
void TraceKind(unsigned mode) {
  const unsigned t = mode & plat::kTypeMask;
  // The last row is the fallback for a type that no row matches, so it must stay last when kinds
  // are added.
  const KindEntry* k = &kKinds[std::size(kKinds) - 1];
  for (const KindEntry& e : kKinds)
    if (e.type == t) k = &e;
  TRACE_AS("ZYT_Exist", pZytUtilsLogFile, k->level, kSiteFunc, k->fmt, static_cast<int>(t), mode, plat::kTypeMask);
}
#pragma GCC diagnostic pop

}  // namespace

// Returns 1 for a directory, 2 for a regular file, 0 when the status query fails and -1 for a null
// path. Other kinds return their raw type bits, so callers should compare with 1 or 2 rather than
// test for nonzero.
std::int32_t ZYT_Exist(const char* path) {
  if (path == nullptr) {
    TRACE(pZytUtilsLogFile, kErr, kSiteFunc, "  rc[%06d]ER: pDirFileName=NULL Invalid Parameter!!!\n", -1);
    return -1;
  }
  plat::FileStatus st{};
  if (!StatOf(path, &st)) {
    // A missing path spelled exactly "Log" gets no trace entry; the answer is still 0.
    if (std::strcmp(path, "Log") != 0)
      TRACE(pZytUtilsLogFile, kWrn, kSiteFunc, "  rc[%06d]WR:  pDirFileName[%s] Not Found!!! force return 0\n",
            -1, path);
    return 0;
  }
  const unsigned t = st.mode & plat::kTypeMask;
  const std::int32_t answer = t == plat::kTypeDir ? 1 : t == plat::kTypeReg ? 2 : static_cast<std::int32_t>(t);
  TraceKind(st.mode);
  return answer;
}

// Returns 1 if the directory was already there and 2 if it is there after the attempt. The result
// of MakeDir is ignored because the second status query decides: a directory that something else
// made in between also counts as 2. It gives -5 when nothing is there afterwards and -4 when the
// path is of another kind.
std::int32_t ZYT_CreateDir(const char* path) {
  if (path == nullptr) {
    TRACE(pZytUtilsLogFile, kErr, kSiteFunc, "  rc[%06d] Fail: pDirName=NULL\n", -1);
    return -1;
  }
  plat::FileStatus st{};
  if (StatOf(path, &st) && (st.mode & plat::kTypeMask) == plat::kTypeDir) return 1;
  (void)plat::MakeDir(path);
  if (!StatOf(path, &st)) {
    TRACE(pZytUtilsLogFile, kErr, kSiteFunc, " rc[%06d] pDirName[%s] Not Created!\n", -5, path);
    return -5;
  }
  if ((st.mode & plat::kTypeMask) != plat::kTypeDir) {
    TRACE(pZytUtilsLogFile, kErr, kSiteFunc,
          " rc[%06d] pDirName[%s] Not Created s.st_mode[%08Xh] And S_IFDIR[%08Xh] == 1\n", -4, path, st.mode,
          plat::kTypeDir);
    return -4;
  }
  return 2;
}

// The kind is not checked, so a directory yields whatever size the platform reports. An empty file
// gives 0; null and a failed query both give -1.
std::int64_t ZYT_GetFileSize(const char* path) {
  if (path == nullptr) {
    TRACE(pZytUtilsLogFile, kWrn, kSiteFull, " rc[%06d]WR: pFileName=NULL\n", -1);
    return -1;
  }
  plat::FileStatus st{};
  if (!StatOf(path, &st)) return -1;
  return st.size;
}

// Returns the size, not a yes or no: an existing empty file gives 0, so callers must test for a
// negative value. A file of 3221225472 bytes returns 2147483647, where a plain cast would have
// turned it negative and made it look missing.
std::int32_t ZYT_FileExist(const char* path) {
  if (path == nullptr) {
    TRACE(pZytUtilsLogFile, kErr, kSiteFunc, " rc[%06d]ER pFileName[null]\n", -1);
    return -1;
  }
  // A size past 32 bits still means "there".
  const auto size = static_cast<std::int32_t>(std::min<std::int64_t>(ZYT_GetFileSize(path), INT32_MAX));
  // The exemption is for the bare name only; the same file given with a folder in front is still
  // traced when missing.
  if (size < 0 && std::strcmp(path, "SAT.ini") != 0)
    TRACE(pZytUtilsLogFile, kWrn, kSiteFunc, " rc[%06d]WR pFileName[%s] NOT FOUND!!\n", size, path);
  return size;
}

namespace {

// The removals differ only in the kind they accept, how they remove, and
// the words of their entries.
struct Removal {
  // The ZYT_Exist answer that the path must have: 1 for a directory, 2 for a regular file.
  std::int32_t kind;
  bool (*remove)(const char*);
  // This and the formats below each take an int and then the path, the two values that the trace
  // helper in Remove passes.
  const char* notKind;
  const char* missing;
  const char* aboutTo;
  const char* gone;
  const char* stillThere;
  const char* replaced;
};

constexpr Removal kDirRemoval{
    1, plat::RemoveTree,
    " rc[%06d]ER   pDirName[%s] Is not a Directort! >> return -2\n",
    " rc[%06d]WR   pDirName[%s] Directory do not Exist! >> return 0\n",
    " rc[%06d]WR   pDirName[%s] Directory Exist >> Delete it Now!!!\n",
    " rc[%06d]OK   pDirName[%s] Directory Successfull Deleted return 1\n",
    " rc[%06d]ER   pDirName[%s] Directory Could not be Deleted return -1\n",
    " rc[%06d]WR   pDirName[%s] Directory Deleted return 3\n"};

constexpr Removal kFileRemoval{
    2, plat::RemoveFile,
    " rc[%06d]ER   pFileName[%s] Is not a File! >> return -2\n",
    " rc[%06d]WR   pFileName[%s] File do not Exist! >> return 0\n",
    " rc[%06d]WR   pFileName[%s] File Exist >> Delete it Now!!!\n",
    " rc[%06d]OK   pFileName[%s] File Successfull Deleted return 1\n",
    " rc[%06d]ER   pFileName[%s] File Could not be Deleted return -1\n",
    " rc[%06d]WR   pFileName[%s] File Deleted return 3\n"};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
// Looks at the path before and after the removal and judges by the second look, not by what the
// removal call returned. Results are 1 when the path is gone, 0 when there was nothing to remove,
// -2 for the wrong kind, -1 when it is still there, and 3 when something of another kind now has
// the name.
std::int32_t Remove(const char* path, const Removal& r, const char* caller) {
  const std::int32_t kind = ZYT_Exist(path);
  // A null path gets -1 from ZYT_Exist and so ends as "missing" with 0; the empty string keeps the
  // null pointer out of the %s.
  const char* shown = path ? path : "";
  auto trace = [&](unsigned level, const char* fmt, std::int32_t rc) {
    TRACE_AS(caller, pZytUtilsLogFile, level, kSiteFunc, fmt, rc, shown);
  };
  if (kind != r.kind) {
    trace(kWrn, kind > 0 ? r.notKind : r.missing, kind);
    return kind > 0 ? -2 : 0;
  }
  trace(kWrn, r.aboutTo, kind);
  (void)r.remove(path);
  const std::int32_t after = ZYT_Exist(path);
  if (after == 0) { trace(kInf, r.gone, after); return 1; }
  if (after == r.kind) { trace(kErr, r.stillThere, after); return -1; }
  trace(kWrn, r.replaced, after);
  return 3;
}
#pragma GCC diagnostic pop

}  // namespace

// Passing __func__ puts the trace entries under the public function's name instead of the shared
// helper's.
std::int32_t ZYT_DeleteDir(const char* path) { return Remove(path, kDirRemoval, __func__); }
std::int32_t ZYT_DeleteFile(const char* path) { return Remove(path, kFileRemoval, __func__); }

// Joins the pieces with nothing between them and replaces the file in one step. Each "\n" becomes
// the platform's line break, so "a\nb" followed by "c" gives two lines, "a" and "bc".
bool ZYT_WriteWholeFile(const char* path, std::span<const std::string_view> pieces) {
  // Text mode, as the platform stores a text file's line breaks.
  std::string text;
  for (std::string_view piece : pieces) {
    std::size_t from = 0;
    for (std::size_t lf; (lf = piece.find('\n', from)) != std::string_view::npos; from = lf + 1)
      text.append(piece.substr(from, lf - from)).append(plat::kLineBreak);
    // The rest after the last line feed; it is empty when the piece ends with one.
    text.append(piece.substr(from));
  }
  // The path may be an INI file whose text the reader still holds. Forgetting comes before the
  // replacement and happens even if that fails, which costs only another read.
  ZYT_ForgetIniTexts();
  if (plat::ReplaceFileContent(path, text) == plat::ReplaceResult::kOk) return true;
  TRACE(pZytUtilsLogFile, kErr, kSiteFunc, " rc[%06d]ER pFileName[%s] Not Written Whole, Left As It Was\n", -1, path);
  return false;
}
