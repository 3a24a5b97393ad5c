// The exchange: device lock, port discovery or the emulator port, open,
// configure, send, receive, close, and one error text for every failure.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "api/tavsat_api.h"
#include "zyt_utils/zyt_utils.h"

namespace {

constexpr int kLockWaitMs = 3000;
constexpr char kFunc[] = "Communicate";

std::int32_t ComNumberOf(const char* com) {
  const long n = std::strtol(com + 3, nullptr, 10);
  return n > INT32_MAX ? INT32_MAX : n < INT32_MIN ? INT32_MIN : static_cast<std::int32_t>(n);
}

struct Exchange {
  char* buffer;
  std::size_t length;
  std::uint32_t timeout;
  const ReplySessions& accept;
  std::int32_t rc = 0;
  char portName[256] = {};
  plat::Handle local = plat::kNoHandle;
  plat::LockHandle lock = plat::kNoLock;
  bool locked = false;
  std::int32_t comNumber = 0;
};

bool Opened(const Exchange& x) { return x.rc >= 0 && plat::IsOpen(x.local); }

// The port found may be one the platform kept from an earlier listing, and
// its device may since have moved: a port that does not open is looked for
// again, and the one found in its place is opened instead.
void OpenFoundPort(Exchange& x) {
  x.rc = cSerialOpenW(x.comNumber, &x.local);
  if (Opened(x)) return;
  char again[sizeof x.portName] = {};
  vListComPorts(again);
  const char* com = std::strstr(again, "COM");
  if (com == nullptr || std::strcmp(again, x.portName) == 0 || ComNumberOf(com) < 1) return;
  ZYT_CopyText(x.portName, sizeof x.portName, again);
  x.comNumber = ComNumberOf(com);
  x.rc = cSerialOpenW(x.comNumber, &x.local);
}

// Opens (unless open already) and configures the port of x.comNumber (0: the
// emulator's); false when the exchange ends.
bool OpenPort(Exchange& x, bool found = false) {
  if (found) OpenFoundPort(x);
  else x.rc = cSerialOpenW(x.comNumber, &x.local);
  if (!Opened(x)) {
    if (x.rc >= 0) x.rc = -2004;
    ReplaceText(x.buffer, "SAT Erro[%06d]Win Erro de Comunicacao com SAT L[%04d] F[%s] ", x.rc, 2075, kFunc);
    TRACE_AS(kFunc, pApiLogFileName, kErr, kSiteFull,
          "Win:ER:ER:Win:STEP-02.2[FAIL] rc[%06d] cSerialOpenW\n\t          hComm[%08Xh]INVALID_HANDLE_VALUE\n\t"
          "          lPort[%d]\n",
          x.rc, HandleBits(x.local), x.comNumber);
    return false;
  }
  TRACE_AS(kFunc, pApiLogFileName, kInf, kSiteFull,
        "Win:OK:Win:STEP-02.2[PASS] rc[%06d]OK cSerialOpenW\n\t          hComm[%08Xh]OK\n\t          lPort[%d]\n", x.rc,
        HandleBits(x.local), x.comNumber);
  x.rc = cSerialSettingsW(&x.local);
  if (x.rc < 0) {
    ReplaceText(x.buffer, "SAT Erro[%06d]Win Falha ao Configurar Porta de Comunicacao com SAT L[%04d] F[%s] ", x.rc,
              2087, kFunc);
    TRACE_AS(kFunc, pApiLogFileName, kErr, kSiteFull,
          "Win:ER:Win:STEP-02.3[FAIL] rc[%06d] cSerialSettingsW\n\t          hComm[%08Xh]\n\t    strPortName[%s]\n",
          x.rc, HandleBits(x.local), x.portName);
    return false;
  }
  TRACE_AS(kFunc, pApiLogFileName, kInf, kSiteFull,
        "Win:ER:Win:STEP-02.3[PASS] rc[%06d] cSerialSettingsW\n\t          hComm[%08Xh]\n\t    strPortName[%s]\n",
        x.rc, HandleBits(x.local), x.portName);
  // What an interrupted exchange left in the port is not this command's.
  (void)lSerialFlushRx(&x.local);
  return true;
}

// Steps from discovery to the configured port; false when the exchange ends.
bool FindAndOpenPort(Exchange& x) {
  vListComPorts(x.portName);
  const bool found = x.portName[0] != '\0';
  if (x.portName[0] == '\0') {
    if (gl_tSat.bSatEmulatorEnabled == 0) {
      x.rc = SAT_API_ERR_WIN_DEV_NOT_FOUND;
      ReplaceText(x.buffer, "SAT Erro[%06d]Win SAT Nao encontrado!!! L[%04d] F[%s] ", x.rc, 2013, kFunc);
      TRACE_AS(kFunc, pApiLogFileName, kErr, kSiteFull, "Win: ER:NO_SAT_DEVICE_FOUND and NO_EMULATOR_DEV_SET\n");
      return false;
    }
    // An emulator named by its device path has no COM number.
    if (EmulatorDeviceByPath(x.portName, sizeof x.portName)) return OpenPort(x);
    char emulator[32] = {};
    const std::int32_t rc = ZYT_GetIniFileValue(kIniFile, "SAT_EMULATOR", "SerialPortWindows", emulator);
    if (rc < 0 || emulator[0] == '\0') {
      x.rc = rc < 0 ? rc : SAT_API_ERR_WIN_DEV_NOT_FOUND;
      ReplaceText(x.buffer, "SAT Erro[%06d]Win SAT Nao encontrado!!! L[%04d] F[%s] ", x.rc, 2013, kFunc);
      TRACE_AS(kFunc, pApiLogFileName, kErr, kSiteFull, "Lnx:ER NO_SAT_DEVICE_FOUND and NO_EMULATOR_DEV_SET\n");
      return false;
    }
    std::snprintf(x.portName, sizeof x.portName, "\\\\?\\%s", emulator);
    TRACE_AS(kFunc, pApiLogFileName, kWrn, kSiteFull, "Win: strPortName[%03d:%s] USING SAT DEVICE EMULATOR!!!\n",
          static_cast<int>(std::strlen(x.portName)), x.portName);
  }
  const char* com = std::strstr(x.portName, "COM");
  if (com != nullptr) x.comNumber = ComNumberOf(com);
  if (com == nullptr || x.comNumber < 1) {
    x.rc = com == nullptr ? -2002 : -2003;
    ReplaceText(x.buffer, "SAT Erro[%06d]Win Erro de Comunicacao com SAT L[%04d] F[%s] ", x.rc,
              com == nullptr ? 2052 : 2063, kFunc);
    TRACE_AS(kFunc, pApiLogFileName, kErr, kSiteFull,
          "Win:ER:ER:Win:STEP-02.2[FAIL] rc[%06d] cSerialOpenW\n\t          hComm[%08Xh]INVALID_HANDLE_VALUE\n\t"
          "          lPort[%d]\n",
          x.rc, HandleBits(x.local), com == nullptr ? 0 : x.comNumber);
    return false;
  }
  return OpenPort(x, found);
}

void SendAndReceive(Exchange& x) {
  gl_hComm = x.local;
  x.rc = cSerialWriteBufW(x.buffer, static_cast<std::int32_t>(x.length), &x.local);
  if (x.rc < 0) {
    if (std::strcmp(x.portName, "\\\\?\\COM1") == 0)
      ReplaceText(x.buffer, "SAT Erro[%06d]Win SAT Nao Encontrado L[%04d] F[%s] ", x.rc, 2110, kFunc);
    else
      ReplaceText(x.buffer, "SAT Erro[%06d]Win Falha ao enviar Comando ao SAT[%s] L[%04d] F[%s] ", x.rc, x.portName,
                2114, kFunc);
    TRACE_AS(kFunc, pApiLogFileName, kErr, kSiteFull, "Win:ER:Win:STEP-03.1[FAIL] rc[%06d]cSerialWriteBufW\n\t Dev[%s]\n\t hC[%08Xh]\n",
          x.rc, x.portName, HandleBits(x.local));
    return;
  }
  TRACE_AS(kFunc, pApiLogFileName, kInf, kSiteFull,
        "Win:OK:Win:STEP-03.0[PASS] rc[%06d]\n\t          hComm[%08Xh]\n\t    strPortName[%s]\n", x.rc,
        HandleBits(x.local), x.portName);
  x.rc = cSerialReadBufW(x.buffer, static_cast<std::int32_t>(GL_DEF_MAX_SAT_PKT_SIZE), &x.local, x.timeout, x.accept);
  if (x.rc < 0) {
    ReplaceText(x.buffer, "SAT Erro[%06d]Win Falha ao receber resposta do  SAT L[%04d] F[%s] ", x.rc, 2127, kFunc);
    TRACE_AS(kFunc, pApiLogFileName, kErr, kSiteFull,
          "Win:ER:Win:STEP-04.0[FAIL] rc[%06d]cSerialReadBufW  strPortName[%s] hComm[%08Xh] (sizeof(char) * "
          "BUFFER_SIZE)=[%04d]\n\t SAT->PC << pTavSatPkt[%05d:%s]\n\n",
          x.rc, x.portName, HandleBits(x.local), static_cast<int>(GL_DEF_MAX_SAT_PKT_SIZE),
          static_cast<int>(std::strlen(x.buffer)), x.buffer);
  }
}

void Run(Exchange& x) {
  x.lock = plat::LockOpen(kLockName);
  if (x.lock == plat::kNoLock) {
    const std::string why = plat::LockUnavailableReason();
    x.rc = SAT_API_ERR_WIN_DEV_COMM_CLOSE;
    ReplaceText(x.buffer, kLockBusyFormat, x.rc, 1975, kFunc);
    TRACE_AS(kFunc, pApiLogFileName, kErr, kSiteFull,
          "Win:ER:Win:STEP-01.1[FAIL] CreateMutex >> sharedMemoryMutex[%08Xh]=NULL pcPos[%08Xh]\n", 0u, 0u);
    TRACE_AS(kFunc, pApiLogFileName, kErr, kSiteFull, "Win:ER: %s\n", why.c_str());
    printGetLastError();
    return;
  }
  TRACE_AS(kFunc, pApiLogFileName, kInf, kSiteFull, "Win:WR:Win:STEP-01.1[PASS] hC[%08Xh] gl_hComm[%08Xh]:CreateMutex >>>>>>>>\n",
        HandleBits(gl_hComm), HandleBits(gl_hComm));
  const long wait = plat::LockWait(x.lock, kLockWaitMs);
  if (wait == plat::kWaitTimeout) {
    x.rc = SAT_API_ERR_WIN_DEV_CONFIG;
    ReplaceText(x.buffer, kLockBusyFormat, x.rc, 1986, kFunc);
    TRACE_AS(kFunc, pApiLogFileName, kErr, kSiteFull,
          "Win:ER:Win:STEP-01.2[FAIL] dwWaitResult[%ld]WAIT_TIMEOUT <Erro 98*, estou ocupado.>\n", wait);
    return;
  }
  // A wait that failed outright holds no lock: treat it like a lock that cannot be had.
  if (wait != 0) {
    x.rc = SAT_API_ERR_WIN_DEV_COMM_CLOSE;
    ReplaceText(x.buffer, kLockBusyFormat, x.rc, 1975, kFunc);
    printGetLastError();
    return;
  }
  x.locked = true;
  TRACE_AS(kFunc, pApiLogFileName, kInf, kSiteFull,
        "Win:WR:Win:STEP-01.2[PASS] hC[%08Xh] :WaitForSingleObject(sharedMemoryMutex) >>>>>>>>\n", HandleBits(gl_hComm));
  x.rc = 0;
  x.local = gl_hComm;
  if (plat::IsOpen(x.local)) {
    TRACE_AS(kFunc, pApiLogFileName, kWrn, kSiteFull,
          "Win:OK:Win:STEP-02.0[WARN] rc[%06d]Already Openned\n\t          hComm[%08Xh]\n\t    strPortName[%s]\n", x.rc,
          HandleBits(x.local), x.portName);
  } else if (!FindAndOpenPort(x)) {
    return;
  }
  SendAndReceive(x);
}

void Exit(Exchange& x) {
  if (plat::IsOpen(x.local)) {
    (void)cSerialCloseW(&x.local);
    x.local = plat::kNoHandle;
    gl_hComm = plat::kNoHandle;
  }
  if (x.locked) {
    TRACE_AS(kFunc, pApiLogFileName, kInf, kSiteFull, "Win:OK:Win:STEP-06.0[PASS] rc[%06d]ReleaseMutex <<<<<<<<<<<<\n", x.rc);
    plat::LockRelease(x.lock);
  }
  if (x.lock != plat::kNoLock) plat::LockClose(x.lock);
  if (x.rc < 0)
    TRACE_AS(kFunc, pApiLogFileName, kErr, kSiteFull,
          "Win:ER:Win:STEP-07.0[FAIL] rc[%06d] hC[%08Xh]\n\t strPortName[%s]\n\t (sizeof(char) * "
          "GL_DEF_MAX_SAT_PKT_SIZE)=[%04d]\n\t  LibVersion[%s] BuildDate[%s]\n",
          x.rc, HandleBits(x.local), x.portName, static_cast<int>(GL_DEF_MAX_SAT_PKT_SIZE), kVersionDate, kBuildStamp);
  else
    TRACE_AS(kFunc, pApiLogFileName, kInf, kSiteFull,
          "Win:OK:Win:STEP-07.0[PASS] rc[%06d] hC[%08Xh]\n\t strPortName[%s]\n\t (sizeof(char) * "
          "GL_DEF_MAX_SAT_PKT_SIZE)=[%04d]\n\n",
          x.rc, HandleBits(x.local), x.portName, static_cast<int>(GL_DEF_MAX_SAT_PKT_SIZE));
}

}  // namespace

std::int32_t Communicate(char* buffer, std::size_t length, std::uint32_t replyTimeoutS, const ReplySessions& accept) {
  CreateSAT_ProtLogFile();
  (void)GetFiles();
  Exchange x{buffer, length, replyTimeoutS, accept};
  Run(x);
  Exit(x);
  return x.rc;
}

namespace {

// The Log folder's listing (a directory read costs a millisecond under
// Wine), kept while no name in it changes: its change time stays as it was,
// and that time was older than the listing by more than a file system's time
// step (a change within the same step would not move it). A file system that
// never moves a folder's change time (FAT) is listed again each minute.
struct KeptListing {
  bool valid = false;
  std::int64_t changedAt = 0;
  std::int64_t listedAt = 0;
  std::vector<std::string> found;
};
KeptListing g_logListing;
constexpr std::int64_t kLongestKeepMicros = 60000000;

// A change time with a fraction of a second comes from a file system that
// keeps fractions, stamped by a kernel's clock tick (a few milliseconds); one
// on the second may be FAT's, whose step is two seconds. So a young folder,
// as a till's is on its first day, is listed again for a tick, not for seconds.
constexpr std::int64_t TimeStepOf(std::int64_t changedAt) {
  constexpr std::int64_t kTickMicros = 20000;
  constexpr std::int64_t kWholeSecondsStepMicros = 2000000;
  return changedAt % 1000000 == 0 ? kWholeSecondsStepMicros : kTickMicros;
}

const std::vector<std::string>& LogFiles() {
  KeptListing& kept = g_logListing;
  std::int64_t changedAt = 0;
  const bool stamped = plat::FolderEntriesChangedAt("Log", &changedAt);
  const std::int64_t now = plat::WallClockMicros();
  const std::int64_t age = now - kept.listedAt;
  if (stamped && kept.valid && changedAt == kept.changedAt && age >= 0 && age < kLongestKeepMicros) return kept.found;
  kept.found = plat::ListFolder("Log", ".txt");
  kept.valid = stamped && now - changedAt > TimeStepOf(changedAt);
  kept.changedAt = changedAt;
  kept.listedAt = now;
  return kept.found;
}

}  // namespace

std::int32_t GetFiles() {
  const std::vector<std::string>& found = LogFiles();
  if (found.empty()) {
    TRACE(pApiLogFileName, kWrn, kSiteFull, "Win: rc[%06d]WR:SAT_API_ERR_WIN_FILE_NOT_FOUND\n",
          SAT_API_ERR_WIN_FILE_NOT_FOUND);
    return SAT_API_ERR_WIN_FILE_NOT_FOUND;
  }
  const auto count = static_cast<std::int32_t>(found.size());
  if (count <= 9) return count;
  // The oldest by name goes, never the protocol log that this process has open.
  std::vector<std::string> byAge = found;
  std::sort(byAge.begin(), byAge.end());
  for (const std::string& name : byAge) {
    if (gl_iFd > 0 && std::string("Log") + plat::kSep + name == gl_tSat.strSatProtLogFileName) continue;
    (void)plat::RemoveFile(("Log/" + name).c_str());
    g_logListing.valid = false;
    break;
  }
  return count;
}

void printGetLastError() {
  const long code = plat::LastError();
  TRACE(pApiLogFileName, kInf, kSiteFull, "Win: [%ld]\n", code);
  TRACE(pApiLogFileName, kInf, kSiteFull, "Win: %.500s\n", plat::ErrorText(code).c_str());
}
