// The sixteen functions as the hub serves them: the fields a till sends for
// each, on top of the tools' table of the library's functions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/sat_functions.h"

struct HubParam {
  const char* field;    // "dados_venda": a form field, or a JSON member
  bool integer = false;
  bool optional = false;
  long min = 0, max = 0;  // an integer's range
};

struct HubFunction {
  const char* name;             // "EnviarDadosVenda"
  std::string route;            // "enviardadosvenda"
  std::vector<HubParam> params;
  bool admin = false;           // changes what the device is: refused without --allow-admin
  bool takesCode = true;        // ConsultarSAT alone has no activation code
  int defaultTimeoutSeconds;    // SAT.ini's [SAT_TIMEOUT] when it has none
  const SatFunction* sat;
};

const std::vector<HubFunction>& HubFunctions();
const HubFunction* FunctionByRoute(std::string_view route);
const HubFunction* FunctionByName(std::string_view name);

// The library's reply to the function with these values, in the order of
// its params; code is the activation code the hub holds.
std::string CallLibrary(const HubFunction& f, int session, const std::string& code,
                        const std::vector<std::string>& values);
