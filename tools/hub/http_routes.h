// The hub over HTTP: the existing hub's form interface under /hub/v1/, the
// JSON interface under /v1/, and the status page at /.
#pragma once

#include <httplib.h>

#include "hub/hub.h"

void AddRoutes(httplib::Server& server, Hub& hub);
