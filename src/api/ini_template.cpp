// The built-in SAT.ini, written when the file is missing or empty.
#include <cstdio>
#include <string_view>

#include "api/tavsat_api.h"
#include "zyt_utils/zyt_utils.h"

namespace {

// One piece per section, each with its comment banner.
constexpr std::string_view kTemplate[] = {
    "#\n"
    "# IMPORTANTE: Para fixar a porta adicione >> FixarPorta=<NomeDaPorta>\n"
    "#\n"
    "[SERIAL_PORT_CONFIG]\n"
    "SerialPortConfig=115200,8,N,1\n"
    "ReadIntervalTimeout=10\n"
    "ReadTotalTimeoutMultiplier=1\n"
    "ReadTotalTimeoutConstant=1\n"
    "WriteTotalTimeoutMultiplier=1\n"
    "WriteTotalTimeoutConstant=1000\n"
    "\n",
    "#\n"
    "# Define o timeout em Segundos de resposta para as funcaes do SAT\n"
    "#\n"
    "[SAT_TIMEOUT]\n"
    "AtivarSAT                     =1800\n"
    "ComunicarCertificadoICPBRASIL = 300\n"
    "EnviarDadosVenda              =  30\n"
    "CancelarUltimaVenda           =  30\n"
    "ConsultarSAT                  =  10\n"
    "TesteFimAFim                  =  20\n"
    "ConsultarStatusOperacional    =  10\n"
    "ConsultarNumeroSessao         =  20\n"
    "ConfigurarInterfaceDeRede     =  20\n"
    "AssociarAssinatura            =1800\n"
    "AtualizarSoftwareSAT          =1800\n"
    "ExtrairLogs                   =  30\n"
    "BloquearSAT                   = 300\n"
    "DesbloquearSAT                =  20\n"
    "TrocarCodigoDeAtivacao        =  30\n"
    "ConsultarUltimaSessaoFiscal   =  20\n"
    "\n",
    "#\n"
    "# SAT_EMULATOR <default>0=Disable\n"
    "#\n"
    "[SAT_EMULATOR]\n"
    "SerialPortWindows=CNCA0\n"
    "SerialPortLinux=/dev/ttyVSP0\n"
    "Enable=0\n"
    "\n",
    "#\n"
    "# TolvanCFE <default>0=Disable\n"
    "#\n"
    "[TOLVAN_CFE]\n"
    "PathWindows=C:\\ProgramData\\TolvanCFE\\Cupons\\New\n"
    "PathLinux=/etc/TolvanCFE/Cupons/New\n"
    "Enable=0\n"
    "\n",
    "#\n"
    "# LogMode 0=Disable, 1=Error, 2=Warning, 3=Info, 4=Trace, 5=Debug\n"
    "#\n"
    "[LOG]\n"
    "LogFilePath=Log\n"
    "LogFileName=\n"
    "LogFileMaxSize=1300000\n"
    "LogMode=1\n"
    "\n",
};

}  // namespace

// Gives the same text that CreateFile_TavSatIni writes, since both use kTemplate. Each piece ends
// with its own blank line, so no separator is added between sections.
std::string IniTemplateText() {
  std::string text;
  for (std::string_view piece : kTemplate) text += piece;
  return text;
}

// Returns the size of the file, or a negative code when there is none; callers test for less than
// zero.
std::int32_t CreateFile_TavSatIni() {
  const std::int32_t found = ZYT_FileExist(kIniFile);
  // One byte is enough to leave the file alone, so a customer's settings are never overwritten.
  // Zero (empty) and negative (missing) both go on to the write.
  if (found >= 1) {
    TRACE(pApiLogFileName, kInf, kSiteFull, " rc[%06d]OK file[%s]Already Exist!\n", found, kIniFile);
    return found;
  }
  // A half-written file would be taken for settings: it is written whole or not at all.
  if (!ZYT_WriteWholeFile(kIniFile, kTemplate)) {
    // found still describes the file before the attempt: a missing file returns its negative code,
    // an empty one returns 0.
    TRACE(pApiLogFileName, kErr, kSiteFull, " rc[%06d]ER file[%s]Could not be Created!!!\n", found, kIniFile);
    return found;
  }
  // The size is asked for again because found dates from before the write. This also confirms that
  // the file can be seen under its name before success is logged.
  const std::int32_t size = ZYT_FileExist(kIniFile);
  if (size < 0)
    TRACE(pApiLogFileName, kErr, kSiteFull, " rc[%06d]ER file[%s]Could not be Created!!!\n", size, kIniFile);
  else
    TRACE(pApiLogFileName, kWrn, kSiteFull, " rc[%06d]OK file[%s]Successfull Created!!!\n", size,
          kIniFile);
  return size;
}
