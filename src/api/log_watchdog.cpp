// A watchdog that runs both log size controls on a thread of its own, held
// off while a long command is in progress; and free text into the protocol log.
#include <cstdio>
#include <cstring>
#include <string_view>

#include "api/tavsat_api.h"
#include "zyt_utils/zyt_utils.h"

namespace {

// LogSzCtlCycles sleeps, then asks LongCommandInProgress whether the size controls may run, and
// counts the cycles in which they were held off. It depends on the command name that each export
// leaves in gl_tSat and on the state of the serial port. LogInfo is separate: it formats a line in
// the shared gl_TmpBuf and writes it through gl_iFd, creating the log file when that fails.
constexpr int kCycleMs = 5000;
// Twenty cycles of 5000 ms let a long command hold the controls off for about 100 seconds.
constexpr int kLongCommandCycles = 20;
constexpr std::string_view kLongCommands[] = {"AtivarSAT",    "EnviarDadosVenda", "CancelarUltimaVenda",
                                              "TesteFimAFim", "ExtrairLogs",      "AtualizarSoftwareSAT"};

// The port is checked first because the name stays in place after a call ends; only together do
// they mean a command is running.
bool LongCommandInProgress() {
  if (!plat::IsOpen(gl_hComm)) return false;
  for (std::string_view c : kLongCommands)
    if (c == gl_tSat.CurSatCmdInProc) return true;
  return false;
}

void RunSizeControls() {
  TraleFileLogSzCtl();
  LogSATProtocolSzCtl();
}

bool WriteInfo(std::size_t len) { return gl_iFd > 0 && plat::FileWrite(gl_iFd, gl_TmpBuf, len); }

}  // namespace

// A negative cycles runs without end; a count makes the loop finite.
void LogSzCtlCycles(int cycleMs, long cycles) {
  TRACE_AS("LogSzCtlTherad", pApiLogFileName, kWrn, kSiteFileFunc, " Entering hT[%08Xh]\n",
           static_cast<unsigned>(gl_tSat.hLogSzCtlThread));
  int counter = 0;
  for (long n = 0; cycles < 0 || n < cycles; ++n) {
    plat::SleepMs(cycleMs);
    if (!LongCommandInProgress()) {
      RunSizeControls();
      counter = 0;
      continue;
    }
    // Cycles 1 to 19 are skipped; the twentieth logs a warning, runs the controls anyway and
    // starts the count again.
    if (++counter < kLongCommandCycles) continue;
    TRACE_AS("LogSzCtlTherad", pApiLogFileName, kWrn, kSiteFileFunc,
             " hT[%08Xh] i[%02d] CurSatCmdInProc[%s]Running for Long Time!!!\n",
             static_cast<unsigned>(gl_tSat.hLogSzCtlThread), counter, gl_tSat.CurSatCmdInProc);
    RunSizeControls();
    counter = 0;
  }
}

void LogSzCtlTherad() {
  for (;;) LogSzCtlCycles(kCycleMs, -1);
}

void LogInfo(const char* text) {
  const plat::CalendarTime t = plat::LocalNow();
  if (text == nullptr) {
    TRACE(pApiLogFileName, kWrn, kSiteFull, "Win: WR:pTextInfo=NULL\n");
    return;
  }
  const int n = std::snprintf(gl_TmpBuf, GL_DEF_MAX_SAT_PKT_SIZE, "%04d%02d%02d%02d%02d%02d INFO [%s]\n", t.year, t.month,
                              t.day, t.hour, t.minute, t.second, text);
  // snprintf returns the length the full text would have had, so a cut line is limited to what the
  // buffer holds without its closing zero.
  const std::size_t len = std::min(static_cast<std::size_t>(n), GL_DEF_MAX_SAT_PKT_SIZE - 1);
  const int textLen = static_cast<int>(std::strlen(text));
  if (gl_iFd != 0 && WriteInfo(len)) {
    TRACE(pApiLogFileName, kInf, kSiteFull, "Win: OK:logFd[%08Xh]n\t pTextInfo[%05d:%s]\n", static_cast<unsigned>(gl_iFd),
          textLen, text);
    return;
  }
  TRACE(pApiLogFileName, kWrn, kSiteFull, "Win: ER:logFd[%08Xh]=NULL File Handle\n\t pTextInfo[%05d:%s]\n",
        static_cast<unsigned>(gl_iFd), textLen, text);
  // One retry with a newly created file; it relies on gl_TmpBuf still holding the line.
  CreateSAT_ProtLogFile();
  if (WriteInfo(len)) {
    TRACE(pApiLogFileName, kWrn, kSiteFull, "Win: OK:logFd[%08Xh]n\t pTextInfo[%05d:%s]\n", static_cast<unsigned>(gl_iFd),
          textLen, text);
    return;
  }
  TRACE(pApiLogFileName, kWrn, kSiteFull, "Win: ER:logFd[%08Xh]=NULL File Handle\n\t pTextInfo[%05d:%s]\n",
        static_cast<unsigned>(gl_iFd), textLen, text);
}
