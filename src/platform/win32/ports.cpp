// Present serial ports from the setup interface: the devices of the class
// "Ports", each with the registry value PortName and its friendly name.
// The setup interface is slow (it walks the class keys and asks Plug and
// Play), so a listing is kept while the system's list of serial ports
// (HARDWARE\DEVICEMAP\SERIALCOMM, which the serial drivers keep as ports
// come and go) has not changed since, and replayed with its events.
#include "platform/platform.h"

#include <windows.h>
#include <setupapi.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <string>
#include <vector>

namespace plat {
namespace {

// The set of present devices of the first class named "Ports", or
// INVALID_HANDLE_VALUE.
HDEVINFO OpenPortsSet() {
  DWORD count = 0;
  if (!SetupDiClassGuidsFromNameA("Ports", nullptr, 0, &count) && GetLastError() != ERROR_INSUFFICIENT_BUFFER)
    return INVALID_HANDLE_VALUE;
  if (count == 0) return INVALID_HANDLE_VALUE;
  std::vector<GUID> guids(count);
  if (!SetupDiClassGuidsFromNameA("Ports", guids.data(), count, &count)) return INVALID_HANDLE_VALUE;
  return SetupDiGetClassDevsA(&guids[0], nullptr, nullptr, DIGCF_PRESENT);
}

// The device's PortName, upper-cased; empty when it has no registry key.
bool ReadPortName(HDEVINFO set, SP_DEVINFO_DATA* device, char (&name)[16]) {
  HKEY key = SetupDiOpenDevRegKey(set, device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
  if (key == INVALID_HANDLE_VALUE || key == nullptr) return false;
  DWORD size = sizeof name - 1;
  DWORD type = 0;
  (void)RegQueryValueExA(key, "PortName", nullptr, &type, reinterpret_cast<BYTE*>(name), &size);
  RegCloseKey(key);
  name[sizeof name - 1] = '\0';
  CharUpperA(name);
  return true;
}

// The friendly name; false when the read failed, which ends the enumeration.
bool ReadFriendlyName(HDEVINFO set, SP_DEVINFO_DATA* device, std::string* out) {
  DWORD size = 0;
  (void)SetupDiGetDeviceRegistryPropertyA(set, device, SPDRP_FRIENDLYNAME, nullptr, nullptr, 0, &size);
  out->clear();
  if (size == 0) return true;
  std::vector<char> buf(size + 1, '\0');
  const BOOL ok = SetupDiGetDeviceRegistryPropertyA(set, device, SPDRP_FRIENDLYNAME, nullptr,
                                                    reinterpret_cast<BYTE*>(buf.data()), size, nullptr);
  *out = buf.data();
  return ok != 0;
}

struct Listing {
  std::vector<PortInfo> ports;
  std::vector<std::pair<PortEvent, long>> events;
};

Listing ListFromSetup() {
  Listing out;
  auto sink = [&out](PortEvent e, long v) { out.events.emplace_back(e, v); };
  std::vector<PortInfo>& ports = out.ports;
  HDEVINFO set = OpenPortsSet();
  bool more = set != INVALID_HANDLE_VALUE;
  for (DWORD index = 0; more; ++index) {
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    if (!SetupDiEnumDeviceInfo(set, index, &device)) {
      sink(PortEvent::kNoMoreDevices, static_cast<long>(index));
      break;
    }
    char name[16] = {};
    if (ReadPortName(set, &device, name))
      sink(PortEvent::kDevice, static_cast<long>(index));
    else
      sink(PortEvent::kNoRegistryKey, static_cast<long>(index));
    if (std::strncmp(name, "COM", 3) != 0) continue;
    std::string friendly;
    more = ReadFriendlyName(set, &device, &friendly);
    if (friendly.empty()) continue;
    ports.push_back({static_cast<int>(std::strtol(name + 3, nullptr, 10)), name, friendly});
  }
  if (set != INVALID_HANDLE_VALUE && !SetupDiDestroyDeviceInfoList(set))
    sink(PortEvent::kReleaseFailed, static_cast<long>(reinterpret_cast<std::intptr_t>(set)));
  return out;
}

// What tells that serial ports came or went: the SERIALCOMM key's values
// and the time of its last change.
struct PortsStamp {
  DWORD values = 0;
  FILETIME changed{};
  bool operator==(const PortsStamp& o) const {
    return values == o.values && changed.dwLowDateTime == o.changed.dwLowDateTime &&
           changed.dwHighDateTime == o.changed.dwHighDateTime;
  }
};

struct Kept {
  std::mutex mu;
  HKEY serialComm = nullptr;  // open for the life of the process
  bool valid = false;
  PortsStamp stamp;
  Listing listing;
};
Kept g_kept;

// The stamp now; false when it cannot be read, and nothing is kept then.
bool StampNow(PortsStamp* stamp) {
  if (g_kept.serialComm == nullptr &&
      RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE, &g_kept.serialComm) !=
          ERROR_SUCCESS) {
    g_kept.serialComm = nullptr;
    return false;
  }
  return RegQueryInfoKeyA(g_kept.serialComm, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &stamp->values,
                          nullptr, nullptr, nullptr, &stamp->changed) == ERROR_SUCCESS;
}

}  // namespace

std::vector<PortInfo> ListSerialPorts(PortEventSink sink) {
  Listing listing;
  {
    std::lock_guard<std::mutex> lock(g_kept.mu);
    PortsStamp now;
    const bool stamped = StampNow(&now);
    if (!(g_kept.valid && stamped && now == g_kept.stamp)) {
      g_kept.listing = ListFromSetup();
      g_kept.valid = stamped;
      g_kept.stamp = now;
    }
    listing = g_kept.listing;
  }
  for (const auto& [event, value] : listing.events) sink(event, value);
  return listing.ports;
}

void ForgetSerialPorts() {
  std::lock_guard<std::mutex> lock(g_kept.mu);
  g_kept.valid = false;
}



}  // namespace plat
