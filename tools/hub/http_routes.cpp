#include "hub/hub_http.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <nlohmann/json.hpp>

#include "hub/reply_json.h"

namespace {

using Fields = std::map<std::string, std::string>;

std::string Dump(const nlohmann::json& j) { return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

void Json(HubResponse& res, int status, const nlohmann::json& j) {
  res.status = status;
  res.body = Dump(j);
}

// A refusal of the hub's own: {"erro": ..., "campo": ...}.
void Refuse(HubResponse& res, int status, const std::string& why, const std::string& field = {}) {
  nlohmann::json j = {{"erro", why}};
  if (!field.empty()) j["campo"] = field;
  Json(res, status, j);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Unescaped(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') out += ' ';
    else if (s[i] == '%' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2]));
      i += 2;
    } else out += s[i];
  }
  return out;
}

// application/x-www-form-urlencoded, as the existing hub's clients send it.
Fields FormFields(std::string_view body) {
  Fields out;
  while (!body.empty()) {
    const size_t amp = body.find('&');
    const std::string_view pair = body.substr(0, amp);
    const size_t eq = pair.find('=');
    if (!pair.empty()) out[Unescaped(pair.substr(0, eq))] = eq == std::string_view::npos ? "" : Unescaped(pair.substr(eq + 1));
    body = amp == std::string_view::npos ? std::string_view{} : body.substr(amp + 1);
  }
  return out;
}

// A JSON object's members as texts; false when the body is no JSON object.
bool JsonFields(const std::string& body, Fields* out) {
  const nlohmann::json j = nlohmann::json::parse(body, nullptr, false);
  if (!j.is_object()) return false;
  for (const auto& [k, v] : j.items()) (*out)[k] = v.is_string() ? v.get<std::string>() : v.dump();
  return true;
}

bool Integer(const std::string& s, long lo, long hi, long* v) {
  if (s.empty() || s.size() > 9) return false;
  for (size_t i = 0; i < s.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(s[i])) && !(i == 0 && s[i] == '-' && s.size() > 1)) return false;
  *v = std::stol(s);
  return *v >= lo && *v <= hi;
}

enum class Api { kHub, kJson };

std::string Header(const HubRequest& req, const char* name) {
  const auto it = req.headers.find(name);
  return it == req.headers.end() ? std::string() : it->second;
}

void Serve(Hub& hub, Api api, const std::string& name, const HubRequest& req, HubResponse& res) {
  const HubFunction* f = api == Api::kHub ? FunctionByRoute(name) : FunctionByName(name);
  if (f == nullptr) return Refuse(res, 404, "no such function: " + name);
  if (req.bodyTooLarge)
    return Refuse(res, 413, "the body is larger than " + std::to_string(hub.settings().bodyLimit) + " bytes, or was cut short");
  const std::string& body = req.body;
  Fields fields;
  if (api == Api::kHub) fields = FormFields(body);
  else if (!body.empty() && !JsonFields(body, &fields)) return Refuse(res, 400, "the body is not a JSON object");
  if (!fields.count("numero_caixa") && req.headers.count("numero_caixa")) fields["numero_caixa"] = Header(req, "numero_caixa");
  long till = 0;
  if (!Integer(fields["numero_caixa"], 0, 999, &till))
    return Refuse(res, 400, "numero_caixa must be a till number from 0 to 999", "numero_caixa");
  if (hub.tokens().enabled()) {
    const TillTokens::Verdict v = hub.tokens().Check(Header(req, "authorization"), static_cast<int>(till));
    if (v == TillTokens::Verdict::kUnknown) {
      res.headers.emplace_back("WWW-Authenticate", "Bearer");
      return Refuse(res, 401, "no valid token: send Authorization: Bearer <the till's token>");
    }
    if (v == TillTokens::Verdict::kOtherTill) return Refuse(res, 403, "this token belongs to another till");
  }
  if (f->admin && !hub.settings().allowAdmin)
    return Refuse(res, 403, std::string(f->name) + " changes the device: the hub serves it only with --allow-admin");
  std::vector<std::string> values;
  for (const HubParam& p : f->params) {
    const auto it = fields.find(p.field);
    if (it == fields.end() && !p.optional) return Refuse(res, 400, std::string("missing field ") + p.field, p.field);
    const std::string v = it == fields.end() ? "" : it->second;
    long ignored = 0;
    if (p.integer && !Integer(v, p.min, p.max, &ignored))
      return Refuse(res, 400, std::string(p.field) + " must be an integer from " + std::to_string(p.min) + " to " +
                                  std::to_string(p.max), p.field);
    values.push_back(v);
  }
  const CallAnswer a = hub.Call(*f, static_cast<int>(till), values);
  if (a.status != 200) {
    if (a.retryAfter > 0) res.headers.emplace_back("Retry-After", std::to_string(a.retryAfter));
    return Refuse(res, a.status, a.error);
  }
  if (api == Api::kHub) return Json(res, 200, {{"funcao", f->name}, {"retorno", a.reply}});
  // The library's own failure: the device was not reached.
  Json(res, a.reply.rfind("SAT Erro[", 0) == 0 ? 502 : 200, ReplyJson(*f, a.reply));
}

// The function's name after a route's prefix: letters only, else none.
bool NameAfter(const std::string& path, const std::string& prefix, std::string* name) {
  if (path.compare(0, prefix.size(), prefix) != 0 || path.size() == prefix.size()) return false;
  *name = path.substr(prefix.size());
  return std::all_of(name->begin(), name->end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace

HubResponse Answer(Hub& hub, const HubRequest& req) {
  HubResponse res;
  std::string name;
  if (req.method == "GET" && req.path == "/") {
    res.contentType = "text/html; charset=utf-8";
    res.body = hub.StatusPage();
  } else if (req.method == "POST" && NameAfter(req.path, "/hub/v1/", &name)) {
    Serve(hub, Api::kHub, name, req, res);
  } else if (req.method == "POST" && NameAfter(req.path, "/v1/", &name)) {
    Serve(hub, Api::kJson, name, req, res);
  } else {
    Refuse(res, 404, "no such page: " + req.method + " " + req.path);
  }
  return res;
}
