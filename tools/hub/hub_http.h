// The hub's HTTP, apart from the server that carries it (tools/platform's,
// of the system's kind): a request as the server read it, the answer the hub
// gives, and the serving.
#pragma once

#include <string>

#include "hub/hub.h"
#include "tools/platform/http_server.h"

using HubRequest = tplat::HttpRequest;
using HubResponse = tplat::HttpResponse;

// The routes: /hub/v1/<function> (form), /v1/<Function> (JSON) and /.
HubResponse Answer(Hub& hub, const HubRequest& request);
// A refusal of the hub's own, as the routes give it: {"erro": why}.
HubResponse Refusal(int status, const std::string& why);

// Serves until SIGINT or SIGTERM (Ctrl+C), or a service's stop request
// (tplat::StopServing), after printing the ready line "tavsat-hub <version>
// listening on <url>"; the exit status.
int ServeHttp(Hub& hub, const HubSettings& settings);
