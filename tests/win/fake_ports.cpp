// Makes or removes a serial port device of the class "Ports" in the Wine
// prefix, as Plug and Play would for a USB serial device: its friendly name,
// its PortName, and (unless --quiet) its entry in HARDWARE\DEVICEMAP\SERIALCOMM,
// which the serial drivers keep as ports come and go.
//
//   fake_ports add COMn "FRIENDLY NAME" [--quiet]
//   fake_ports remove COMn [--quiet]
#include <windows.h>
#include <setupapi.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr char kSerialComm[] = "HARDWARE\\DEVICEMAP\\SERIALCOMM";

// Both names derive from the COM name alone, so Remove finds what an earlier run of Add made
// without any saved state: COM62 gives ROOT\PORTS\TAVSAT_TEST_COM62 and \Device\TavsatTestCOM62.
std::string InstanceOf(const char* com) { return std::string("ROOT\\PORTS\\TAVSAT_TEST_") + com; }
std::string DeviceOf(const char* com) { return std::string("\\Device\\TavsatTest") + com; }

bool SetText(HKEY key, const char* name, const char* value) {
  // The size of a REG_SZ value includes its terminating NUL: "COM62" is stored as 6 bytes.
  return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                        static_cast<DWORD>(std::strlen(value) + 1)) == ERROR_SUCCESS;
}

bool PortsClass(GUID* guid) {
  DWORD n = 0;
  return SetupDiClassGuidsFromNameA("Ports", guid, 1, &n) && n > 0;
}

int Add(const char* com, const char* friendly, bool quiet) {
  GUID guid;
  if (!PortsClass(&guid)) return 2;
  HDEVINFO set = SetupDiCreateDeviceInfoList(&guid, nullptr);
  SP_DEVINFO_DATA dev{};
  // SetupAPI rejects the structure unless its size is set first.
  dev.cbSize = sizeof dev;
  const std::string id = InstanceOf(com);
  // The order is fixed: the device is created in the set, then registered so that it outlasts this
  // process, then named. With creation flags of 0 the id is taken as the full instance id, so
  // adding a port that already exists fails here.
  if (!SetupDiCreateDeviceInfoA(set, id.c_str(), &guid, nullptr, nullptr, 0, &dev) ||
      !SetupDiRegisterDeviceInfo(set, &dev, 0, nullptr, nullptr, nullptr) ||
      !SetupDiSetDeviceRegistryPropertyA(set, &dev, SPDRP_FRIENDLYNAME, reinterpret_cast<const BYTE*>(friendly),
                                         static_cast<DWORD>(std::strlen(friendly) + 1))) {
    std::printf("cannot make %s: %lu\n", id.c_str(), GetLastError());
    return 1;
  }
  HKEY key = SetupDiCreateDevRegKeyA(set, &dev, DICS_FLAG_GLOBAL, 0, DIREG_DEV, nullptr, nullptr);
  // Failure is INVALID_HANDLE_VALUE here, not a null key.
  const bool named = key != INVALID_HANDLE_VALUE && SetText(key, "PortName", com);
  if (key != INVALID_HANDLE_VALUE) RegCloseKey(key);
  SetupDiDestroyDeviceInfoList(set);
  if (!named) return 1;
  // The device now exists but SERIALCOMM is unchanged, which lets a test move a port without the
  // system's list telling.
  if (quiet) return 0;
  HKEY map = nullptr;
  // Opens the key if it exists and otherwise creates it as volatile, so it is not kept on disk.
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSerialComm, 0, nullptr, REG_OPTION_VOLATILE, KEY_SET_VALUE, nullptr, &map,
                      nullptr) != ERROR_SUCCESS)
    return 1;
  const bool mapped = SetText(map, DeviceOf(com).c_str(), com);
  RegCloseKey(map);
  return mapped ? 0 : 1;
}

// Removing a port that is not there still returns 0, so cleanup can name ports that were never
// added. A later run without --quiet also deletes the SERIALCOMM entry that a quiet removal left
// behind.
int Remove(const char* com, bool quiet) {
  GUID guid;
  if (!PortsClass(&guid)) return 2;
  HDEVINFO set = SetupDiCreateDeviceInfoList(&guid, nullptr);
  SP_DEVINFO_DATA dev{};
  dev.cbSize = sizeof dev;
  if (SetupDiOpenDeviceInfoA(set, InstanceOf(com).c_str(), nullptr, 0, &dev)) (void)SetupDiRemoveDevice(set, &dev);
  SetupDiDestroyDeviceInfoList(set);
  if (quiet) return 0;
  HKEY map = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSerialComm, 0, KEY_SET_VALUE, &map) == ERROR_SUCCESS) {
    RegDeleteValueA(map, DeviceOf(com).c_str());
    RegCloseKey(map);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The flag counts only as the last argument and is then left out of the count: add COM64 NAME
  // --quiet has argc 5 and args 4.
  const bool quiet = argc > 1 && std::strcmp(argv[argc - 1], "--quiet") == 0;
  const int args = argc - (quiet ? 1 : 0);
  if (args == 4 && std::strcmp(argv[1], "add") == 0) return Add(argv[2], argv[3], quiet);
  if (args == 3 && std::strcmp(argv[1], "remove") == 0) return Remove(argv[2], quiet);
  std::fprintf(stderr, "usage: fake_ports add COMn FRIENDLY [--quiet] | remove COMn [--quiet]\n");
  return 64;
}
