// The line to a receipt printer on Windows: a Winsock connection to its raw
// port, or a port opened by name (COM3, LPT1) with time limits of its own.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <winspool.h>

#include "tools/platform/printer_link.h"

namespace tplat {

namespace {

// The system's text of an error number (the receipt's library links no more of the platform).
std::string ErrorText(DWORD code) {
  char text[256] = "";
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                 sizeof text, nullptr);
  std::string out(text, n);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
  return out.empty() ? "error " + std::to_string(code) : out;
}

std::string SocketReason() { return ErrorText(static_cast<DWORD>(WSAGetLastError())); }

bool StartWinsock() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

// Waits until the socket may be written (or read); false when the time runs out.
bool WaitFor(SOCKET s, bool write, int timeoutMs) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  // timeval takes seconds and microseconds: 2500 ms become 2 and 500000. A timeout and an error
  // both come out as false.
  timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  return select(0, write ? nullptr : &set, write ? &set : nullptr, nullptr, &tv) > 0;
}

// On success *out owns the connected socket, still non-blocking; on failure the socket is closed
// and *error says why.
bool ConnectOne(const addrinfo* a, int timeoutMs, SOCKET* out, std::string* error) {
  SOCKET s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
  if (s == INVALID_SOCKET) {
    *error = SocketReason();
    return false;
  }
  // A blocking connect would wait as long as the system likes. Non-blocking, it returns at once
  // with WSAEWOULDBLOCK, and WaitFor applies timeoutMs.
  u_long nonBlocking = 1;
  ioctlsocket(s, FIONBIO, &nonBlocking);
  if (connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) != 0 && WSAGetLastError() != WSAEWOULDBLOCK) {
    *error = SocketReason();
  } else if (!WaitFor(s, true, timeoutMs)) {
    *error = "no answer within " + std::to_string(timeoutMs) + " ms";
  } else {
    // connect returned before the outcome was known; once the wait ends, SO_ERROR holds it, and 0
    // means connected.
    int failure = 0, size = sizeof failure;
    getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&failure), &size);
    if (failure == 0) {
      *out = s;
      return true;
    }
    *error = ErrorText(static_cast<DWORD>(failure));
  }
  closesocket(s);
  return false;
}

}  // namespace

// link is filled in only on success. Go by the return value, not by *error, which may keep the
// reason of an address that failed before another one answered.
bool ConnectPrinter(const std::string& host, int port, int timeoutMs, PrinterLink* link, std::string* error) {
  if (!StartWinsock()) {
    *error = "Winsock does not start";
    return false;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
    *error = SocketReason();
    return false;
  }
  SOCKET s = INVALID_SOCKET;
  // Addresses are tried in turn until one connects, each with the full timeoutMs: three silent
  // ones at 2000 ms take about 6 s. If none connects, *error is the last one's.
  for (const addrinfo* a = found; a != nullptr && s == INVALID_SOCKET; a = a->ai_next) (void)ConnectOne(a, timeoutMs, &s, error);
  freeaddrinfo(found);
  if (s == INVALID_SOCKET) return false;
  link->handle = static_cast<std::intptr_t>(s);
  link->socket = link->answers = true;
  return true;
}

bool OpenPrinterDevice(const std::string& path, int baud, PrinterLink* link, std::string* error) {
  const std::string name = path.rfind("\\\\.\\", 0) == 0 ? path : "\\\\.\\" + path;
  HANDLE h = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *error = ErrorText(GetLastError());
    return false;
  }
  if (GetFileType(h) != FILE_TYPE_CHAR) {
    *error = "not a printer's port (no character device)";
    CloseHandle(h);
    return false;
  }
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  // GetCommState succeeds for a serial port and not for a parallel one, so it also decides
  // link->answers. It fills dcb too, so SetCommState keeps the settings not changed below; baud 0
  // changes none.
  const bool serial = GetCommState(h, &dcb) != 0;
  if (serial && baud != 0) {
    dcb.BaudRate = static_cast<DWORD>(baud);
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    if (!SetCommState(h, &dcb)) {
      *error = "cannot set " + std::to_string(baud) + " baud: " + ErrorText(GetLastError());
      CloseHandle(h);
      return false;
    }
  }
  link->handle = reinterpret_cast<std::intptr_t>(h);
  link->socket = false;
  link->answers = serial;
  return true;
}

// timeoutMs limits each wait, not the whole job: it starts anew when the printer has taken some
// bytes. After false, part of the bytes may already have been sent.
bool WritePrinter(const PrinterLink& link, std::string_view bytes, int timeoutMs, std::string* error) {
  if (link.socket) {
    const SOCKET s = static_cast<SOCKET>(link.handle);
    while (!bytes.empty()) {
      if (!WaitFor(s, true, timeoutMs)) {
        *error = "it took nothing for " + std::to_string(timeoutMs) + " ms";
        return false;
      }
      // send may take fewer bytes than offered: of 5000 it may take 4096, and the loop offers the
      // other 904. WSAEWOULDBLOCK means the room was gone after all, so it waits again.
      const int n = send(s, bytes.data(), static_cast<int>(bytes.size()), 0);
      if (n == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) continue;
      if (n <= 0) {
        *error = SocketReason();
        return false;
      }
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }
  HANDLE h = reinterpret_cast<HANDLE>(link.handle);
  COMMTIMEOUTS t{};
  t.WriteTotalTimeoutConstant = static_cast<DWORD>(timeoutMs);
  SetCommTimeouts(h, &t);
  while (!bytes.empty()) {
    DWORD n = 0;
    // A write stopped by the time limit still succeeds, with n counting what was taken; the rest
    // is tried again, and n of 0 ends the job.
    if (!WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) || n == 0) {
      *error = n == 0 ? "it took nothing for " + std::to_string(timeoutMs) + " ms" : ErrorText(GetLastError());
      return false;
    }
    bytes.remove_prefix(n);
  }
  return true;
}

bool ReadPrinterByte(const PrinterLink& link, int timeoutMs, unsigned char* byte) {
  if (link.socket) {
    const SOCKET s = static_cast<SOCKET>(link.handle);
    return WaitFor(s, false, timeoutMs) && recv(s, reinterpret_cast<char*>(byte), 1, 0) == 1;
  }
  HANDLE h = reinterpret_cast<HANDLE>(link.handle);
  COMMTIMEOUTS t{};
  t.ReadTotalTimeoutConstant = static_cast<DWORD>(timeoutMs);
  SetCommTimeouts(h, &t);
  DWORD n = 0;
  return ReadFile(h, byte, 1, &n, nullptr) && n == 1;
}

void ClosePrinter(PrinterLink* link) {
  if (link->handle == -1) return;
  if (link->socket) closesocket(static_cast<SOCKET>(link->handle));
  else CloseHandle(reinterpret_cast<HANDLE>(link->handle));
  // -1 marks a closed link, so a second call does nothing instead of closing a handle the system
  // may have given out again.
  link->handle = -1;
}

bool SpoolRawJob(const std::string& system, const std::string& printer, std::string_view bytes, std::string* error) {
  if (system != "windows") {
    *error = "a " + system + " queue is not printed to on Windows: use windows:PRINTER NAME";
    return false;
  }
  HANDLE h = nullptr;
  if (!OpenPrinterA(const_cast<char*>(printer.c_str()), &h, nullptr)) {
    *error = ErrorText(GetLastError());
    return false;
  }
  // RAW: the spooler hands the ESC/POS commands to the printer as they are.
  DOC_INFO_1A doc{const_cast<char*>("extrato"), nullptr, const_cast<char*>("RAW")};
  bool ok = StartDocPrinterA(h, 1, reinterpret_cast<BYTE*>(&doc)) != 0;
  if (ok) {
    DWORD written = 0;
    // The :: reaches the spooler's WritePrinter, as the one in tplat has the same name. A short
    // write counts as a failure.
    ok = StartPagePrinter(h) && ::WritePrinter(h, const_cast<char*>(bytes.data()), static_cast<DWORD>(bytes.size()), &written) &&
         written == bytes.size();
    // EndPagePrinter and EndDocPrinter may overwrite the error code, so it is kept across them for
    // the message below.
    const DWORD code = GetLastError();
    EndPagePrinter(h);
    EndDocPrinter(h);
    SetLastError(code);
  }
  if (!ok) *error = ErrorText(GetLastError());
  ::ClosePrinter(h);
  return ok;
}

}  // namespace tplat
