// Present serial ports from sysfs, the per-user port folder and the fixed
// rule that gives a kernel tty its COM number.
#include "platform/platform.h"
#include "platform/posix/linux_ports.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {
namespace {

std::string g_sysfsRoot = "/sys";

struct KernelRange { const char* prefix; int first; };
// ttyS0 is COM1, ttyACM0 COM101, ttyUSB0 COM201.
constexpr KernelRange kKernelRanges[] = {{"ttyS", 1}, {"ttyACM", 101}, {"ttyUSB", 201}};
constexpr int kRangeWidth = 100;

std::string ReadLine(const std::string& path) {
  std::ifstream in(path);
  std::string s;
  std::getline(in, s);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

bool IsFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Walks up from the tty's device to the USB device that carries the strings.
std::string UsbFriendlyName(const std::string& ttyDir) {
  char* real = realpath((ttyDir + "/device").c_str(), nullptr);
  if (real == nullptr) return {};
  std::string dir = real;
  std::free(real);
  char* rootReal = realpath(g_sysfsRoot.c_str(), nullptr);
  std::string root = rootReal ? rootReal : g_sysfsRoot;
  std::free(rootReal);
  while (dir.size() > root.size() && dir.compare(0, root.size(), root) == 0) {
    if (IsFile(dir + "/product")) {
      std::string maker = ReadLine(dir + "/manufacturer");
      std::string product = ReadLine(dir + "/product");
      if (maker.empty()) return product;
      return product.empty() ? maker : maker + " " + product;
    }
    dir.erase(dir.find_last_of('/'));
  }
  return {};
}

// Orders ttyACM2 before ttyACM10.
bool KernelNameLess(const std::string& a, const std::string& b) {
  auto split = [](const std::string& s) {
    size_t i = s.find_last_not_of("0123456789") + 1;
    long n = i < s.size() ? std::strtol(s.c_str() + i, nullptr, 10) : -1;
    return std::make_pair(s.substr(0, i), n);
  };
  return split(a) < split(b);
}

// Why the folder cannot serve as the user's private port folder (made when
// missing); empty when it can.
std::string PrivateFolderProblem(const std::string& dir) {
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0 && (mkdir(dir.c_str(), 0700) != 0 || lstat(dir.c_str(), &st) != 0))
    return "cannot be created";
  if (S_ISLNK(st.st_mode)) return "is a symbolic link";
  if (!S_ISDIR(st.st_mode)) return "is not a folder";
  if (st.st_uid != getuid()) return "belongs to another user";
  if ((st.st_mode & 022) != 0) return "is writable by others";
  return {};
}

std::string PortsDirPath() {
  const char* set = std::getenv("TAVSAT_PORTS_DIR");
  if (set != nullptr && set[0] != '\0') return set;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return std::string(runtime != nullptr && runtime[0] == '/' ? runtime : "/tmp") + "/tavsat-ports-" +
         std::to_string(getuid());
}

}  // namespace

void SetSysfsRootForTest(const char* root) { g_sysfsRoot = root ? root : "/sys"; }

int ComNumberOfKernelName(const char* name) {
  for (const KernelRange& r : kKernelRanges) {
    size_t len = std::strlen(r.prefix);
    if (std::strncmp(name, r.prefix, len) != 0 || name[len] == '\0') continue;
    char* end = nullptr;
    long k = std::strtol(name + len, &end, 10);
    if (*end != '\0' || name[len] < '0' || name[len] > '9' || k >= kRangeWidth) return 0;
    return r.first + static_cast<int>(k);
  }
  return 0;
}

std::string KernelDeviceOfComNumber(int n) {
  for (const KernelRange& r : kKernelRanges)
    if (n >= r.first && n < r.first + kRangeWidth)
      return "/dev/" + std::string(r.prefix) + std::to_string(n - r.first);
  return {};
}

std::vector<PortInfo> ListSerialPorts(PortEventSink sink) {
  std::vector<PortInfo> ports;
  std::string classDir = g_sysfsRoot + "/class/tty";
  DIR* d = opendir(classDir.c_str());
  if (d == nullptr) return ports;
  std::vector<std::string> names;
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') names.emplace_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end(), KernelNameLess);
  long index = 0;
  for (const std::string& name : names) {
    int n = ComNumberOfKernelName(name.c_str());
    if (n == 0) continue;
    sink(PortEvent::kDevice, index++);
    std::string friendly = UsbFriendlyName(classDir + "/" + name);
    if (friendly.empty()) continue;
    std::string com = "COM" + std::to_string(n);
    ports.push_back({n, com, friendly + " (" + com + ")"});
  }
  sink(PortEvent::kNoMoreDevices, index);
  return ports;
}

std::string PortsDir() {
  std::string dir = PortsDirPath();
  return PrivateFolderProblem(dir).empty() ? dir : std::string();
}

std::string LockUnavailableReason() {
  const std::string dir = PortsDirPath();
  const std::string problem = PrivateFolderProblem(dir);
  return "port folder[" + dir + "] " + (problem.empty() ? ErrorText(LastError()) : problem);
}

}  // namespace plat
