// The archive of sale and cancellation replies: one file per call in the
// coupon folder, where the coupon-manager application picks it up.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "api/tavsat_api.h"
#include "zyt_utils/zyt_utils.h"

namespace {

// The platform's default folder; false when it cannot be told.
bool DefaultFolder(std::string* folder) {
  if (plat::kArchiveDefaultFolder != nullptr) {
    *folder = plat::kArchiveDefaultFolder;
    return true;
  }
  const std::string common = plat::CommonAppDataFolder();
  if (common.empty()) {
    TRACE_AS("write_operation_result", pApiLogFileName, kErr, kSiteFull,
             "Win: rc[%04dd]ER Function:SHGetFolderPath:Fail\n\t      path[%s]\n",
             static_cast<int>(plat::LastError()), common.c_str());
    return false;
  }
  constexpr char sep = plat::kSep;
  *folder = common + sep + "TolvanCFE" + sep + "Cupons" + sep + "New";
  return true;
}

// The configured folder of this platform.
const char* ConfiguredFolder() {
  return plat::kArchiveUsesPathWindows ? gl_tSat.strPathWindows : gl_tSat.strPathLinux;
}

}  // namespace

void write_operation_result(const char* text, std::int32_t session, std::uint32_t length, const char* prefix) {
  if (gl_tSat.bTolvanCfeEnabled == 0) return;
  std::string folder;
  if (!DefaultFolder(&folder)) return;
  const plat::CalendarTime t = plat::LocalNow();
  TRACE(pApiLogFileName, kInf, kSiteFull, "Win: strTmpFolderPath[%05d:%s]\n", static_cast<int>(folder.size()),
        folder.c_str());
  char name[64];
  const int nameLen =
      std::snprintf(name, sizeof name, "%s%02d%02d%02d%02d-%02d-1.sat", prefix, t.day, t.hour, t.minute, t.second, session);
  TRACE(pApiLogFileName, kInf, kSiteFull, "Win: strFinalFile[%05d:%s]\n", nameLen, name);
  const char* configured = ConfiguredFolder();
  const std::string target = configured[0] != '\0' && folder != configured ? std::string(configured) : folder;
  TRACE(pApiLogFileName, kInf, kSiteFull, " rc[%06d]Win:OK \n\t<Operation><DHMS-<Session>.sat\n\tstrTarget[%s]\n", 0,
        target.c_str());
  if (ZYT_Exist(target.c_str()) != 1) return;
  char path[368];
  std::snprintf(path, sizeof path, "%s%c%s", target.c_str(), plat::kSep, name);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%02d/%02d/%04d %02d:%02d:%02d", t.day, t.month, t.year, t.hour, t.minute, t.second);
  // The coupon manager picks up every .sat file: only a whole one gets there.
  const std::string_view content(text, length);
  if (!ZYT_WriteWholeFile(path, {&content, 1})) {
    TRACE(pApiLogFileName, kInf, kSiteFull,
          "Win: rc[%06d]ER:Timestamp Not Saved on File[%s]\n\t          [DD/MM/YYYY HH:MM:SS]\n\t strTmpTimeStamp[%s]\n", 0,
          path, stamp);
    return;
  }
  TRACE(pApiLogFileName, kInf, kSiteFull,
        "Win: rc[%06d]OK:\n\tSaved File[%s]\n\t          [DD/MM/YYYY HH:MM:SS]\n\t strTmpTimeStamp[%s]\n", 0, path, stamp);
}
