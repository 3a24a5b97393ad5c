/*
 * Carries print data to a receipt printer by one of two routes. ConnectPrinter or
 * OpenPrinterDevice fills a PrinterLink with a non-blocking descriptor; WritePrinter and
 * ReadPrinterByte then wait with poll before each transfer, and ClosePrinter ends the link.
 * SpoolRawJob needs no link: it hands the bytes to a CUPS queue through functions looked up at run
 * time.
 */
#include "tools/platform/printer_link.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <dlfcn.h>

#include <cerrno>
#include <cstring>

namespace tplat {

namespace {

struct Speed {
  int baud;
  speed_t code;
};
constexpr Speed kSpeeds[] = {{9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}};

std::string Reason() { return std::strerror(errno); }

// Waits until fd may be written (or read); false when the time runs out.
bool WaitFor(int fd, short events, int timeoutMs) {
  pollfd p{fd, events, 0};
  int n;
  while ((n = poll(&p, 1, timeoutMs)) < 0 && errno == EINTR) {
  }
  // Also true for POLLERR or POLLHUP, which poll reports unasked: the next call on fd will not
  // block, but it may still fail.
  return n > 0;
}

// Starts the connect without blocking, then waits until the socket turns writable, so timeoutMs
// bounds the wait. On success the caller owns *out; on a failure the descriptor is closed here and
// *out is left alone.
bool ConnectOne(const addrinfo* a, int timeoutMs, int* out, std::string* error) {
  const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
  if (fd < 0) {
    *error = Reason();
    return false;
  }
  if (connect(fd, a->ai_addr, a->ai_addrlen) != 0 && errno != EINPROGRESS) {
    *error = Reason();
    close(fd);
    return false;
  }
  // Writable only means that the attempt has ended; SO_ERROR tells how. A refused connection
  // passes WaitFor and leaves ECONNREFUSED here.
  int failure = 0;
  socklen_t size = sizeof failure;
  if (!WaitFor(fd, POLLOUT, timeoutMs)) {
    *error = "no answer within " + std::to_string(timeoutMs) + " ms";
  } else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &size) != 0 || failure != 0) {
    *error = std::strerror(failure != 0 ? failure : errno);
  } else {
    *out = fd;
    return true;
  }
  close(fd);
  return false;
}

// Baud 0 keeps the port's present settings. Other rates must be in kSpeeds: 19200 is set, 14400
// ends in the error after the loop.
bool SetSerial(int fd, int baud, std::string* error) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return true;  // no serial port: nothing to set
  if (baud == 0) return true;
  for (const Speed& s : kSpeeds) {
    if (s.baud != baud) continue;
    cfmakeraw(&t);
    cfsetispeed(&t, s.code);
    cfsetospeed(&t, s.code);
    t.c_cflag |= CLOCAL | CREAD;
    if (tcsetattr(fd, TCSANOW, &t) == 0) return true;
    *error = "cannot set " + std::to_string(baud) + " baud: " + Reason();
    return false;
  }
  *error = "no speed of " + std::to_string(baud) + " baud (9600, 19200, 38400, 57600 or 115200)";
  return false;
}

}  // namespace

bool ConnectPrinter(const std::string& host, int port, int timeoutMs, PrinterLink* link, std::string* error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (const int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found); rc != 0) {
    *error = gai_strerror(rc);
    return false;
  }
  int fd = -1;
  // Tries the addresses in the resolver's order and stops at the first that connects. fd stays -1
  // through failures, and error keeps the reason of the last one tried.
  for (const addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) (void)ConnectOne(a, timeoutMs, &fd, error);
  freeaddrinfo(found);
  if (fd < 0) return false;
  link->handle = fd;
  link->socket = link->answers = true;
  return true;
}

bool OpenPrinterDevice(const std::string& path, int baud, PrinterLink* link, std::string* error) {
  // Non-blocking: a FIFO without a reader, or a printer that holds the open, never hangs the caller.
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  // A device that cannot be opened for both directions is tried for writing alone; answers is then
  // false, whatever the device is.
  const int fallback = fd >= 0 ? fd : open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fallback < 0) {
    *error = Reason();
    return false;
  }
  struct stat st{};
  // Checked on the open descriptor, not on the path, so the node examined is the one written to. A
  // regular file would otherwise open and take the bytes.
  if (fstat(fallback, &st) != 0 || !S_ISCHR(st.st_mode)) {
    *error = "not a printer's device (no character device)";
    close(fallback);
    return false;
  }
  if (!SetSerial(fallback, baud, error)) {
    close(fallback);
    return false;
  }
  termios t{};
  link->handle = fallback;
  link->answers = fd >= 0 && tcgetattr(fallback, &t) == 0;  // a serial port answers; an lp device may not
  return true;
}

bool WritePrinter(const PrinterLink& link, std::string_view bytes, int timeoutMs, std::string* error) {
  const int fd = static_cast<int>(link.handle);
  // One call may take just a part: of 1000 bytes, 600 taken leaves the last 400 for the next
  // round, which gets a fresh timeoutMs. Empty input succeeds at once.
  while (!bytes.empty()) {
    if (!WaitFor(fd, POLLOUT, timeoutMs)) {
      *error = "it took nothing for " + std::to_string(timeoutMs) + " ms";
      return false;
    }
    // MSG_NOSIGNAL turns a connection closed by the printer into an EPIPE error; without it
    // SIGPIPE would by default end the process.
    const ssize_t written =
        link.socket ? send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) : write(fd, bytes.data(), bytes.size());
    if (written < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (written <= 0) {
      *error = Reason();
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

bool ReadPrinterByte(const PrinterLink& link, int timeoutMs, unsigned char* byte) {
  const int fd = static_cast<int>(link.handle);
  return WaitFor(fd, POLLIN, timeoutMs) && read(fd, byte, 1) == 1;
}

void ClosePrinter(PrinterLink* link) {
  if (link->handle >= 0) close(static_cast<int>(link->handle));
  link->handle = -1;
}

namespace {

// libcups, loaded when a queue is printed to: the receipt's library needs it
// nowhere else. Its C interface, as far as a raw job goes.
constexpr char kCupsLibrary[] = "libcups.so.2";
constexpr char kRawFormat[] = "application/vnd.cups-raw";
constexpr int kHttpContinue = 100;  // http_status_t
constexpr int kIppOkLast = 0xFF;    // ipp_status_t: the successful ones

struct Cups {
  int (*createJob)(void*, const char*, const char*, int, void*);
  int (*startDocument)(void*, const char*, int, const char*, const char*, int);
  int (*writeRequestData)(void*, const char*, size_t);
  int (*finishDocument)(void*, const char*);
  const char* (*lastErrorString)();
};

template <typename F>
bool Bind(void* lib, const char* name, F* out) {
  *out = reinterpret_cast<F>(dlsym(lib, name));
  return *out != nullptr;
}

const Cups* LoadCups(std::string* error) {
  static Cups cups{};
  // Runs once for the process, so a failed load is remembered and not tried again. The library is
  // never unloaded, which keeps the pointers in cups valid.
  static const bool loaded = [] {
    void* lib = dlopen(kCupsLibrary, RTLD_NOW | RTLD_LOCAL);
    return lib != nullptr && Bind(lib, "cupsCreateJob", &cups.createJob) &&
           Bind(lib, "cupsStartDocument", &cups.startDocument) &&
           Bind(lib, "cupsWriteRequestData", &cups.writeRequestData) &&
           Bind(lib, "cupsFinishDocument", &cups.finishDocument) &&
           Bind(lib, "cupsLastErrorString", &cups.lastErrorString);
  }();
  if (loaded) return &cups;
  *error = std::string("CUPS is not installed here (") + kCupsLibrary + ")";
  return nullptr;
}

}  // namespace

bool SpoolRawJob(const std::string& system, const std::string& printer, std::string_view bytes, std::string* error) {
  if (system != "cups") {
    *error = "a " + system + " printer is not printed to on Linux: use cups:QUEUE";
    return false;
  }
  const Cups* cups = LoadCups(error);
  if (cups == nullptr) return false;
  // The default server: CUPS_SERVER, ~/.cups/client.conf, or the local scheduler.
  const int job = cups->createJob(nullptr, printer.c_str(), "tavsat-extrato", 0, nullptr);
  if (job <= 0) {
    *error = cups->lastErrorString();
    return false;
  }
  bool ok = cups->startDocument(nullptr, printer.c_str(), job, "extrato", kRawFormat, 1) == kHttpContinue &&
            cups->writeRequestData(nullptr, bytes.data(), bytes.size()) == kHttpContinue;
  // finishDocument stands left of ok so that it runs even when the start or the write failed; the
  // earlier failure still makes the result false.
  ok = cups->finishDocument(nullptr, printer.c_str()) <= kIppOkLast && ok;
  if (!ok) *error = cups->lastErrorString();
  return ok;
}

}  // namespace tplat
