// The hub's HTTP, apart from the server that carries it: a request as the
// server read it, the answer the hub gives, and the server of the platform
// (its own HTTP/1.1 on Linux, the HTTP Server API on Windows).
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "hub/hub.h"

struct HubRequest {
  std::string method;  // "GET", "POST"
  std::string path;    // "/hub/v1/consultarsat"
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  bool bodyTooLarge = false;  // the server stopped reading past the hub's limit, or the body was cut short
};

struct HubResponse {
  int status = 200;
  std::string contentType = "application/json; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// The routes: /hub/v1/<function> (form), /v1/<Function> (JSON) and /.
HubResponse Answer(Hub& hub, const HubRequest& request);
// A refusal of the hub's own, as the routes give it: {"erro": why}.
HubResponse Refusal(int status, const std::string& why);

// Serves until SIGINT or SIGTERM (Ctrl+C), after printing the ready line
// "tavsat-hub <version> listening on <url>"; the exit status.
int ServeHttp(Hub& hub, HubSettings settings);
// Ends ServeHttp as SIGTERM does, from any thread: the Windows server's, for
// a service's stop request.
void StopServing();
