#include "hub/reply_json.h"

#include "lib/core/base64.h"
#include "lib/core/operational_status.h"

namespace {

// A Base64 field decoded into j[name]; left out when it is none. A sale's
// CF-e was decoded once, when the reply was read.
void Decoded(nlohmann::json& j, const SatReply& reply, const SatReplyField& field, std::string_view base64) {
  if (reply.document && std::string_view(field.name) == "arquivoCFeSAT") {
    j[field.decoded] = reply.document->xml;
    return;
  }
  std::string text;
  if (!base64.empty() && DecodeDeviceBase64(base64, &text)) j[field.decoded] = text;
}

}  // namespace

nlohmann::json ReplyJson(const SatFunction& fn, const SatReply& reply) {
  nlohmann::json j = {{"funcao", fn.name}, {"retorno", reply.text}};
  if (!reply.device) return j;
  j["sessao"] = reply.session;
  j["codigo"] = reply.code;
  if (!reply.detail.empty()) j["codigo_detalhe"] = reply.detail;
  for (const auto& [field, value] : reply.fields) {
    if (field->json != nullptr) j[field->json] = value;
    if (field->decoded != nullptr) Decoded(j, reply, *field, value);
  }
  OperationalStatus st;
  std::string why;
  if (reply.code == "10000" && ReadOperationalStatus(reply, &st, &why)) j["status"] = st.fields;
  return j;
}
