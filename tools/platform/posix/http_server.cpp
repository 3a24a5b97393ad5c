// HTTP on Linux. One thread reads every connection (epoll), each
// request within bounds on its head, its body and the time they take, so
// that a slow or hostile client holds only a buffer of its own and never a
// thread. A request that has arrived whole is answered on a thread of its
// own; the next request of its connection is read only once that reply has
// gone, so replies leave in the order of their requests.
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "tools/platform/http_server.h"
#include "tools/platform/posix/http_wire.h"
#include "tools/platform/posix/request_threads.h"
#include "tools/platform/posix/wire_stream.h"

namespace tplat {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr auto kIdle = seconds(5);        // a connection with no request begun
constexpr auto kHeadTime = seconds(10);   // from a request's first byte (or TLS's) to its whole head
constexpr auto kStall = seconds(10);      // a body, or a reply, that moves no byte for this long
constexpr auto kLinger = seconds(2);      // after the last reply, the client's bytes read and dropped
constexpr auto kScan = milliseconds(250);
constexpr std::size_t kMaxConnections = 16384;
constexpr std::size_t kRequestThreads = sizeof(void*) == 4 ? 256 : 1024;

// Set by the signal handler, read by the loop: a lock-free atomic is safe for both.
std::atomic<bool> g_stop{false};
static_assert(std::atomic<bool>::is_always_lock_free);
extern "C" void OnSignal(int) { g_stop.store(true); }

// Every connection holds a descriptor: the soft limit goes up to the hard one.
void RaiseOpenFileLimit() {
  rlimit r{};
  if (getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur >= r.rlim_max) return;
  r.rlim_cur = r.rlim_max;
  (void)setrlimit(RLIMIT_NOFILE, &r);
}

// The listening socket, without SO_REUSEPORT: a second hub on the port is refused.
int Listen(const std::string& address, int* port, std::string* error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string where = address + " port " + std::to_string(*port);
  if (const int rc = getaddrinfo(address.c_str(), std::to_string(*port).c_str(), &hints, &found); rc != 0) {
    *error = "cannot listen on " + where + ": " + gai_strerror(rc);
    return -1;
  }
  int fd = -1, why = 0;
  for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    const int on = 1;
    if (fd >= 0 && setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 && bind(fd, a->ai_addr, a->ai_addrlen) == 0 &&
        // A burst of connections (a thousand tills' sockets) waits in the kernel.
        listen(fd, 1024) == 0)
      break;
    why = errno;
    if (fd >= 0) close(fd);
    fd = -1;
  }
  freeaddrinfo(found);
  if (fd < 0) {
    *error = "cannot listen on " + where + ": " + std::strerror(why);
    return -1;
  }
  sockaddr_storage bound{};
  socklen_t size = sizeof bound;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size) == 0)
    *port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                              : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  return fd;
}

// A reply written whole, however slowly the client takes it, unless it
// takes nothing for kStall.
bool SendAll(WireStream& s, const std::string& bytes) {
  std::size_t at = 0;
  auto stall = Clock::now() + kStall;
  while (at < bytes.size()) {
    std::size_t sent = 0;
    const StreamIo io = s.Write(bytes.data() + at, bytes.size() - at, &sent);
    if (io == StreamIo::kClosed) return false;
    if (io == StreamIo::kDone) {
      at += sent;
      stall = Clock::now() + kStall;
      continue;
    }
    const auto left = std::chrono::duration_cast<milliseconds>(stall - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{s.fd(), static_cast<short>(io == StreamIo::kWantRead ? POLLIN : POLLOUT), 0};
    if (poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) return false;
  }
  return true;
}

struct Conn {
  explicit Conn(std::unique_ptr<WireStream> s) : stream(std::move(s)) {}
  enum class State { kReading, kServing, kLingering };
  std::unique_ptr<WireStream> stream;
  std::string in;
  State state = State::kReading;
  Clock::time_point deadline;
  bool begun = false;      // bytes of the request (or of TLS's greeting) have come
  bool headDone = false;   // only its body is still coming
  bool continued = false;  // "100 Continue" went for this request
  bool watched = false;
  bool wantsWrite = false;  // TLS must write before it can read on
};

class Server {
 public:
  Server(const HttpService& service, const TlsContext* tls, int listener)
      : service_(service), tls_(tls), listener_(listener), threads_(kRequestThreads) {
    limits_.body = service.bodyLimit;
  }
  ~Server() {
    if (epoll_ >= 0) close(epoll_);
    if (wake_ >= 0) close(wake_);
  }
  bool Open();
  void Run();

 private:
  void Watch(int fd, bool read, bool add);
  void Unwatch(int fd, Conn& c);
  void Accept();
  void OnReadable(int fd, Conn& c);
  void Advance(int fd, Conn& c);
  void Dispatch(int fd, Conn& c, HttpRequest request, bool keep, std::optional<HttpResponse> ready);
  void TakeBack();
  void Expire(Clock::time_point now);
  void Linger(int fd, Conn& c);
  void Close(int fd) { conns_.erase(fd); }

  struct Answered {
    int fd;
    bool keep;  // the connection goes on (else it lingers)
    bool sent;
  };

  const HttpService& service_;
  const TlsContext* tls_;
  const int listener_;
  WireLimits limits_;
  int epoll_ = -1, wake_ = -1;
  bool accepting_ = true;
  Clock::time_point acceptAgain_{};
  std::unordered_map<int, std::unique_ptr<Conn>> conns_;
  std::mutex answeredMu_;
  std::vector<Answered> answered_;
  RequestThreads threads_;
};

bool Server::Open() {
  epoll_ = epoll_create1(EPOLL_CLOEXEC);
  wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (epoll_ < 0 || wake_ < 0) return false;
  Watch(listener_, true, true);
  Watch(wake_, true, true);
  return true;
}

void Server::Watch(int fd, bool read, bool add) {
  epoll_event e{};
  e.events = read ? EPOLLIN : EPOLLOUT;
  e.data.fd = fd;
  (void)epoll_ctl(epoll_, add ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, fd, &e);
}

void Server::Unwatch(int fd, Conn& c) {
  if (c.watched) (void)epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
  c.watched = false;
}

void Server::Accept() {
  for (int i = 0; i < 256; ++i) {
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      // Out of descriptors: the listener rests a moment instead of waking the loop at once.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        (void)epoll_ctl(epoll_, EPOLL_CTL_DEL, listener_, nullptr);
        accepting_ = false;
        acceptAgain_ = Clock::now() + milliseconds(100);
      }
      return;
    }
    if (conns_.size() >= kMaxConnections) {
      close(fd);
      continue;
    }
    // A reply goes out at once, not held back for the client's next ACK.
    const int on = 1;
    (void)setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    auto c = std::make_unique<Conn>(std::make_unique<WireStream>(fd, tls_));
    c->begun = tls_ != nullptr;
    c->deadline = Clock::now() + (c->begun ? kHeadTime : kIdle);
    Watch(fd, true, true);
    c->watched = true;
    conns_[fd] = std::move(c);
  }
}

void Server::OnReadable(int fd, Conn& c) {
  if (c.state == Conn::State::kLingering) {
    std::string dropped;
    if (c.stream->Read(&dropped, 65536) == StreamIo::kClosed) Close(fd);
    return;
  }
  const StreamIo io = c.stream->Read(&c.in, limits_.head + limits_.body + 65536);
  if (io == StreamIo::kClosed) return Close(fd);
  if ((io == StreamIo::kWantWrite) != c.wantsWrite) {
    c.wantsWrite = io == StreamIo::kWantWrite;
    Watch(fd, !c.wantsWrite, false);
  }
  if (io != StreamIo::kDone) return;
  if (c.headDone) c.deadline = Clock::now() + kStall;
  Advance(fd, c);
}

void Server::Advance(int fd, Conn& c) {
  HttpRequest request;
  const WireRead r = ReadRequest(c.in, limits_, &request);
  switch (r.verdict) {
    case WireRead::Verdict::kNeedMore:
      if (c.in.empty()) return;
      if (!c.begun) {
        c.begun = true;
        c.deadline = Clock::now() + kHeadTime;
      }
      if (r.headComplete && !c.headDone) {
        c.headDone = true;
        c.deadline = Clock::now() + kStall;
      }
      if (r.wantsContinue && !c.continued) {
        // Small and first on the socket: it goes out whole or the client sends its body after its own wait.
        static constexpr char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
        std::size_t sent = 0;
        (void)c.stream->Write(kContinue, sizeof kContinue - 1, &sent);
        c.continued = true;
      }
      return;
    case WireRead::Verdict::kRequest: {
      c.in.erase(0, r.consumed);
      // The refusal of a HEAD carries a body the client does not read: the connection ends with it.
      const bool keep = r.keepAlive && request.method != "HEAD";
      return Dispatch(fd, c, std::move(request), keep, std::nullopt);
    }
    case WireRead::Verdict::kRefused:
      c.in.clear();
      // A body too large is refused by the routes, which name the limit.
      if (r.status == 413) return Dispatch(fd, c, std::move(request), false, std::nullopt);
      return Dispatch(fd, c, {}, false, service_.refusal(r.status, r.why));
  }
}

void Server::Dispatch(int fd, Conn& c, HttpRequest request, bool keep, std::optional<HttpResponse> ready) {
  Unwatch(fd, c);
  c.state = Conn::State::kServing;
  Conn* conn = &c;  // the loop leaves a connection alone while it is served
  threads_.Post([this, fd, conn, keep, request = std::move(request), ready = std::move(ready)] {
    const HttpResponse answer = ready ? *ready : service_.answer(request);
    const bool sent = SendAll(*conn->stream, WireReply(answer, !keep));
    {
      std::lock_guard<std::mutex> lock(answeredMu_);
      answered_.push_back({fd, keep && sent, sent});
    }
    const std::uint64_t one = 1;
    (void)!write(wake_, &one, sizeof one);
  });
}

void Server::TakeBack() {
  std::uint64_t count = 0;
  (void)!read(wake_, &count, sizeof count);
  std::vector<Answered> done;
  {
    std::lock_guard<std::mutex> lock(answeredMu_);
    done.swap(answered_);
  }
  for (const Answered& a : done) {
    const auto it = conns_.find(a.fd);
    if (it == conns_.end()) continue;
    Conn& c = *it->second;
    if (!a.sent) {
      Close(a.fd);
      continue;
    }
    if (!a.keep) {
      Linger(a.fd, c);
      continue;
    }
    c.state = Conn::State::kReading;
    c.begun = c.headDone = c.continued = false;
    c.deadline = Clock::now() + kIdle;
    Watch(a.fd, true, true);
    c.watched = true;
    // A request that came with the last one (pipelined) is already here, or
    // still held by TLS.
    if (!c.in.empty()) Advance(a.fd, c);
    if (c.state == Conn::State::kReading && tls_ != nullptr) OnReadable(a.fd, c);
  }
}

// Closing a socket with unread bytes resets it, and the client could lose
// the reply: the client's last bytes are read and dropped for a moment first.
void Server::Linger(int fd, Conn& c) {
  c.state = Conn::State::kLingering;
  c.deadline = Clock::now() + kLinger;
  c.stream->ShutdownWrite();
  Watch(fd, true, !c.watched);
  c.watched = true;
}

void Server::Expire(Clock::time_point now) {
  std::vector<int> late;
  for (const auto& [fd, c] : conns_)
    if (c->state != Conn::State::kServing && now >= c->deadline) late.push_back(fd);
  for (const int fd : late) {
    Conn& c = *conns_[fd];
    if (c.state == Conn::State::kReading && c.begun) {
      const std::string reply = WireReply(service_.refusal(408, "the request did not arrive in time"), true);
      std::size_t sent = 0;
      (void)c.stream->Write(reply.data(), reply.size(), &sent);
    }
    Close(fd);
  }
}

void Server::Run() {
  std::vector<epoll_event> events(256);
  auto scanned = Clock::now();
  while (!g_stop.load()) {
    const int n = epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), static_cast<int>(kScan.count()));
    for (int i = 0; i < n; ++i) {
      const int fd = events[static_cast<std::size_t>(i)].data.fd;
      if (fd == listener_) Accept();
      else if (fd == wake_) TakeBack();
      else if (const auto it = conns_.find(fd); it != conns_.end() && it->second->state != Conn::State::kServing)
        OnReadable(fd, *it->second);
    }
    const auto now = Clock::now();
    if (!accepting_ && now >= acceptAgain_) {
      Watch(listener_, true, true);
      accepting_ = true;
    }
    if (now - scanned >= kScan) {
      Expire(now);
      scanned = now;
    }
  }
  // Stopping: no new request; the calls under way finish and their replies go.
  close(listener_);
  threads_.Drain();
  conns_.clear();
}

}  // namespace

bool ServerTakesCertificates() { return true; }

void StopServing() { g_stop.store(true); }

int ServeHttp(const HttpService& service, std::string* error) {
  std::unique_ptr<TlsContext> tls;
  if (!service.certificate.empty()) {
    tls = std::make_unique<TlsContext>();
    if (!tls->Load(service.certificate, service.privateKey, error)) return 1;
  }
  RaiseOpenFileLimit();
  FitRequestStacks();
  // A client gone mid-reply is a failed write, not the end of the program.
  std::signal(SIGPIPE, SIG_IGN);
  int port = service.port;
  const int listener = Listen(service.listen, &port, error);
  if (listener < 0) return 1;
  Server server(service, tls.get(), listener);
  if (!server.Open()) {
    *error = std::string("cannot wait for connections: ") + std::strerror(errno);
    return 1;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  service.listening(std::string(tls ? "https" : "http") + "://" + service.listen + ":" + std::to_string(port));
  server.Run();
  return 0;
}

}  // namespace tplat
