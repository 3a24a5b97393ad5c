// The device's answers to the sixteen functions, with the state they read
// and change: activation, association, blocking, sales and the device log.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "lib/core/utc_calendar.h"
#include "emulator/device_certificate.h"
#include "emulator/emulator.h"
#include "tavsat_shared.h"
#include "emulator/sale.h"
#include "emulator/xml_tree.h"

namespace {

// Limits the list that serves both to refuse repeated session numbers and to answer
// ConsultarNumeroSessao.
constexpr size_t kKeptSessions = 100;

// There is no escape for the bar: one inside an argument starts a new field and shifts those after
// it. The result has at least one field, so the function name can be read without a size test.
std::vector<std::string> Split(const std::string& s) {
  std::vector<std::string> out(1);
  for (char c : s) {
    if (c == '|') out.emplace_back(); else out.back() += c;
  }
  return out;
}

// The two closing bars leave the fourth and fifth fields empty. Callers that add data begin with
// another bar, which makes it the sixth field.
std::string Standard(const std::string& session, const std::string& code, const std::string& message) {
  return session + "|" + code + "|" + message + "||";
}

// The largest sale document a device takes: 1500 KB.
constexpr std::size_t kMaxSaleBytes = 1500 * 1024;

// One command while it is being executed. It refers to the device and its state instead of copying
// them, so changes made through it last, and it must not outlive the device.
struct Call {
  Device& d;
  DeviceState& s;
  std::vector<std::string> f;  // the command's fields, the name first
  std::string session;
  std::string prefix;          // "060" ...

  // A missing argument reads as empty, so handlers need no count of the fields. The static string
  // gives the returned reference something lasting to point to.
  const std::string& arg(size_t i) const {
    static const std::string kEmpty;
    return i < f.size() ? f[i] : kEmpty;
  }
  const Quirks& quirks() const { return d.habits.quirks; }
  // Joins the function's prefix to a two-digit result: "060" and "00" make "06000".
  std::string code(const char* last) const { return prefix + last; }
  std::string reply(const char* last, const std::string& message) const { return Standard(session, code(last), message); }
  // The activation code of the command is the device's.
  bool Authorised() const { return s.activated && arg(2) == s.activationCode; }
  std::string WrongCode() const { return reply("01", "Código de ativação inválido."); }
  // Sales and cancellations carry the CCCC field (a cancellation not, on
  // devices with that quirk).
  bool Detailed() const { return prefix == "060" || (prefix == "070" && !quirks().noCancelDetail); }
  std::string DocumentBase64(const std::string& text) const {
    return d.habits.crlfBase64 ? Base64Lines(text) : Base64(text);
  }
  // The quirk changes the key in replies; the Id inside the signed XML keeps "CFe".
  std::string Key(const std::string& digits) const { return (quirks().cfePrefix ? "Cfe" : "CFe") + digits; }
  // Const although it appends to the log: the state is held by reference, and a const method may
  // still change what a reference points to.
  void Log(const std::string& level, const std::string& text) const {
    s.log += Now("%Y%m%d%H%M%S") + "|SAT|" + level + "|" + f[0] + " sessao " + session + " " + text + "\n";
  }
};

// A refusal in the function's layout: with the CCCC field where it has one.
std::string Refusal(const Call& c, const char* last, const std::string& detail, const std::string& message,
                    bool detailed) {
  // In the layout without the CCCC field, detail is dropped. With it, a sale refused for its code
  // reads "000123|06001|0000|...||".
  return detailed ? c.session + "|" + c.code(last) + "|" + detail + "|" + message + "||"
                  : c.reply(last, message);
}
std::string Refusal(const Call& c, const char* last, const std::string& message) {
  return Refusal(c, last, "0000", message, c.Detailed());
}

// Sets the fields without checking them; callers must have validated the values. An existing
// association is left as it is.
void Activated(const std::string& cnpj, const std::string& code, int uf, DeviceState* s) {
  s->activated = true;
  s->activationCode = code;
  s->taxpayerCnpj = cnpj;
  s->uf = uf;
}

void Associated(const std::string& cnpjs, const std::string& signature, DeviceState* s) {
  s->signatureCnpjs = cnpjs;
  s->signature = signature;
}

// The shop and device as the device's certificate names them.
DeviceIdentity IdentityOf(const Device& d) { return {d.state.taxpayerCnpj, d.habits.shop.xNome, kDeviceSerial}; }

// The validity of a certificate the device is issued: from a day before its
// clock's now, to the expiry its habits give, or five years on.
void Validity(const Habits& h, std::int64_t* from, std::int64_t* to) {
  constexpr std::int64_t kDay = 86400;
  const std::int64_t now = DeviceSeconds();
  *to = now + 5 * 365 * kDay;
  if (h.certExpiry.size() == 8)
    *to = UtcSeconds(std::atoi(h.certExpiry.substr(0, 4).c_str()), std::atoi(h.certExpiry.substr(4, 2).c_str()),
                     std::atoi(h.certExpiry.substr(6, 2).c_str()), 23, 59, 59);
  *from = std::min(now - kDay, *to - 365 * kDay);
}

// A key of its own, certified by the emulator's authority as the tax
// office's authority certifies a SAT device.
bool Certify(Device* d) {
  const RsaKey key = DrawDeviceKey();
  std::int64_t from = 0, to = 0;
  Validity(d->habits, &from, &to);
  const std::string certificate = IssueDeviceCertificate(key, IdentityOf(*d), from, to);
  if (certificate.empty()) return false;
  d->state.deviceKey = KeyText(key);
  d->state.certificate = Base64(certificate);
  return true;
}

// The device's request for a certificate of its key, Base64 of its PEM.
std::string RequestOf(const Device& d) {
  RsaKey key;
  return ReadKeyText(d.state.deviceKey, &key) ? Base64(CertificateRequestPem(key, IdentityOf(d))) : "";
}

std::string Activate(Call& c) {
  if (c.s.activated) return c.reply("03", "SAT já ativado.");
  const std::string& cnpj = c.arg(4);
  bool digits = cnpj.size() == 14;
  for (char ch : cnpj) digits = digits && std::isdigit(static_cast<unsigned char>(ch));
  if (!digits) return c.reply("02", "SEFAZ não reconhece este SAT (CNPJ inválido).");
  if (c.arg(3).size() < 8 || c.arg(3).size() > 32) return c.reply("01", "Erro na criação do certificado: código de ativação deve ter de 8 a 32 caracteres.");
  const int uf = std::atoi(c.arg(5).c_str()) > 0 ? std::atoi(c.arg(5).c_str()) : 35;
  if (c.arg(2) == "2") {
    // An ICP-Brasil certificate: the device takes its key and asks for one;
    // it is activated once ComunicarCertificadoICPBRASIL brings it.
    const RsaKey key = DrawDeviceKey();
    c.s.activationCode = c.arg(3);
    c.s.taxpayerCnpj = cnpj;
    c.s.uf = uf;
    c.s.deviceKey = KeyText(key);
    c.s.certificate.clear();
    return c.reply("06", "CSR ICP-BRASIL criado com sucesso.") + "|" + RequestOf(c.d);
  }
  Activated(cnpj, c.arg(3), uf, &c.s);
  if (!Certify(&c.d)) {
    c.s.activated = false;
    return c.reply("01", "Erro na criação do certificado.");
  }
  return c.reply("00", "Ativado corretamente.") + "|" + RequestOf(c.d);
}

// The ICP-Brasil certificate of the device's key, installed; the device
// waiting for it is activated.
std::string InstallCertificate(Call& c) {
  RsaKey key;
  if (c.s.deviceKey.empty() || c.arg(2) != c.s.activationCode || !ReadKeyText(c.s.deviceKey, &key)) return c.WrongCode();
  std::string certificate;
  if (!ReadSentCertificate(c.arg(3), &certificate) || !CertifiesKey(certificate, key))
    return c.reply("02", "Certificado inválido.");
  c.s.certificate = Base64(certificate);
  c.s.activated = true;
  return c.reply("00", "Certificado transmitido com sucesso.");
}

// CERT_EMISSAO and CERT_VENCIMENTO: the dates of the device's certificate.
std::pair<std::string, std::string> CertificateDays(const DeviceState& s) {
  std::string certificate;
  std::int64_t from = 0, to = 0;
  if (!DecodeDeviceBase64(s.certificate, &certificate) || !ReadCertificate(certificate, &from, &to)) return {};
  return {UtcStamp(from).substr(0, 8), UtcStamp(to).substr(0, 8)};
}

// Every coupon goes to the tax office; while the link lags, the last ones
// wait in the device, oldest first.
void Queue(Call& c, const std::string& key) {
  c.s.issuedKeys.push_back(key);
  if (c.s.issuedKeys.size() > kIssuedKept) c.s.issuedKeys.pop_front();
  std::deque<std::string>& pending = c.s.pendingKeys;
  // The new key goes in before the trimming, so a limit of 0 empties the queue again at once. With
  // a limit of 2, keys A, B and C leave B and C waiting.
  pending.push_back(key);
  while (pending.size() > static_cast<size_t>(c.d.habits.pendingCoupons)) pending.pop_front();
  // With nothing waiting, an empty contact time makes Status report the current time.
  if (pending.empty()) c.s.lastContact.clear();
}

// The twelve fields of an issued sale or cancellation; the device counts it.
std::string FiscalReply(Call& c, const std::string& message, const Document& d) {
  // The counter advances here and not when the document is built, so a refused document uses up no
  // number.
  c.s.couponCounter += 1;
  // Without the CCCC field the reply has eleven fields, and everything after the code moves up by
  // one.
  const std::string reply = c.session + "|" + c.code("00") + (c.Detailed() ? "|0000|" : "|") + message + "|||" +
                            c.DocumentBase64(d.xml) + "|" + d.timestamp + "|" + c.Key(d.key) + "|" + d.total + "|" +
                            d.buyer + "|" + d.qrSignature;
  // Kept whole for ConsultarUltimaSessaoFiscal, which returns it unchanged with the session number
  // of this command.
  c.s.lastFiscalReply = reply;
  c.s.lastFiscalTime = d.timestamp;
  Queue(c, d.key);
  return reply;
}

// The device log has a line for every rule a document broke, with the
// element at fault; the reply names the first.
void LogFailures(const Call& c, const std::vector<Failure>& failures) {
  for (const Failure& f : failures) c.Log("erro", "rejeicao " + f.code + " em " + f.element + ": " + f.text);
}

// Needs at least one failure, because front() on an empty vector is undefined. Callers come here
// after accepted() returned false, which guarantees it.
std::string Rejected(const Call& c, const char* last, const std::vector<Failure>& failures) {
  LogFailures(c, failures);
  const Failure& first = failures.front();
  return Refusal(c, last, first.code, "Rejeição: " + first.text, c.Detailed());
}

// Call it just for a blocked device: state 0 would get the code for the other blocks. For a sale
// the shop's own block gives 06 and others 07; for a cancellation they are 03 and 04.
const char* BlockedCode(const Call& c) {
  const bool byShop = c.s.operationState == kBlockedByShop;
  if (c.prefix == "060") return byShop ? "06" : "07";
  return byShop ? "03" : "04";
}

std::string Sell(Call& c) {
  if (!c.s.activated) return Refusal(c, "02", "SAT ainda não ativado.");
  if (!c.Authorised()) return Refusal(c, "01", "Código de ativação inválido.");
  if (c.s.operationState != 0) return Refusal(c, BlockedCode(c), "SAT bloqueado.");
  if (c.s.signature.empty()) return Refusal(c, "03", "SAT não vinculado ao AC.");
  if (c.arg(3).size() > kMaxSaleBytes) return Refusal(c, "05", "Tamanho do CF-e-SAT superior a 1.500KB");
  const Document d = MakeSale(c.d, c.arg(3), c.s.couponCounter + 1);
  if (!d.accepted()) return Rejected(c, "10", d.failures);
  c.s.lastSaleKey = d.key;
  c.s.lastSaleTotal = d.total;
  c.s.lastSaleBuyer = d.buyer;
  c.s.lastSaleTime = d.timestamp;
  c.s.lastSaleCancelled = false;
  c.d.busyUntilMicros = tplat::MonotonicMicros() + std::int64_t{c.d.habits.busyAfterSaleMs} * 1000;
  return c.s.lastSaleReply = FiscalReply(c, "Emitido com sucesso + conteúdo notas.", d);
}

// There is no separate test for activation: an inactive device fails Authorised and answers with
// the wrong-code reply.
std::string Cancel(Call& c) {
  if (!c.Authorised()) return Refusal(c, "01", "Código de ativação inválido.");
  if (c.s.operationState != 0) return Refusal(c, BlockedCode(c), "SAT bloqueado.");
  // A cancellation takes its number from the same counter as sales, so the two share one sequence.
  const Document d = MakeCancellation(c.d, c.arg(3), c.arg(4), c.s.couponCounter + 1);
  if (!d.accepted()) return Rejected(c, "07", d.failures);
  // The key, total and buyer of the sale stay stored; just the flag changes.
  c.s.lastSaleCancelled = true;
  return FiscalReply(c, "Cupom cancelado com sucesso + conteúdo CF-eSAT cancelado.", d);
}

// The end-to-end test has no CCCC field: a rejection comes back as the
// notice code and text of its last two fields.
std::string EndToEnd(Call& c) {
  if (!c.s.activated) return c.reply("02", "SAT ainda não ativado.");
  if (!c.Authorised()) return c.WrongCode();
  // Builds a full document with the next coupon number but does not count or remember it, so the
  // next sale gets the same number.
  const Document d = MakeSale(c.d, c.arg(3), c.s.couponCounter + 1);
  if (!d.accepted()) {
    LogFailures(c, d.failures);
    return c.session + "|" + c.code("99") + "|Erro de validação do conteúdo.|" + d.failures.front().code + "|" +
           d.failures.front().text;
  }
  // The test reaches the tax office: what waited is sent, and the link works from now on.
  c.s.pendingKeys.clear();
  c.s.lastContact.clear();
  // From here on Queue drops each new key at once, because the limit is 0.
  c.d.habits.pendingCoupons = 0;
  // Position 31 follows state, date, issuer, model and serial (2 + 4 + 14 + 2 + 9), so these six
  // digits are the coupon number.
  return c.reply("00", "Emitido com sucesso") + "|" + c.DocumentBase64(d.xml) + "|" + d.timestamp + "|" +
         d.key.substr(31, 6) + "|" + c.Key(d.key);
}

std::string Status(Call& c) {
  const DeviceState& s = c.s;
  const std::string now = Now("%Y%m%d%H%M%S");
  const std::string first = s.pendingKeys.empty() ? "" : s.pendingKeys.front();
  const std::string last = s.pendingKeys.empty() ? "" : s.pendingKeys.back();
  const std::pair<std::string, std::string> days = CertificateDays(s);
  const std::vector<std::string> fields = {
      kDeviceSerial, s.lanType, s.lanIp, "00:1E:0B:5F:3A:01", s.lanMask, s.lanGateway, s.lanDns1, s.lanDns2, "CONECTADO",
      "ALTO", "4 GB", std::to_string(s.log.size() / 1024 + 1) + " KB", now, "01.00.00", "00.08", s.lastSaleKey,
      first, last, c.quirks().emptyDhCfe ? "" : s.lastFiscalTime, s.lastContact.empty() ? now : s.lastContact,
      days.first, days.second, std::to_string(s.operationState)};
  constexpr size_t kListaFinal = 17;
  std::string reply = c.reply("00", "Resposta com Sucesso.");
  for (size_t i = 0; i < fields.size(); ++i)
    if (i != kListaFinal || !c.quirks().noListaFinal) reply += "|" + fields[i];
  return reply;
}

// "10.0.0.108" as 010.000.000.108; empty when it is no IPv4 address.
std::string DottedThreeDigits(const std::string& a) {
  std::vector<std::string> parts(1);
  for (char ch : a) {
    if (ch == '.') parts.emplace_back();
    else if (std::isdigit(static_cast<unsigned char>(ch))) parts.back() += ch;
    else return {};
  }
  if (parts.size() != 4) return {};
  std::string out;
  for (const std::string& p : parts) {
    // The length tests must come before stoi, which throws on an empty string and on a number too
    // large for int. At most three digits reach it, and 256 to 999 are refused by value.
    if (p.empty() || p.size() > 3 || std::stoi(p) > 255) return {};
    char buf[8];
    std::snprintf(buf, sizeof buf, "%s%03d", out.empty() ? "" : ".", std::stoi(p));
    out += buf;
  }
  return out;
}

// The type and the three required addresses are checked before anything is stored, so a refused
// command keeps the old settings.
std::string Network(Call& c) {
  if (!c.Authorised()) return c.WrongCode();
  std::string error;
  const std::unique_ptr<XmlNode> cfg = ParseXml(c.arg(3), &error);
  const std::string type = cfg ? cfg->at("tipoLan") : "";
  if (!cfg || (type != "DHCP" && type != "IPFIX")) return c.reply("02", "Dados de rede inválidos.");
  if (type == "IPFIX") {
    const std::string ip = DottedThreeDigits(cfg->at("lanIP")), mask = DottedThreeDigits(cfg->at("lanMask")),
                      gw = DottedThreeDigits(cfg->at("lanGW"));
    if (ip.empty() || mask.empty() || gw.empty()) return c.reply("02", "Dados de rede inválidos.");
    c.s.lanIp = ip;
    c.s.lanMask = mask;
    c.s.lanGateway = gw;
    const std::string dns1 = DottedThreeDigits(cfg->at("lanDNS1")), dns2 = DottedThreeDigits(cfg->at("lanDNS2"));
    // A missing or malformed DNS address does not refuse the command; the previous one stays.
    if (!dns1.empty()) c.s.lanDns1 = dns1;
    if (!dns2.empty()) c.s.lanDns2 = dns2;
  }
  // Switching to DHCP changes the type alone, so Status goes on reporting the stored addresses.
  c.s.lanType = type;
  return c.reply("00", "Rede Configurada com Sucesso.");
}

std::string Associate(Call& c) {
  if (!c.Authorised()) return c.WrongCode();
  const std::string& cnpjs = c.arg(3);
  bool digits = cnpjs.size() == 28;
  for (char ch : cnpjs) digits = digits && std::isdigit(static_cast<unsigned char>(ch));
  if (!digits) return c.reply("04", "CNPJ da software house + CNPJ do emitente (28 dígitos) inválido.");
  // The second half must be the CNPJ the device was activated with. The length test above has to
  // run first, since substr(14) throws on a shorter string.
  if (cnpjs.substr(14) != c.s.taxpayerCnpj) return c.reply("04", "CNPJ do emitente diferente do CNPJ de ativação.");
  if (c.arg(4).empty()) return c.reply("03", "Assinatura fora do padrão informado.");
  Associated(cnpjs, c.arg(4), &c.s);
  return c.reply("00", "Assinatura do AC Registrada.");
}

// Field 2 must hold the current code, whichever option is chosen: both are checked against the
// same stored code and store the new one in the same way.
std::string ChangeCode(Call& c) {
  if (!c.Authorised()) return c.WrongCode();
  if (c.arg(3) != "1" && c.arg(3) != "2") return c.reply("99", "Opção inválida.");
  if (c.arg(4) != c.arg(5)) return c.reply("03", "Código de ativação novo e confirmação não conferem.");
  if (c.arg(4).size() < 8 || c.arg(4).size() > 32) return c.reply("03", "Código de ativação deve ter de 8 a 32 caracteres.");
  c.s.activationCode = c.arg(4);
  return c.reply("00", "Código de ativação alterado com sucesso.");
}

std::string SessionAsked(Call& c) {
  for (const auto& [session, reply] : c.s.sessions)
    if (session == c.arg(3)) return reply;
  return c.reply("03", "Sessão não existe.");
}

std::string Block(Call& c) {
  if (c.s.operationState != 0) return c.reply("02", "SAT já bloqueado.");
  c.s.operationState = kBlockedByShop;
  return c.reply("00", "Equipamento SAT bloqueado com sucesso.");
}

// The shop lifts only its own block; the others answer what holds the device.
std::string Unblock(Call& c) {
  switch (c.s.operationState) {
    case 0: return c.reply("05", "SAT já desbloqueado.");
    case kBlockedByShop: c.s.operationState = 0; return c.reply("00", "Equipamento SAT desbloqueado com sucesso.");
    case 1: return c.reply("03", "SAT bloqueado pela SEFAZ.");
    case 3: return c.reply("06", "SAT com bloqueio autônomo.");
    default: return c.reply("07", "SAT bloqueado para desativação.");
  }
}

// How the device answers each function, in the order of the library's
// table; where codeFirst, a wrong activation code is refused before anything else.
struct Handling {
  const char* name;
  bool codeFirst;
  std::string (*answer)(Call&);
};

constexpr Handling kHandling[] = {
    {"AtivarSAT", false, Activate},
    {"ComunicarCertificadoICPBRASIL", false, InstallCertificate},
    {"EnviarDadosVenda", false, Sell},
    {"CancelarUltimaVenda", false, Cancel},
    {"ConsultarSAT", false, [](Call& c) { return c.reply("00", "SAT em operação."); }},
    {"TesteFimAFim", false, EndToEnd},
    {"ConsultarStatusOperacional", true, Status},
    {"ConsultarNumeroSessao", true, SessionAsked},
    {"ConfigurarInterfaceDeRede", false, Network},
    {"AssociarAssinatura", false, Associate},
    {"AtualizarSoftwareSAT", true, [](Call& c) { return c.reply("00", "Software Atualizado com Sucesso."); }},
    {"ExtrairLogs", true,
     [](Call& c) { return c.reply("00", "Transferência completa.") + "|" + c.DocumentBase64(c.s.log); }},
    {"BloquearSAT", true, Block},
    {"DesbloquearSAT", true, Unblock},
    {"TrocarCodigoDeAtivacao", false, ChangeCode},
    {"ConsultarUltimaSessaoFiscal", true,
     [](Call& c) {
       return c.s.lastFiscalReply.empty() ? c.reply("03", "Não existe sessão fiscal.") : c.s.lastFiscalReply;
     }},
};

constexpr bool InTableOrder() {
  if (std::size(kHandling) != kSatFunctionCount) return false;
  for (int i = 0; i < kSatFunctionCount; ++i)
    if (std::string_view(kHandling[i].name) != kSatFunctionTable[i].name) return false;
  return true;
}
static_assert(InTableOrder(), "one handling a function, in the order of the library's table");

// fn is one of the table's: an unknown command is answered before.
std::string Dispatch(Call& c, const SatFunctionRow& fn) {
  const Handling& h = kHandling[&fn - kSatFunctionTable];
  if (h.codeFirst && !c.Authorised()) return c.WrongCode();
  return h.answer(c);
}

bool Busy(const Device& d) {
  return d.habits.busyCommands > 0 || tplat::MonotonicMicros() < d.busyUntilMicros;
}

// A command whose session is one of the last kept ones is refused.
bool Repeated(const DeviceState& s, const std::string& session) {
  for (const auto& kept : s.sessions)
    if (kept.first == session) return true;
  return false;
}

}  // namespace

std::string Execute(Device& device, const std::string& payload) {
  DeviceState& state = device.state;
  Call c{device, state, Split(payload), "", "999"};
  c.session = c.f.size() > 1 ? c.f[1] : "000000";
  const SatFunctionRow* fn = SatFunctionNamed(c.f[0]);
  if (fn != nullptr) c.prefix = fn->codePrefix;
  // Busy and repeated-session replies leave the session free for its retry.
  bool keep = false;
  std::string reply;
  if (fn == nullptr) {
    reply = Standard(c.session, "99999", "Comando desconhecido.");
  } else if (Busy(device)) {
    if (device.habits.busyCommands > 0) --device.habits.busyCommands;
    reply = Refusal(c, "98", "0000", "SAT em processamento. Tente novamente.", c.Detailed() || c.quirks().busyDetail);
  } else if (Repeated(state, c.session)) {
    reply = Refusal(c, "97", "Número de sessão inválido: repete uma das últimas 100 sessões.");
  } else {
    reply = Dispatch(c, *fn);
    keep = true;
  }
  const size_t codeAt = reply.find('|');
  c.Log("info", "retorno " + (codeAt == std::string::npos ? "" : reply.substr(codeAt + 1, 5)));
  if (keep) {
    state.sessions.emplace_back(c.session, reply);
    if (state.sessions.size() > kKeptSessions) state.sessions.pop_front();
  }
  return reply;
}

bool ActivateAndAssociate(const std::string& cnpj, const std::string& code, Device* device) {
  Activated(cnpj, code, 35, &device->state);
  Associated(kSampleSoftwareHouseCnpj + cnpj, kSampleSignature, &device->state);
  return Certify(device);
}

bool Certified(Device* device) {
  return !device->state.activated || !device->state.certificate.empty() || Certify(device);
}
