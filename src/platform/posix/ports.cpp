// Present serial ports from sysfs, the per-user port folder and the fixed
// rule that gives a kernel tty its COM number.
#include "platform/platform.h"
#include "platform/posix/dir_entries.h"
#include "platform/posix/linux_ports.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {
namespace {

std::string g_sysfsRoot = "/sys";

struct KernelRange { const char* prefix; int first; const char* usbDriver; };
// ttyS0 is COM1, ttyACM0 COM101, ttyUSB0 COM201. Only the last two can be
// USB serial ports, the only ones with a friendly name, and only while the
// driver that makes them is in the kernel.
constexpr KernelRange kKernelRanges[] = {
    {"ttyS", 1, nullptr}, {"ttyACM", 101, "/bus/usb/drivers/cdc_acm"}, {"ttyUSB", 201, "/bus/usb-serial"}};
constexpr int kRangeWidth = 100;

bool CanBeUsbSerial(std::string_view name) {
  for (const KernelRange& r : kKernelRanges)
    if (r.usbDriver && name.starts_with(r.prefix)) return true;
  return false;
}

// Without a USB serial driver there is no USB serial port, and the long list
// of ttys need not be read.
bool UsbSerialDriverPresent() {
  for (const KernelRange& r : kKernelRanges)
    if (r.usbDriver && access((g_sysfsRoot + r.usbDriver).c_str(), F_OK) == 0) return true;
  return false;
}

// The first line of a small sysfs file, without its line end; false when the
// file cannot be opened.
bool ReadFirstLine(const std::string& path, std::string* line) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[512];
  const ssize_t n = read(fd, buf, sizeof buf);
  close(fd);
  line->assign(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
  line->erase(std::min(line->find('\n'), line->size()));
  while (!line->empty() && (line->back() == '\r' || line->back() == ' ')) line->pop_back();
  return true;
}

// "a/b/../c/./d" as "a/c/d": sysfs links point along real folders only, so
// ".." can be taken away by the text alone.
std::string Normalised(const std::string& path) {
  std::vector<std::string_view> parts;
  const std::string_view all(path);
  for (std::size_t at = 0; at <= all.size();) {
    const std::size_t slash = std::min(all.find('/', at), all.size());
    const std::string_view part = all.substr(at, slash - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = slash + 1;
  }
  std::string out;
  for (std::string_view part : parts) (out += '/') += part;
  return out;
}

// Where a link leads (relative links taken from the link's folder); the path
// itself when it is no link.
std::string Followed(const std::string& path) {
  char target[4096];
  const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
  if (n <= 0) return path;
  const std::string_view to(target, static_cast<std::size_t>(n));
  if (to.front() == '/') return Normalised(std::string(to));
  return Normalised(path.substr(0, path.find_last_of('/') + 1).append(to));
}

// Walks up from the tty's device to the USB device that carries the strings.
std::string UsbFriendlyName(const std::string& ttyEntry) {
  std::string dir = Followed(Followed(ttyEntry) + "/device");
  const std::string root = Normalised(g_sysfsRoot);
  std::string product, maker;
  while (dir.size() > root.size() && dir.compare(0, root.size(), root) == 0) {
    if (ReadFirstLine(dir + "/product", &product)) {
      (void)ReadFirstLine(dir + "/manufacturer", &maker);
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
  const std::string classDir = g_sysfsRoot + "/class/tty";
  std::vector<std::string> names;
  // Nothing is resolved for the many ttys that cannot be a USB serial port.
  if (UsbSerialDriverPresent())
    ForEachDirEntry(classDir.c_str(), [&](const char* name) {
      if (CanBeUsbSerial(name)) names.emplace_back(name);
    });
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

// The folder in which this thread holds the device lock open. It was checked
// when the lock was opened; the ports of the exchange are those of its lock.
thread_local std::string t_lockFolder;

std::string PortsDir() {
  if (!t_lockFolder.empty()) return t_lockFolder;
  std::string dir = PortsDirPath();
  return PrivateFolderProblem(dir).empty() ? dir : std::string();
}

void NoteLockFolder(const std::string& dir) { t_lockFolder = dir; }

std::string LockUnavailableReason() {
  const std::string dir = PortsDirPath();
  const std::string problem = PrivateFolderProblem(dir);
  return "port folder[" + dir + "] " + (problem.empty() ? ErrorText(LastError()) : problem);
}

// Each listing reads sysfs afresh: nothing is kept.
void ForgetSerialPorts() {}

}  // namespace plat
