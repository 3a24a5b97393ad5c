// Finds the device's port by the marker in a present port's friendly name,
// with FixarPorta from SAT.ini overriding a port that was found.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <string_view>

#include "api/tavsat_api.h"
#include "zyt_utils/zyt_utils.h"

namespace {

// vListComPorts asks GetSerialPortInfo for the present COM ports, looks for a marker in each
// friendly name with SatPortMarker, and hands the name it kept to MatchFixedPort. That step reads
// SAT.ini again through GetFixedSerialPort, which also refreshes gl_tSat.strFixedSerialPort. An
// empty result means that no marked port was present. TraceEnumeration is the callback given to
// the platform's enumeration and only logs its events.
void TraceEnumeration(plat::PortEvent event, long value) {
  switch (event) {
    case plat::PortEvent::kDevice:
      TRACE_AS("GetSerialPortInfo", pApiLogFileName, kInf, kSiteFull, "Win: nDevice[%ld]\n", value);
      break;
    case plat::PortEvent::kNoRegistryKey:
      TRACE_AS("GetSerialPortInfo", pApiLogFileName, kWrn, kSiteFull,
               " nDevice[%ld]Win: SetupDiOpenDevRegKey NotFound\n", value);
      break;
    case plat::PortEvent::kNoMoreDevices:
      TRACE_AS("GetSerialPortInfo", pApiLogFileName, kInf, kSiteFull, "Win: [br]Nor Fiybd\n");
      break;
    case plat::PortEvent::kReleaseFailed:
      TRACE_AS("EndEnumeratePorts", pApiLogFileName, kWrn, kSiteFull, "Win: bOk[%d]FALSE hDevices[%08Xh]\n", 0,
               static_cast<unsigned>(value));
      break;
  }
}

std::vector<SerialPortEntry> GetSerialPortInfo() {
  std::vector<SerialPortEntry> list;
  for (const plat::PortInfo& p : plat::ListSerialPorts(TraceEnumeration)) {
    SerialPortEntry e{};
    ZYT_CopyText(e.name, sizeof e.name, p.name.c_str());
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char may hold.
    for (char* c = e.name; *c; ++c) *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    // Compared after upper-casing, so "com7" is accepted as COM7; names of any other form are
    // dropped from the list.
    if (std::strncmp(e.name, "COM", 3) != 0) continue;
    // Reads the digits after the prefix: "COM12" gives 12, and a name without digits gives 0.
    e.number = static_cast<std::int32_t>(std::strtol(e.name + 3, nullptr, 10));
    e.friendlyName = p.friendlyName;
    list.push_back(e);
    TRACE(pApiLogFileName, kInf, kSiteFull, "Win: SetupDiGetDeviceRegistryPropertyA:cbData\n");
  }
  TRACE(pApiLogFileName, kInf, kSiteFull, "Win:false ER\n");
  return list;
}

// result needs room for 100 bytes, the size used when the fixed name is copied over it.
void MatchFixedPort(char* result) {
  char fixed[32] = {};
  const std::int32_t n = GetFixedSerialPort(fixed);
  // Skips the codes 0 (no key) and 1 (no value) as well as names of up to two characters; "COM3"
  // returns 4 and goes on.
  if (n <= 2) return;
  const int rlen = static_cast<int>(std::strlen(result));
  const int flen = static_cast<int>(std::strlen(fixed));
  // With no device found, the fixed port is only logged and result stays empty.
  if (result[0] == '\0') {
    TRACE_AS("vListComPorts", pApiLogFileName, kWrn, kSiteFull,
          "Win: rc[%06d]ER\n\t portNameFmt[%05d:%s] << MISSMATCH\n\t   FixedPort[%05d:%s] << UNKNW USE SAT PORT "
          "FOUND!!!\n",
          n, rlen, result, flen, fixed);
  } else if (std::strcmp(result, fixed) != 0) {
    TRACE_AS("vListComPorts", pApiLogFileName, kWrn, kSiteFull,
          "Win: rc[%06d]ER\n\t portNameFmt[%05d:%s] << MISSMATCH SAT FOUND HERE!!\n\t   FixedPort[%05d:%s] << CUSTOMER "
          "SET THIS VALUE TO BE USED >> SAT MAY FAIL!!!!!\n",
          n, rlen, result, flen, fixed);
    // The customer's setting wins over the detected port. The comparison is exact, so "com3" in
    // SAT.ini counts as different from COM3 and is copied as written.
    ZYT_CopyText(result, 100, fixed);
  } else {
    TRACE_AS("vListComPorts", pApiLogFileName, kWrn, kSiteFull,
          "Win: rc[%06d]WR\n\t portNameFmt[%05d:%s] <<     MATCH\n\t   FixedPort[%05d:%s] << SAT MAY RESPONDS!!!\n", n,
          rlen, result, flen, fixed);
  }
}

}  // namespace

// Markers are tried in the order of kSatMarkers, so a name containing two of them yields the
// earlier entry; without a match the view is empty.
std::string_view SatPortMarker(const std::string& friendlyName) {
  for (std::string_view m : kSatMarkers)
    if (friendlyName.find(m) != std::string::npos) return m;
  return {};
}

void vListComPorts(char* result) {
  if (result == nullptr) {
    TRACE(pApiLogFileName, kErr, kSiteFull, "Win:ER pucRetorno=NULL\n");
    return;
  }
  result[0] = '\0';
  // The loop doesn't stop at a match: when several ports carry a marker, the last one listed is
  // kept.
  for (const SerialPortEntry& e : GetSerialPortInfo()) {
    TRACE(pApiLogFileName, kInf, kSiteFull, "Win: SHGetFolderPath:{\"Number\":%d,\"Name\":\"%s\",\"Friendly\":\"%s\"}\n",
          e.number, e.name, e.friendlyName.c_str());
    const std::string_view marker = SatPortMarker(e.friendlyName);
    if (marker == kSatMarkers[0]) {
      ZYT_CopyText(result, 100, e.name);
      TRACE(pApiLogFileName, kInf, kSiteFull, "Win: TAVSAT pucRetorno[%s]OK:Is a TAVSAT Port\n", result);
    } else if (marker == kSatMarkers[1]) {
      ZYT_CopyText(result, 100, e.name);
      TRACE(pApiLogFileName, kInf, kSiteFull, "Win: SAT-K19 pucRetorno[%s]OK Is a TAVSAT Port\n", result);
    } else {
      TRACE(pApiLogFileName, kWrn, kSiteFull, "Win: SAT Port[%s]SEARCHING....\n", result);
    }
  }
  MatchFixedPort(result);
}

// Returns -5002 for a null field, 0 for a missing key, 1 for an empty value and otherwise the
// length stored. field must hold 32 bytes.
std::int32_t GetFixedSerialPort(char* field) {
  if (field == nullptr) return -5002;
  field[0] = '\0';
  char value[128] = {};
  const std::int32_t rc = ZYT_GetIniFileValue(kIniFile, "SERIAL_PORT_CONFIG", "FixarPorta", value);
  if (rc < 0 || value[0] == '\0') {
    gl_tSat.strFixedSerialPort[0] = '\0';
    TRACE(pApiLogFileName, kInf, kSiteLoad, "rc[%04d]OK:\n\t     Ini[%s]\n\t Session[%s]\n\t    Item[%s]\n", rc < 0 ? 0 : 1,
          kIniFile, rc < 0 ? "SERIAL_PORT_CONFIG]" : "SERIAL_PORT_CONFIG",
          rc < 0 ? "FixarPorta= << NAO EXISTIR <DEFAULT>\n" : "FixarPorta= << SEM VALOR <NAO USAR>\n");
    return rc < 0 ? 0 : 1;
  }
  // Everything after the last digit is removed, so "COM7:" becomes "COM7"; a value without digits
  // ends up empty and returns 0.
  std::size_t len = std::strlen(value);
  while (len > 0 && !std::isdigit(static_cast<unsigned char>(value[len - 1]))) value[--len] = '\0';
  ZYT_CopyText(field, 32, value);
  ZYT_CopyText(gl_tSat.strFixedSerialPort, sizeof gl_tSat.strFixedSerialPort, value);
  // Measured again in field, so the returned length is that of the name the caller really
  // received.
  len = std::strlen(field);
  TRACE(pApiLogFileName, kWrn, kSiteLoad, "rc[%04d]WR:\n\t     Ini[%s]\n\t Session[%s]\n\t    Item[%s%s]%s\n",
        static_cast<int>(len), kIniFile, "SERIAL_PORT_CONFIG", "FixarPorta=", field,
        "<< ADICIONADO MANUALMENTE PELO CLIENTE\n");
  return static_cast<std::int32_t>(len);
}
