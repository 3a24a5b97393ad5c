// A connection's bytes on Linux: a non-blocking socket, plain or through TLS
// (OpenSSL), read and written without ever waiting; what it waits for
// instead is said, for the caller's poll.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

struct ssl_ctx_st;
struct ssl_st;

namespace tplat {

// The shop's certificate and key, for every connection.
class TlsContext {
 public:
  ~TlsContext();
  // False with the reason when either file cannot be used.
  bool Load(const std::string& certificate, const std::string& privateKey, std::string* error);
  ssl_ctx_st* get() const { return ctx_; }

 private:
  ssl_ctx_st* ctx_ = nullptr;
};

enum class StreamIo { kDone, kWantRead, kWantWrite, kClosed };

class WireStream {
 public:
  // Takes the socket; with a context, TLS is spoken on it.
  WireStream(int fd, const TlsContext* tls);
  ~WireStream();
  WireStream(const WireStream&) = delete;
  WireStream& operator=(const WireStream&) = delete;
  int fd() const { return fd_; }

  // Appends what has arrived (at most max bytes) to *in: kDone when some
  // came, kWantRead/kWantWrite when nothing can come yet, kClosed at the end
  // or on a failure.
  StreamIo Read(std::string* in, std::size_t max);
  // Sends from data; *sent says how much went.
  StreamIo Write(const char* data, std::size_t n, std::size_t* sent);
  // No more is sent; what the client still sends can be read and dropped.
  void ShutdownWrite();

 private:
  int fd_;
  ssl_st* ssl_ = nullptr;
};

}  // namespace tplat
