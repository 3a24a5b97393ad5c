// SAT.ini's name and built-in text, how the device's port is found among
// the machine's, and the lock on it: what the library decides and the doctor
// explains.
#pragma once

#include <string>
#include <string_view>

inline constexpr char kIniFile[] = "SAT.ini";
// The built-in SAT.ini, as CreateFile_TavSatIni writes it (line feeds).
std::string IniTemplateText();
// The name of the device's port ("COM3") into result (100 bytes), empty when
// none is marked; a FixarPorta of SAT.ini that names a port found wins.
void vListComPorts(char* result);
// What marks a SAT's port in its friendly name, in the order it is looked for.
inline constexpr std::string_view kSatMarkers[] = {"TAVSAT", "SAT-K19"};
// The marker that the friendly name carries; empty when none.
std::string_view SatPortMarker(const std::string& friendlyName);
// The device lock that serialises the exchanges of all processes.
inline constexpr char kLockName[] = "Global My shared memory mutex";
