// The hub's HTTP on Linux: cpp-httplib, with OpenSSL for HTTPS. Each
// connection has its own thread and the listen queue is long, so that idle
// or slow clients hold only themselves; replies leave at once.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <memory>
#include <thread>

#include "hub/connection_threads.h"
#include "hub/hub_http.h"
#include "tavsat.h"

namespace {

// Set by the signal handler, read by the thread that stops the server: a
// lock-free atomic is safe for both.
std::atomic<bool> g_stop{false};
static_assert(std::atomic<bool>::is_always_lock_free);
extern "C" void OnSignal(int) { g_stop.store(true); }

std::unique_ptr<httplib::Server> MakeServer(const HubSettings& s) {
  if (s.certificate.empty()) return std::make_unique<httplib::Server>();
  auto tls = std::make_unique<httplib::SSLServer>(s.certificate.c_str(), s.privateKey.c_str());
  if (!tls->is_valid()) return nullptr;
  return tls;
}

// Every connection holds a descriptor: the soft limit goes up to the hard one.
void RaiseOpenFileLimit() {
  rlimit r{};
  if (getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur >= r.rlim_max) return;
  r.rlim_cur = r.rlim_max;
  (void)setrlimit(RLIMIT_NOFILE, &r);
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

void Carry(Hub& hub, const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader) {
  HubRequest r;
  r.method = req.method;
  r.path = req.path;
  for (const auto& [name, value] : req.headers) r.headers.emplace(Lower(name), value);
  const std::size_t limit = hub.settings().bodyLimit;
  if (reader != nullptr)
    r.bodyTooLarge = !(*reader)([&](const char* data, size_t n) {
      if (r.body.size() + n > limit) return false;
      r.body.append(data, n);
      return true;
    });
  const HubResponse a = Answer(hub, r);
  res.status = a.status;
  for (const auto& [name, value] : a.headers) res.set_header(name, value);
  res.set_content(a.body, a.contentType);
}

}  // namespace

int ServeHttp(Hub& hub, HubSettings settings) {
  std::unique_ptr<httplib::Server> server = MakeServer(settings);
  if (!server) {
    std::fprintf(stderr, "tavsat-hub: the certificate or its private key cannot be used\n");
    return 1;
  }
  RaiseOpenFileLimit();
  FitConnectionStacks();
  server->new_task_queue = [] { return new ConnectionThreads(4096); };
  // The listening socket, to give it a longer queue than the library's five.
  int listening = -1;
  server->set_socket_options([&listening](socket_t sock) {
    httplib::default_socket_options(sock);
    // A reply goes out at once, not held back for the client's next ACK.
    const int on = 1;
    (void)setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (listening < 0) listening = sock;
  });
  server->set_payload_max_length(settings.bodyLimit);
  server->set_read_timeout(5);
  server->set_keep_alive_timeout(2);
  // Every page's path is short; a longer one is answered through the error
  // handler. The pattern is bounded because the regex matcher recurses once
  // per character, and an 8 KiB path then needs megabytes of a thread's stack.
  constexpr const char* kAnyPage = "/[!-~]{0,255}";
  server->Post(kAnyPage, [&hub](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
    Carry(hub, req, res, &reader);
  });
  server->Get(kAnyPage, [&hub](const httplib::Request& req, httplib::Response& res) { Carry(hub, req, res, nullptr); });
  server->set_error_handler([&hub](const httplib::Request& req, httplib::Response& res) {
    if (!res.body.empty()) return;
    const int status = res.status;
    Carry(hub, req, res, nullptr);
    if (status != 404) res.status = status;
  });
  if (settings.port == 0) settings.port = server->bind_to_any_port(settings.listen);
  else if (!server->bind_to_port(settings.listen, settings.port)) settings.port = -1;
  // A burst of connections (a thousand tills' sockets) waits in the kernel
  // instead of being dropped and retried a second later.
  if (listening >= 0) (void)::listen(listening, 1024);
  if (settings.port <= 0) {
    std::fprintf(stderr, "tavsat-hub: cannot listen on %s\n", settings.listen.c_str());
    return 1;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::thread watcher([&] {
    while (!g_stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server->stop();
  });
  std::printf("tavsat-hub %s listening on %s://%s:%d\n", TAVSAT_VERSION_TEXT, settings.certificate.empty() ? "http" : "https",
              settings.listen.c_str(), settings.port);
  std::fflush(stdout);
  server->listen_after_bind();
  g_stop.store(true);
  watcher.join();
  return 0;
}
