// The functions as the hub serves them, from the tools' one table: the
// fields a till sends for each, and the call into the library with them.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "lib/core/sat_functions.h"

// A till's fields by name: form fields or JSON members.
using TillValues = std::map<std::string, std::string>;

// The function a route (/hub/v1/enviardadosvenda) or a name (/v1/EnviarDadosVenda)
// stands for; null for none the hub serves.
const SatFunction* ServedByRoute(std::string_view route);
const SatFunction* ServedByName(std::string_view name);

// The parameters whose fields a till sends, each field once, in order.
std::vector<const SatParam*> TillFields(const SatFunction& f);

// The library's reply to f with the till's values; code is the activation
// code the hub holds.
std::string CallLibrary(const SatFunction& f, int session, const std::string& code, const TillValues& values);
