/*
 * Carries bytes between a socket and its buffers, in clear or through OpenSSL, with the same
 * results for both. A null ssl_ means plain. The TLS handshake has no step of its own: it runs
 * inside the first reads and writes, so Read may answer kWantWrite and Write kWantRead. The stream
 * owns the descriptor it is given.
 */
#include "tools/platform/posix/wire_stream.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace tplat {

TlsContext::~TlsContext() {
  if (ctx_ != nullptr) SSL_CTX_free(ctx_);
}

bool TlsContext::Load(const std::string& certificate, const std::string& privateKey, std::string* error) {
  ctx_ = SSL_CTX_new(TLS_server_method());
  if (ctx_ == nullptr || SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION) != 1 ||
      SSL_CTX_use_certificate_chain_file(ctx_, certificate.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx_, privateKey.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_check_private_key(ctx_) != 1) {
    // Stays "unknown" when OpenSSL queued no error. The rest of the queue is cleared so that it
    // cannot colour a later SSL_get_error on this thread.
    char why[256] = "unknown";
    if (const unsigned long e = ERR_get_error(); e != 0) ERR_error_string_n(e, why, sizeof why);
    ERR_clear_error();
    *error = "the certificate or its private key cannot be used (" + std::string(why) + ")";
    return false;
  }
  // A write may end after part of the data, and a repeated one may pass the same bytes from
  // another address, as when the buffer holding them was reallocated.
  SSL_CTX_set_mode(ctx_, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  return true;
}

WireStream::WireStream(int fd, const TlsContext* tls) : fd_(fd) {
  if (tls == nullptr) return;
  ssl_ = SSL_new(tls->get());
  if (ssl_ != nullptr && SSL_set_fd(ssl_, fd) == 1) {
    SSL_set_accept_state(ssl_);
    return;
  }
  if (ssl_ != nullptr) SSL_free(ssl_);
  ssl_ = nullptr;
  ::shutdown(fd_, SHUT_RDWR);  // a connection that cannot speak TLS reads as closed
}

// SSL_free does not close a descriptor set by SSL_set_fd, so it is closed here for both kinds.
WireStream::~WireStream() {
  if (ssl_ != nullptr) SSL_free(ssl_);
  ::close(fd_);
}

namespace {

// Must directly follow the failed call on the same thread, because SSL_get_error also looks at
// that thread's error queue.
StreamIo TlsOutcome(ssl_st* ssl, int rc) {
  const int e = SSL_get_error(ssl, rc);
  ERR_clear_error();
  if (e == SSL_ERROR_WANT_READ) return StreamIo::kWantRead;
  if (e == SSL_ERROR_WANT_WRITE) return StreamIo::kWantWrite;
  return StreamIo::kClosed;
}

}  // namespace

// max bounds the whole of in, not what one call adds: with 100 bytes there and a max of 120, at
// most 20 are read.
StreamIo WireStream::Read(std::string* in, std::size_t max) {
  char chunk[16384];
  bool some = false;
  // TLS keeps what it has decrypted to itself: it is read until it has no more.
  while (in->size() < max) {
    const std::size_t room = std::min(sizeof chunk, max - in->size());
    long got = 0;
    if (ssl_ != nullptr) {
      const int rc = SSL_read(ssl_, chunk, static_cast<int>(room));
      if (rc <= 0) {
        const StreamIo why = TlsOutcome(ssl_, rc);
        // A close is reported even when this call has already added bytes to in.
        return some && why != StreamIo::kClosed ? StreamIo::kDone : why;
      }
      got = rc;
    } else {
      got = ::recv(fd_, chunk, room, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return some ? StreamIo::kDone : StreamIo::kWantRead;
      if (got <= 0) return some ? StreamIo::kDone : StreamIo::kClosed;
    }
    in->append(chunk, static_cast<std::size_t>(got));
    some = true;
    // One recv is enough in clear: what is left stays in the socket, where poll sees it.
    if (ssl_ == nullptr) break;
  }
  return some ? StreamIo::kDone : StreamIo::kWantRead;
}

StreamIo WireStream::Write(const char* data, std::size_t n, std::size_t* sent) {
  *sent = 0;
  if (ssl_ != nullptr) {
    // SSL_write takes an int, so a larger n is cut and *sent tells how far it got.
    const int rc = SSL_write(ssl_, data, static_cast<int>(std::min<std::size_t>(n, 1u << 30)));
    if (rc <= 0) return TlsOutcome(ssl_, rc);
    *sent = static_cast<std::size_t>(rc);
    return StreamIo::kDone;
  }
  for (;;) {
    // Without MSG_NOSIGNAL a peer that has gone would raise SIGPIPE, which by default ends the
    // process.
    const long put = ::send(fd_, data, n, MSG_NOSIGNAL);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return StreamIo::kWantWrite;
    if (put < 0) return StreamIo::kClosed;
    *sent = static_cast<std::size_t>(put);
    return StreamIo::kDone;
  }
}

void WireStream::ShutdownWrite() {
  // The TLS closing alert must go out before the socket's sending side is shut. Reading stays
  // possible.
  if (ssl_ != nullptr) (void)SSL_shutdown(ssl_);
  ERR_clear_error();
  ::shutdown(fd_, SHUT_WR);
}

}  // namespace tplat
