// The hub's life once its settings are read: the SAT library chosen, the
// hub opened, its HTTP served until it is told to stop.
#pragma once

#include "hub/hub_settings.h"

// The exit status: 0 stopped, 1 could not start.
int RunHub(const HubSettings& settings);
