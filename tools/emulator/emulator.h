// tavsat-emu: a SAT device behind a pseudo-terminal.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <utility>

#include "lib/core/base64.h"
#include "tools/platform/platform_tools.h"

// Ways to misbehave on the wire, for the tests.
struct Faults {
  int nakBlock = 0;          // NAK this command block (1-based)
  bool noAck = false;        // never answer a command block
  bool strayBeforeAck = false;
  bool silent = false;       // accept the command, never reply
  int delayReplyMs = 0;
  int pauseInReplyMs = 0;    // once per reply, in the middle of the frame
  int badChecksums = 0;      // this many attempts of each reply carry a wrong checksum
  bool strayBeforeStx = false;
  bool noEtx = false;
  long replySize = -1;       // payload of exactly this many bytes
  bool reportCommands = false;  // "command NAME SESSION" on standard output for each command taken
};

// What the device keeps between commands and, with --state, between runs.
// How many of its last coupons a device remembers, for --pending on a device
// that has issued some already.
inline constexpr std::size_t kIssuedKept = 1000;

// The ESTADO_OPERACAO that the shop's own BloquearSAT sets.
inline constexpr int kBlockedByShop = 2;

struct DeviceState {
  bool activated = false;
  std::string activationCode;
  std::string taxpayerCnpj;  // of the shop, from the activation
  int uf = 35;
  std::string signatureCnpjs;  // software house and shop, from the association
  std::string signature;
  int operationState = 0;  // ESTADO_OPERACAO: 0 unblocked, 1 by the tax office, 2 by the shop, 3 autonomous, 4 for deactivation
  long couponCounter = 0;
  std::string lastSaleKey;     // 44 digits
  std::string lastSaleReply;
  std::string lastSaleTotal;
  std::string lastSaleBuyer;
  std::string lastSaleTime;    // AAAAMMDDHHMMSS by the device clock
  bool lastSaleCancelled = false;
  std::string lastFiscalReply;  // the last sale or cancellation
  std::string lastFiscalTime;   // AAAAMMDDHHMMSS
  std::string lanType = "DHCP";
  std::string lanIp = "010.000.000.108", lanMask = "255.255.255.000", lanGateway = "010.000.000.001";
  std::string lanDns1 = "010.000.000.001", lanDns2 = "008.008.008.008";
  std::deque<std::pair<std::string, std::string>> sessions;  // session number, reply
  std::string log;  // AAAAMMDDHHMMSS|SAT|info|text lines
  std::deque<std::string> pendingKeys;  // coupons not yet sent to the tax office, oldest first
  std::deque<std::string> issuedKeys;   // the last coupons issued (kIssuedKept at most), oldest first
  std::string lastContact;              // DH_ULTIMA, AAAAMMDDHHMMSS; empty: the device clock's now
  std::string deviceKey;                // its signing key ("N:E:D"), taken at activation
  std::string certificate;              // its certificate (DER in Base64); empty until it has one
};

// Smaller deviations of devices in the field, each switched on by name.
struct Quirks {
  bool emptyDhCfe = false;      // "empty-dh-cfe": DH_CFE empty in ConsultarStatusOperacional
  bool cfePrefix = false;       // "cfe-prefix": the access key handed out as "Cfe..."
  bool noListaFinal = false;    // "no-lista-final": ConsultarStatusOperacional without its last field
  bool noCancelDetail = false;  // "no-cancel-detail": cancellation replies without the CCCC field
  bool busyDetail = false;      // "busy-detail": every busy reply with a CCCC field
};
// The shop as the device's parametrization knows it: the issuer's block of
// every CF-e is filled from it. Empty optional fields are left out.
struct Shop {
  std::string xNome = "LOJA EMULADA LTDA";
  std::string xFant = "LOJA EMULADA";
  std::string xLgr = "RUA DAS FLORES";
  std::string nro = "100";
  std::string xCpl = "LOJA 1";
  std::string xBairro = "CENTRO";
  std::string xMun = "SAO PAULO";
  std::string CEP = "01001000";
  std::string IE = "562377111111";
  std::string IM = "123123";
};
// The fields of the parametrization by their CF-e names, for --shop.
struct ShopField {
  const char* name;
  std::string Shop::*field;
};
inline const ShopField kShopFields[] = {
    {"xNome", &Shop::xNome}, {"xFant", &Shop::xFant}, {"xLgr", &Shop::xLgr},       {"nro", &Shop::nro},
    {"xCpl", &Shop::xCpl},   {"xBairro", &Shop::xBairro}, {"xMun", &Shop::xMun}, {"CEP", &Shop::CEP},
    {"IE", &Shop::IE},       {"IM", &Shop::IM},
};

// Habits of real devices, beyond the wire faults.
struct Habits {
  int busyCommands = 0;     // answer the next this many commands as busy
  int busyAfterSaleMs = 0;  // busy for this long after each sale
  bool staleReply = false;  // the previous session's reply frame before each reply
  bool crlfBase64 = false;  // Base64 of documents and logs in CR LF lines
  bool cp1252 = false;      // message texts in Windows-1252
  // The link to the tax office lags: the last this many coupons wait to be
  // sent, until a TesteFimAFim sends them (0: each is sent when issued).
  int pendingCoupons = 0;
  std::string certExpiry;  // AAAAMMDD: the expiry of the certificates it is issued; empty: five years on
  Quirks quirks;
  Shop shop;
};

// The device: what it keeps, how it behaves, and whether it is busy.
struct Device {
  DeviceState state;
  Habits habits;
  std::int64_t busyUntilMicros = 0;  // monotonic
};

// The software house and shop of the sample sales (tools/emulator/samples),
// and the signature of their software house.
inline constexpr char kSampleSoftwareHouseCnpj[] = "16716114000172";
inline constexpr char kSampleShopCnpj[] = "08723218000186";
inline constexpr char kSampleSignature[] = "SGR-SAT SISTEMA DE GESTAO E RETAGUARDA DO SAT";

// A device as AtivarSAT and AssociarAssinatura leave it: activated by the
// shop cnpj with code, certified by the emulator's authority, associated
// with the sample software house. False when its certificate could not be made.
bool ActivateAndAssociate(const std::string& cnpj, const std::string& code, Device* device);
// Gives an activated device that has none (a state kept before devices had
// keys) its key and certificate; false when the certificate could not be made.
bool Certified(Device* device);

// Loads a state file; false with a reason when it is not one of ours.
bool LoadState(const std::string& path, DeviceState* state, std::string* error);
// Saves by writing a new file and renaming it over the old one.
bool SaveState(const std::string& path, const DeviceState& state);

// The device: the reply to a command payload ("ConsultarSAT|123456"), in
// UTF-8 as it is kept.
std::string Execute(Device& device, const std::string& payload);
// A reply as the device sends it: its texts in the device's encoding.
std::string WireText(const std::string& reply, const Habits& habits);

// The device clock: the machine's moved by an offset, or set to a local
// time "YYYY-MM-DD HH:MM:SS" (false when it is none).
void SetClockOffset(std::int64_t seconds);
bool SetClock(const std::string& when);
// The stamp AAAAMMDDHHMMSS of a local time "YYYY-MM-DD HH:MM:SS"; false when it is none.
bool StampOfLocal(const std::string& when, std::string* stamp);
std::int64_t DeviceSeconds();
std::string Now(const char* strftimeFormat);
// The moment of a stamp AAAAMMDDHHMMSS, in device-clock seconds.
bool StampSeconds(const std::string& stamp, std::int64_t* seconds);

// Serves commands on the device side until termination is requested.
struct Served {
  Device& device;
  const std::string& statePath;  // empty: the state lives in memory only
  bool verbose = false;          // a line on standard output for each command and its reply's code
};
void Serve(tplat::Handle master, const Faults& faults, Served device);
