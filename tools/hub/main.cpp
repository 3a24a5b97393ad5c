// tavsat-hub: serves the SAT device to the shop's tills over HTTP until
// SIGINT or SIGTERM.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <thread>

#include <sys/resource.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "hub/connection_threads.h"
#include "hub/http_routes.h"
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

}  // namespace

int main(int argc, char** argv) {
  HubSettings settings;
  std::string error;
  switch (ReadSettings(argc, argv, &settings, &error)) {
    case SettingsRead::kHelp: HubHelp(stdout); return 0;
    case SettingsRead::kVersion: std::printf("tavsat-hub %s\n", TAVSAT_VERSION_TEXT); return 0;
    case SettingsRead::kUsage:
      std::fprintf(stderr, "tavsat-hub: %s\n", error.c_str());
      HubHelp(stderr);
      return 64;
    case SettingsRead::kRun: break;
  }
  if (!IsLoopback(settings.listen) && settings.tokenFile.empty()) {
    std::fprintf(stderr, "tavsat-hub: listening on %s reaches beyond this machine: give each till a token "
                         "(--token-file), or listen on 127.0.0.1\n", settings.listen.c_str());
    return 64;
  }
  Hub hub(settings);
  if (!hub.Open(&error)) {
    std::fprintf(stderr, "tavsat-hub: %s\n", error.c_str());
    return 1;
  }
  std::unique_ptr<httplib::Server> server = MakeServer(settings);
  if (!server) {
    std::fprintf(stderr, "tavsat-hub: the certificate or its private key cannot be used\n");
    return 1;
  }
  RaiseOpenFileLimit();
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
  AddRoutes(*server, hub);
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
