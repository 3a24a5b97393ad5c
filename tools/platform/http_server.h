// An HTTP server of the system's kind for a program that answers requests
// (the hub): on Linux its own HTTP/1.1 on epoll, with OpenSSL for HTTPS; on
// Windows the system's HTTP Server API. The program gives the answers and
// its own form of a refusal; the server reads, bounds and sends.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tplat {

struct HttpRequest {
  std::string method;  // "GET", "POST"
  std::string path;    // "/hub/v1/consultarsat"
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  bool bodyTooLarge = false;  // the server stopped reading past the limit, or the body was cut short
};

struct HttpResponse {
  int status = 200;
  std::string contentType = "application/json; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

struct HttpService {
  std::string listen;            // the address: "127.0.0.1", "0.0.0.0"
  int port = 0;                  // 0: one the system gives
  std::size_t bodyLimit = 8u << 20;
  std::string certificate, privateKey;  // HTTPS where the server takes them itself
  // Each request's answer, on a thread of its own: a request may wait minutes.
  std::function<HttpResponse(const HttpRequest&)> answer;
  // The program's form of a refusal that the server makes itself (a head too
  // large, a request that did not arrive in time).
  std::function<HttpResponse(int status, const std::string& why)> refusal;
  // Once it listens, before the first request: its URL ("http://127.0.0.1:8080").
  std::function<void(const std::string& url)> listening;
};

// Whether this system's server reads the certificate and key itself (Linux);
// Windows binds HTTPS to the port (netsh http add sslcert).
bool ServerTakesCertificates();
// Serves until SIGINT or SIGTERM (Ctrl+C), or StopServing; 0, else the exit
// status with the reason in *error where it cannot serve.
int ServeHttp(const HttpService& service, std::string* error);
// Ends ServeHttp as SIGTERM does, from any thread (a service's stop request).
void StopServing();

}  // namespace tplat
