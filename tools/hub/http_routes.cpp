#include "hub/hub_http.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <nlohmann/json.hpp>

#include "hub/reply_json.h"

namespace {

using Fields = TillValues;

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

// Deeper than this, a till's field is no text or number: refused before the
// parser builds it, since a value's destruction and its dump recurse.
constexpr int kJsonDepth = 32;

struct TooDeep {
  std::string field;
};

// A JSON object's members as texts; false with the reason (and the member
// that holds it, if any) when the body is no JSON object a till sends.
bool JsonFields(const std::string& body, Fields* out, std::string* why, std::string* field) {
  std::string member;
  const nlohmann::json::parser_callback_t bounded = [&member](int depth, nlohmann::json::parse_event_t event,
                                                               nlohmann::json& parsed) {
    using Event = nlohmann::json::parse_event_t;
    if (event == Event::key && depth == 1) member = parsed.get<std::string>();
    if ((event == Event::object_start || event == Event::array_start) && depth > kJsonDepth) throw TooDeep{member};
    return true;
  };
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(body, bounded, false);
  } catch (const TooDeep& deep) {
    *why = "the JSON is nested deeper than " + std::to_string(kJsonDepth) + " levels";
    *field = deep.field;
    return false;
  }
  if (!j.is_object()) {
    *why = "the body is not a JSON object";
    return false;
  }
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

// A field the function reads: its own params and the till's number.
bool Wanted(const SatFunction& f, const std::string& name) {
  if (name == "numero_caixa") return true;
  for (const SatParam* p : TillFields(f))
    if (name == p->field) return true;
  return false;
}

// With tokens, a till asks only for its own sessions: another till's would
// give it that till's coupon, the buyer's CPF included.
bool OwnSession(const SatFunction& f, int till, const Fields& fields, std::string* why) {
  if (std::string(f.name) != "ConsultarNumeroSessao") return true;
  const auto it = fields.find("numero_sessao");
  long session = 0;
  if (it == fields.end() || !Integer(it->second, 1, 999999, &session)) return true;  // refused below, naming the field
  if (session >= SessionNumbers::First(till) && session <= SessionNumbers::Last(till)) return true;
  *why = "session " + it->second + " is not this till's: till " + std::to_string(till) + " asks for " +
         std::to_string(SessionNumbers::First(till)) + " to " + std::to_string(SessionNumbers::Last(till));
  return false;
}

std::string Header(const HubRequest& req, const char* name) {
  const auto it = req.headers.find(name);
  return it == req.headers.end() ? std::string() : it->second;
}

void Serve(Hub& hub, Api api, const std::string& name, const HubRequest& req, HubResponse& res) {
  const SatFunction* f = api == Api::kHub ? ServedByRoute(name) : ServedByName(name);
  if (f == nullptr) return Refuse(res, 404, "no such function: " + name);
  if (req.bodyTooLarge)
    return Refuse(res, 413, "the body is larger than " + std::to_string(hub.settings().bodyLimit) + " bytes, or was cut short");
  const std::string& body = req.body;
  Fields fields;
  if (api == Api::kHub) fields = FormFields(body);
  else if (std::string why, field; !body.empty() && !JsonFields(body, &fields, &why, &field))
    return Refuse(res, 400, why, field);
  if (!fields.count("numero_caixa") && req.headers.count("numero_caixa")) fields["numero_caixa"] = Header(req, "numero_caixa");
  // The library takes texts up to their first NUL: the device would get less than was sent.
  for (const auto& [name, value] : fields)
    if (value.find('\0') != std::string::npos && Wanted(*f, name))
      return Refuse(res, 400, name + " holds a NUL character, which cannot be passed on whole", name);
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
    if (std::string why; !OwnSession(*f, static_cast<int>(till), fields, &why)) return Refuse(res, 403, why, "numero_sessao");
  }
  if (f->admin && !hub.settings().allowAdmin)
    return Refuse(res, 403, std::string(f->name) + " changes the device: the hub serves it only with --allow-admin");
  TillValues values;
  for (const SatParam* p : TillFields(*f)) {
    const auto it = fields.find(p->field);
    if (it == fields.end() && !p->optional) return Refuse(res, 400, std::string("missing field ") + p->field, p->field);
    const std::string v = it == fields.end() ? "" : it->second;
    long ignored = 0;
    if (p->kind == SatParamKind::kInteger && !Integer(v, p->min, p->max, &ignored))
      return Refuse(res, 400, std::string(p->field) + " must be an integer from " + std::to_string(p->min) + " to " +
                                  std::to_string(p->max), p->field);
    values[p->field] = v;
  }
  const CallAnswer a = hub.Call(*f, static_cast<int>(till), values);
  if (a.status != 200) {
    if (a.retryAfter > 0) res.headers.emplace_back("Retry-After", std::to_string(a.retryAfter));
    return Refuse(res, a.status, a.error);
  }
  if (api == Api::kHub) return Json(res, 200, {{"funcao", f->name}, {"retorno", a.reply.text}});
  // The library's own failure: the device was not reached.
  Json(res, a.reply.libraryFailure ? 502 : 200, ReplyJson(*f, a.reply));
}

// The function's name after a route's prefix: letters only, else none.
bool NameAfter(const std::string& path, const std::string& prefix, std::string* name) {
  if (path.compare(0, prefix.size(), prefix) != 0 || path.size() == prefix.size()) return false;
  *name = path.substr(prefix.size());
  return std::all_of(name->begin(), name->end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; });
}

// The Host must name this machine, and a web page's request must come from a
// page the shop allowed; the refusal comes before anything else is read.
bool Admitted(const RequestGate& gate, const HubRequest& req, HubResponse& res) {
  if (const auto host = req.headers.find("host"); host != req.headers.end() && !HostServed(gate, host->second)) {
    Refuse(res, 421, "this hub does not serve the host name " + host->second + " (--allow-host adds one)");
    return false;
  }
  const auto origin = req.headers.find("origin");
  if (origin == req.headers.end()) return true;
  if (!OriginAllowed(gate, origin->second)) {
    Refuse(res, 403, "web pages of " + origin->second + " may not call the hub (--allow-origin allows a till's page)");
    return false;
  }
  res.headers.emplace_back("Access-Control-Allow-Origin", origin->second);
  res.headers.emplace_back("Access-Control-Expose-Headers", "Retry-After, WWW-Authenticate");
  res.headers.emplace_back("Vary", "Origin");
  return true;
}

// The browser's question before a till's page calls (CORS, and the private
// network's own question of a page that is not on this machine).
void Preflight(HubResponse& res) {
  res.status = 204;
  res.contentType.clear();
  res.headers.emplace_back("Access-Control-Allow-Methods", "POST, GET");
  res.headers.emplace_back("Access-Control-Allow-Headers", "Authorization, Content-Type, numero_caixa");
  res.headers.emplace_back("Access-Control-Max-Age", "600");
  res.headers.emplace_back("Access-Control-Allow-Private-Network", "true");
}

}  // namespace

HubResponse Refusal(int status, const std::string& why) {
  HubResponse res;
  Refuse(res, status, why);
  return res;
}

HubResponse Answer(Hub& hub, const HubRequest& req) {
  HubResponse res;
  if (!Admitted(hub.gate(), req, res)) return res;
  std::string name;
  if (req.method == "OPTIONS" && req.headers.count("origin")) {
    Preflight(res);
  } else if (req.method == "GET" && req.path == "/") {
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
