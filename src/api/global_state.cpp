// The process-wide state record and the initialisation that every exported
// call runs first: build it once, then reload when SAT.ini changes.
#include <cstring>

#include "api/tavsat_api.h"
#include "zyt_utils/zyt_utils.h"

SatGlobal gl_tSat;

namespace {

// An edit within the same second as the last reading, or a file renamed into
// place with the same time, changes the stamp though not the seconds.
void KeepStamp(const plat::FileStamp& stamp) {
  gl_tSat.tSatIniStamp = stamp;
  gl_tSat.lSatIniMTime = stamp.mtime;
}

std::int32_t LaterCall() {
  TraleFileLogSzCtl();
  LogSATProtocolSzCtl();
  plat::FileStamp stamp;
  if (!plat::StampOf(kIniFile, &stamp) || stamp == gl_tSat.tSatIniStamp) return 1;
  UpdateTavSatConfiguration();
  ZYT_SetIniFileLogMode(pApiLogFileName, kIniFile);
  KeepStamp(stamp);
  return 1;
}
}  // namespace

std::int32_t init_global_sat_struct() {
  if (GlobalStateInitialised()) return LaterCall();
  gl_tSat = SatGlobal{};
  if (ZYT_FileExist(kIniFile) < 0) {
    const std::int32_t rc = CreateFile_TavSatIni();
    if (rc < 0)
      TRACE(pApiLogFileName, kErr, kSiteFull, "--- rc[%06d]ER ConfigFile[%s]NotCreated!!!\n", rc, kIniFile);
    else
      TRACE(pApiLogFileName, kWrn, kSiteFull, "--- rc[%06d]OK ConfigFile[%s]Created!!!\n", rc, kIniFile);
  }
  const std::int32_t mode = ZYT_SetIniFileLogMode(pApiLogFileName, kIniFile);
  UpdateTavSatConfiguration();
  if (mode < 0)
    TRACE(pApiLogFileName, kErr, kSiteFull, "--- rc[%06d]ER ConfigFile[%s]\n", mode, kIniFile);
  else
    TRACE(pApiLogFileName, kWrn, kSiteFull,
          "--- Sat Struct Initialized!!\n\t   Version[%s - %s]\n\t BuildDate[%s]\n\t   This Is[%02d Bits] Platform\n",
          kVersionText, kVersionDate, kBuildStamp, static_cast<int>(sizeof(void*) * 8));
  ZYT_SetIniFileLogMode(pApiLogFileName, kIniFile);
  if (plat::FileStamp stamp; plat::StampOf(kIniFile, &stamp)) KeepStamp(stamp);
  UpdateTavSatConfiguration();
  gl_tSat.ucStartMark = kStateStartMark;
  gl_tSat.ucEndMark = kStateEndMark;
  return 0;
}
