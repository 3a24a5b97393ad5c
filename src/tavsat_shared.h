// What the tools beside the library share with it, and nothing else of its
// insides: the table of its functions, the frame of the wire, SAT.ini (its
// name, its template, how a value is found in it), how the device's port is
// found, where the archive lies by default, Base64 and the CNPJ/CPF checks.
#pragma once

#include "api/till_settings.h"
#include "platform_paths.h"
#include "zyt_sat_utils/sat_frame.h"
#include "zyt_sat_utils/sat_functions.h"
#include "zyt_utils/base64.h"
#include "zyt_utils/ini_lookup.h"
#include "zyt_utils/tax_ids.h"
