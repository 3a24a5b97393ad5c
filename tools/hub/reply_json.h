// A device's reply as the hub's own JSON interface gives it: the reply text
// and its fields by name, with the documents decoded.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "hub/hub_functions.h"

// {"funcao", "retorno", "sessao", "codigo", "mensagem", ...}.
nlohmann::json ReplyJson(const HubFunction& f, const std::string& reply);
