// SAT.ini into the state record and the command table: every key read,
// a default for every missing or unusable value, and one entry per key.
#include <cstdio>
#include <cstring>

#include "api/tavsat_api.h"
#include "zyt_utils/zyt_utils.h"

namespace {

// UpdateTavSatConfiguration first makes sure the ini file exists, then takes the keys one by one
// through Look. The Key it returns carries the text and an Outcome, and that outcome decides both
// what is stored and how the entry is logged. Settings land in gl_tSat and, for the time-outs, in
// tRetCode98, so a reload changes what the next command uses. A running step number ties each log
// entry to its key and becomes the return value.
constexpr char kDefaultSerialConfig[] = "115200,8,n,1";
constexpr char kDefaultPathWindows[] = "C:\\ProgramData\\TolvanCFE\\Cupons\\New";
constexpr char kDefaultPathLinux[] = "/etc/TolvanCFE/Cupons/New";
constexpr std::uint32_t kMaxDword = 0xFFFFFFFFu;

// The letters are printed straight after the step number, so changing a value changes the log: an
// empty key at step 5 shows as STEP05b.
enum Outcome : char { kFailed = 'c', kEmpty = 'b', kPresent = 'a' };

// section and item are borrowed pointers and must outlive the Key; value starts zeroed, so it
// reads as empty text until filled.
struct Key {
  const char* section;
  const char* item;
  char value[128];
  std::int32_t rc;
  Outcome outcome;
};

Key Look(const char* section, const char* item) {
  Key k{section, item, {}, 0, kFailed};
  k.rc = ZYT_GetIniFileValue(kIniFile, section, item, k.value);
  // The code is tested before the text: a negative rc means kFailed even if something was left in
  // value.
  k.outcome = k.rc < 0 ? kFailed : k.value[0] == '\0' ? kEmpty : kPresent;
  return k;
}

// status is passed apart from k.rc because some callers report another number, such as the seconds
// of a time-out.
void TraceKey(unsigned level, const char* verdict, int step, const Key& k, std::int32_t status,
              const char* suffix = "") {
  TRACE_AS("UpdateTavSatConfiguration", pApiLogFileName, level, kSiteLoad,
           "rc[%04d]%s  STEP%02d%c  TavSatIniFileName[%s]  strSessionName[%s]  item[%s=%s]%s\n", status, verdict, step,
           static_cast<char>(k.outcome), kIniFile, k.section, k.item, k.value, suffix);
}

// The ordinary entry of an outcome; a present value reports status.
void TraceOrdinary(int step, const Key& k, std::int32_t status = 0, const char* suffix = "") {
  switch (k.outcome) {
    case kFailed: TraceKey(kErr, "ER:FAIL", step, k, k.rc, suffix); break;
    case kEmpty: TraceKey(kWrn, "WR:WARN", step, k, 0, suffix); break;
    case kPresent: TraceKey(kInf, "OK:PASS", step, k, status, suffix); break;
  }
}

void CopyText(char* dst, std::size_t n, const Key& k, const char* fallback) {
  ZYT_CopyText(dst, n, k.outcome == kPresent ? k.value : fallback);
}

// The word must match exactly, case included. "MAXDWORD-10" is compared as a whole and never
// calculated: it selects the fallback 0xFFFFFFF5. A null word means the key has no such spelling.
std::uint32_t DwordOf(const Key& k, const char* word, std::uint32_t fallback) {
  if (k.outcome != kPresent) return fallback;
  if (word != nullptr && std::strcmp(k.value, word) == 0) return fallback;
  return static_cast<std::uint32_t>(ZYT_LeadingInt(k.value));
}

// The key only decides whether the folder is looked after; the path itself comes from tLog. With
// log mode 0 neither the folder nor the version entry is made.
void LoadLogFolder(int step) {
  const Key k = Look("LOG", "LogFilePath");
  if (k.outcome != kPresent) return TraceOrdinary(step, k);
  if (tLog.ucLogMode == 0) return;
  // The folder under the name the logs use: this key's field would cut a long one.
  if (ZYT_Exist(tLog.strLogFilePath) != 1) (void)ZYT_CreateDir(tLog.strLogFilePath);
  TRACE_AS("UpdateTavSatConfiguration", pApiLogFileName, kWrn, kSiteFull,
           "\n\t   Version[%s - %s]\n\t BuildDate[%s]\n\t   This Is[%02d Bits] Platform\n", kVersionText, kVersionDate,
           kBuildStamp, static_cast<int>(sizeof(void*) * 8));
}

// Severities are reversed here, so TraceOrdinary does not fit: a missing key is the normal case
// and a present one earns a warning.
void LoadFixedPort(int step) {
  const Key k = Look("SERIAL_PORT_CONFIG", "FixarPorta");
  switch (k.outcome) {
    case kFailed:
      gl_tSat.strFixedSerialPort[0] = '\0';
      TraceKey(kInf, "OK:PASS", step, k, 0, "NORMAL_NAO_EXISTIR!!!");
      break;
    case kEmpty: TraceKey(kInf, "OK:PASS", step, k, 1, "NORMAL_NAO_EXISTIR!!!"); break;
    case kPresent:
      CopyText(gl_tSat.strFixedSerialPort, sizeof gl_tSat.strFixedSerialPort, k, "");
      TraceKey(kWrn, "WR:WARN", step, k, 0, "PARAMETRO ADICIONADO MANUALMENTE PELO CLIENTE!!!");
      break;
  }
}

// Only a positive number replaces row.timeout; a missing, empty or zero value leaves the seconds
// the row already holds.
void LoadTimeout(int step, RetCode98Row& row, const char* function) {
  const Key k = Look("SAT_TIMEOUT", function);
  const std::int32_t seconds = k.outcome == kPresent ? ZYT_LeadingInt(k.value) : 0;
  if (seconds > 0) row.timeout = seconds;
  TraceOrdinary(step, k, seconds);
}

// Only the first character counts: "1" and "10" switch on, while "0", "01" and "true" switch off,
// as does a missing key.
std::int32_t SwitchOf(const Key& k) { return k.outcome == kPresent && k.value[0] == '1' ? 1 : 0; }

void LoadEmulatorSwitch(int step) {
  const Key k = Look("SAT_EMULATOR", "Enable");
  gl_tSat.bSatEmulatorEnabled = SwitchOf(k);
  TraceOrdinary(step, k, 0, gl_tSat.bSatEmulatorEnabled ? "SAT_EMU=ON" : "SAT_EMU=OFF");
}

}  // namespace

// Returns the last step number, or a negative code when the file can't be created, in which case
// no setting has been touched.
std::int32_t UpdateTavSatConfiguration() {
  std::int32_t size = ZYT_FileExist(kIniFile);
  if (size < 0) {
    size = CreateFile_TavSatIni();
    if (size < 0) {
      TRACE(pApiLogFileName, kErr, kSiteLoad, "rc[%04d]ER:FAIL  STEP%02db  TavSatIniFileName[%s]Could  Not  Be  Created!!\n",
            size, 0, kIniFile);
      return size;
    }
  }
  // The marks are set at the end of init_global_sat_struct, so the loads made during
  // initialisation skip this entry.
  if (GlobalStateInitialised())
    TRACE(pApiLogFileName, kInf, kSiteLoad, "rc[%04d]OK:PASS  STEP%02da  TavSatIniFileName[%s]OK\n", size, 0, kIniFile);

  int step = 0;
  LoadLogFolder(++step);
  // These three keys are only logged here; nothing is stored from them.
  for (const char* item : {"LogFileName", "LogFileMaxSize", "LogMode"}) TraceOrdinary(++step, Look("LOG", item));
  // No increment: FixarPorta shares step 4 with LogMode, and SerialPortConfig follows as step 5.
  LoadFixedPort(step);

  Key k = Look("SERIAL_PORT_CONFIG", "SerialPortConfig");
  CopyText(gl_tSat.strSerialPortConfig, sizeof gl_tSat.strSerialPortConfig, k, kDefaultSerialConfig);
  TraceOrdinary(++step, k);

  struct DwordKey { const char* item; std::uint32_t* field; const char* word; std::uint32_t fallback; };
  const DwordKey dwords[] = {
      {"ReadIntervalTimeout", &gl_tSat.dwReadIntervalTimeout, "MAXDWORD", kMaxDword},
      {"ReadTotalTimeoutMultiplier", &gl_tSat.dwReadTotalTimeoutMultiplier, "MAXDWORD", kMaxDword},
      {"ReadTotalTimeoutConstant", &gl_tSat.dwReadTotalTimeoutConstant, "MAXDWORD-10", kMaxDword - 10},
      {"WriteTotalTimeoutMultiplier", &gl_tSat.dwWriteTotalTimeoutMultiplier, nullptr, 1},
      {"WriteTotalTimeoutConstant", &gl_tSat.dwWriteTotalTimeoutConstant, nullptr, 1},
  };
  for (const DwordKey& d : dwords) {
    k = Look("SERIAL_PORT_CONFIG", d.item);
    *d.field = DwordOf(k, d.word, d.fallback);
    TraceOrdinary(++step, k);
  }

  // The function's name is also its ini item, and one index serves both tables. Sixteen rows take
  // steps 11 to 26.
  for (int row = 0; row < kSatFunctionCount; ++row) LoadTimeout(++step, tRetCode98[row], kSatFunctionTable[row].name);

  k = Look("TOLVAN_CFE", "PathWindows");
  CopyText(gl_tSat.strPathWindows, sizeof gl_tSat.strPathWindows, k, kDefaultPathWindows);
  TraceOrdinary(++step, k);
  k = Look("TOLVAN_CFE", "PathLinux");
  CopyText(gl_tSat.strPathLinux, sizeof gl_tSat.strPathLinux, k, kDefaultPathLinux);
  TraceOrdinary(++step, k);
  k = Look("TOLVAN_CFE", "Enable");
  gl_tSat.bTolvanCfeEnabled = SwitchOf(k);
  TraceOrdinary(++step, k);

  LoadEmulatorSwitch(++step);
  return step;
}
