// A device's reply as the hub's own JSON interface gives it: the reply text
// and its fields by name, with the documents decoded.
#pragma once

#include <nlohmann/json.hpp>

#include "lib/core/sat_reply.h"

// {"funcao", "retorno", "sessao", "codigo", "mensagem", ...}: f is the function called.
nlohmann::json ReplyJson(const SatFunction& f, const SatReply& reply);
