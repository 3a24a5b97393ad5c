/*
 * Splits a reply into its fields and copies them into a JSON object under names chosen by function
 * and return code. The object starts with the function's name and the raw reply, so a reply that
 * cannot be split still comes through. Fiscal replies go through Fiscal, which copes with an
 * optional field; the others share three names from field 2, and some functions add more from
 * field 5.
 */
#include "hub/reply_json.h"

#include <string_view>
#include <vector>

#include "common/base64.h"
#include "common/sat_reply.h"
#include "status/operational_status.h"

namespace {

bool Digits(std::string_view s, size_t n) { return s.size() == n && AllDigits(s); }

// A Base64 field decoded into j[name]; left out when it is none.
void Decoded(nlohmann::json& j, const char* name, std::string_view base64) {
  std::string text;
  if (!base64.empty() && DecodeDeviceBase64(base64, &text)) j[name] = text;
}

// The fields from the message on, named in order.
void Named(nlohmann::json& j, const std::vector<std::string_view>& f, size_t from,
           std::initializer_list<const char*> names) {
  size_t i = from;
  for (const char* name : names) {
    // A short reply leaves the remaining names out of the object.
    if (i >= f.size()) return;
    j[name] = std::string(f[i++]);
  }
}

void Fiscal(nlohmann::json& j, const std::vector<std::string_view>& f) {
  // Sales and cancellations carry a four-digit detail code after the return code.
  const size_t m = f.size() > 2 && Digits(f[2], 4) ? 3 : 2;
  if (m == 3) j["codigo_detalhe"] = std::string(f[2]);
  Named(j, f, m, {"mensagem", "cod", "mensagem_sefaz", "arquivo_cfe", "timestamp", "chave", "total", "cpf_cnpj",
                  "assinatura_qrcode"});
  // The file is the fourth name from m on: field 6 when a four-digit detail code is present (m =
  // 3), field 5 when not (m = 2).
  if (f.size() > m + 3) Decoded(j, "xml", f[m + 3]);
}

}  // namespace

nlohmann::json ReplyJson(const HubFunction& fn, const std::string& reply) {
  nlohmann::json j = {{"funcao", fn.name}, {"retorno", reply}};
  const std::vector<std::string_view> f = ReplyFields(reply);
  // Without a five-digit code in field 1, only funcao and retorno are given.
  if (f.size() < 2 || !Digits(f[1], 5)) return j;
  j["sessao"] = std::string(f[0]);
  j["codigo"] = std::string(f[1]);
  const std::string name = fn.name;
  if (name == "EnviarDadosVenda" || name == "CancelarUltimaVenda" || name == "ConsultarUltimaSessaoFiscal" ||
      name == "ConsultarNumeroSessao") {
    // A code outside 06 and 07 falls through to the three general names below.
    if (f[1].substr(0, 2) == "06" || f[1].substr(0, 2) == "07") {
      Fiscal(j, f);
      return j;
    }
  }
  Named(j, f, 2, {"mensagem", "cod", "mensagem_sefaz"});
  if (name == "TesteFimAFim") {
    Named(j, f, 5, {"arquivo_cfe", "timestamp", "numero_documento", "chave"});
    if (f.size() > 5) Decoded(j, "xml", f[5]);
  } else if (name == "AtivarSAT" && f.size() > 5) {
    j["csr"] = std::string(f[5]);
    Decoded(j, "csr_pem", f[5]);
  } else if (name == "ExtrairLogs" && f.size() > 5) {
    Decoded(j, "log", f[5]);
  } else if (name == "ConsultarStatusOperacional") {
    OperationalStatus st;
    std::string why;
    if (ReadOperationalStatus(reply, &st, &why)) j["status"] = st.fields;
  }
  return j;
}
