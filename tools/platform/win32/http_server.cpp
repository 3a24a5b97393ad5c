// HTTP on Windows: the system's HTTP Server API (http.sys). One
// thread takes the requests; each is answered on a thread of its own, so a
// slow body holds only itself. HTTPS is bound to a port by the system
// (netsh http add sslcert), not by the program.
#include <winsock2.h>
#include <windows.h>
#include <http.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "tools/platform/ascii_lower.h"
#include "tools/platform/http_server.h"
#include "tools/platform/platform_tools.h"
#include "tools/platform/win32/utf16_text.h"

namespace tplat {

namespace {

std::atomic<bool> g_stop{false};
static_assert(std::atomic<bool>::is_always_lock_free);
extern "C" void OnSignal(int) { g_stop.store(true); }
std::atomic<HANDLE> g_wake{nullptr};  // set while ServeHttp runs

const char* kVerbs[] = {"", "", "", "OPTIONS", "GET", "HEAD", "POST", "PUT", "DELETE"};


// A port that no program holds now, as the system hands one to a socket
// bound to port 0; 0 when there is none.
int FreePort() {
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return 0;
  int port = 0;
  const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int n = sizeof a;
  if (s != INVALID_SOCKET && bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0)
    port = ntohs(a.sin_port);
  if (s != INVALID_SOCKET) closesocket(s);
  WSACleanup();
  return port;
}

std::string Narrow(const wchar_t* w, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += static_cast<char>(w[i] < 128 ? w[i] : '?');
  return out;
}

// The request's fields and the part of its body that came with them, taken
// out of the receive buffer before the next request reuses it.
HttpRequest Head(const HTTP_REQUEST& req, bool* moreBody) {
  HttpRequest r;
  r.method = req.Verb < sizeof kVerbs / sizeof kVerbs[0] ? kVerbs[req.Verb] : "";
  r.path = Narrow(req.CookedUrl.pAbsPath, req.CookedUrl.AbsPathLength / sizeof(wchar_t));
  if (const size_t q = r.path.find('?'); q != std::string::npos) r.path.resize(q);
  static const std::pair<HTTP_HEADER_ID, const char*> kKnown[] = {
      {HttpHeaderContentType, "content-type"}, {HttpHeaderAuthorization, "authorization"},
      {HttpHeaderContentLength, "content-length"}, {HttpHeaderHost, "host"}};
  for (const auto& [id, name] : kKnown)
    if (req.Headers.KnownHeaders[id].RawValueLength > 0)
      r.headers[name].assign(req.Headers.KnownHeaders[id].pRawValue, req.Headers.KnownHeaders[id].RawValueLength);
  for (USHORT i = 0; i < req.Headers.UnknownHeaderCount; ++i) {
    const HTTP_UNKNOWN_HEADER& h = req.Headers.pUnknownHeaders[i];
    r.headers[AsciiLower(std::string(h.pName, h.NameLength))].assign(h.pRawValue, h.RawValueLength);
  }
  for (USHORT i = 0; i < req.EntityChunkCount; ++i)
    if (req.pEntityChunks[i].DataChunkType == HttpDataChunkFromMemory)
      r.body.append(static_cast<const char*>(req.pEntityChunks[i].FromMemory.pBuffer),
                    req.pEntityChunks[i].FromMemory.BufferLength);
  *moreBody = (req.Flags & HTTP_REQUEST_FLAG_MORE_ENTITY_BODY_EXISTS) != 0;
  return r;
}

// The rest of the body, up to the hub's limit.
void RestOfBody(HANDLE queue, HTTP_REQUEST_ID id, std::size_t limit, HttpRequest* r) {
  std::vector<char> chunk(64 * 1024);
  for (;;) {
    ULONG got = 0;
    const ULONG rc = HttpReceiveRequestEntityBody(queue, id, 0, chunk.data(), static_cast<ULONG>(chunk.size()), &got, nullptr);
    if (rc == ERROR_HANDLE_EOF) return;
    if (rc != NO_ERROR || r->body.size() + got > limit) {
      r->bodyTooLarge = true;
      return;
    }
    r->body.append(chunk.data(), got);
  }
}

// The HTTP service is started by the first server that asks for it; while the
// system is still starting other services (a machine just booted) the
// service database is locked for a moment, and the start is asked again.
ULONG StartHttpService() {
  ULONG rc = NO_ERROR;
  for (int tries = 0; tries < 150; ++tries) {
    rc = HttpInitialize(HTTPAPI_VERSION_1, HTTP_INITIALIZE_SERVER, nullptr);
    if (rc != ERROR_SERVICE_DATABASE_LOCKED) return rc;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return rc;
}

void Reply(HANDLE queue, HTTP_REQUEST_ID id, const HttpResponse& a) {
  HTTP_RESPONSE res{};
  res.StatusCode = static_cast<USHORT>(a.status);
  res.pReason = "";
  res.Headers.KnownHeaders[HttpHeaderContentType].pRawValue = a.contentType.c_str();
  res.Headers.KnownHeaders[HttpHeaderContentType].RawValueLength = static_cast<USHORT>(a.contentType.size());
  std::vector<HTTP_UNKNOWN_HEADER> extra;
  for (const auto& [name, value] : a.headers)
    extra.push_back({static_cast<USHORT>(name.size()), static_cast<USHORT>(value.size()), name.c_str(), value.c_str()});
  res.Headers.UnknownHeaderCount = static_cast<USHORT>(extra.size());
  res.Headers.pUnknownHeaders = extra.data();
  HTTP_DATA_CHUNK body{};
  body.DataChunkType = HttpDataChunkFromMemory;
  body.FromMemory.pBuffer = const_cast<char*>(a.body.data());
  body.FromMemory.BufferLength = static_cast<ULONG>(a.body.size());
  res.EntityChunkCount = a.body.empty() ? 0 : 1;
  res.pEntityChunks = &body;
  ULONG sent = 0;
  (void)HttpSendHttpResponse(queue, id, 0, &res, nullptr, &sent, nullptr, 0, nullptr, nullptr);
}

}  // namespace

// A stop request closes the queue at once: the service manager, and an
// uninstall waiting to remove the program, wait for nothing.
void StopServing() {
  g_stop.store(true);
  if (const HANDLE woken = g_wake.load()) SetEvent(woken);
}

bool ServerTakesCertificates() { return false; }

int ServeHttp(const HttpService& service, std::string* error) {
  if (!service.certificate.empty()) {
    *error = "on Windows HTTPS is bound to the port by the system (netsh http add sslcert), not by --certificate";
    return 64;
  }
  // http.sys takes no port 0: the system is asked for a free one.
  int port = service.port;
  if (port == 0 && (port = FreePort()) == 0) {
    *error = "the system has no free port to give";
    return 1;
  }
  if (const ULONG rc = StartHttpService(); rc != NO_ERROR) {
    *error = "the system's HTTP service did not start (error " + std::to_string(rc) + ")";
    return 1;
  }
  HANDLE queue = nullptr;
  const std::wstring url = L"http://" + WideFromUtf8(service.listen) + L":" + std::to_wstring(port) + L"/";
  ULONG rc = HttpCreateHttpHandle(&queue, 0);
  if (rc == NO_ERROR) rc = HttpAddUrl(queue, url.c_str(), nullptr);
  if (rc != NO_ERROR) {
    // Another program that registered the address first holds it.
    std::string why = ErrorText(static_cast<long>(rc));
    while (!why.empty() && (why.back() == '\n' || why.back() == '\r' || why.back() == ' ')) why.pop_back();
    *error = "cannot listen on " + service.listen + " port " + std::to_string(port) + ": " + why + " (error " +
             std::to_string(rc) + ")";
    return 1;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  // Closing the queue ends the wait for the next request.
  const HANDLE wake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  g_wake.store(wake);
  std::thread watcher([&] {
    // A signal handler only sets the flag: it is looked at every 100 ms.
    while (!g_stop.load()) WaitForSingleObject(wake, 100);
    CloseHandle(queue);
  });
  service.listening("http://" + service.listen + ":" + std::to_string(port));
  std::atomic<int> answering{0};
  std::vector<char> buffer(64 * 1024);
  while (!g_stop.load()) {
    auto* req = reinterpret_cast<HTTP_REQUEST*>(buffer.data());
    ULONG got = 0;
    const ULONG rc = HttpReceiveHttpRequest(queue, HTTP_NULL_ID, 0, req, static_cast<ULONG>(buffer.size()), &got, nullptr);
    if (rc == ERROR_MORE_DATA) {
      // Headers larger than the buffer: refused, as a server refuses them.
      Reply(queue, req->RequestId, service.refusal(431, "the request's head is larger than " + std::to_string(buffer.size()) + " bytes"));
      continue;
    }
    if (rc != NO_ERROR) break;
    bool moreBody = false;
    HttpRequest head = Head(*req, &moreBody);
    ++answering;
    std::thread([&service, &answering, queue, id = req->RequestId, moreBody, limit = service.bodyLimit,
                 r = std::move(head)]() mutable {
      if (moreBody) RestOfBody(queue, id, limit, &r);
      Reply(queue, id, service.answer(r));
      --answering;
    }).detach();
  }
  g_stop.store(true);
  watcher.join();
  g_wake.store(nullptr);
  CloseHandle(wake);
  while (answering.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  HttpTerminate(HTTP_INITIALIZE_SERVER, nullptr);
  return 0;
}

}  // namespace tplat
