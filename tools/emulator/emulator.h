// tavsat-emu: a SAT device behind a pseudo-terminal.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <utility>

#include "platform/platform_tools.h"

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
};

// What the device keeps between commands and, with --state, between runs.
struct DeviceState {
  bool activated = false;
  std::string activationCode;
  std::string taxpayerCnpj;  // of the shop, from the activation
  int uf = 35;
  std::string signatureCnpjs;  // software house and shop, from the association
  std::string signature;
  int operationState = 0;  // ESTADO_OPERACAO: 0 unblocked, 1 blocked by the shop
  long couponCounter = 0;
  std::string lastSaleKey;     // 44 digits
  std::string lastSaleReply;
  std::string lastSaleTotal;
  std::string lastSaleBuyer;
  bool lastSaleCancelled = false;
  std::string lastFiscalReply;  // the last sale or cancellation
  std::string lastFiscalTime;   // AAAAMMDDHHMMSS
  std::string lanType = "DHCP";
  std::string lanIp = "010.000.000.108", lanMask = "255.255.255.000", lanGateway = "010.000.000.001";
  std::string lanDns1 = "010.000.000.001", lanDns2 = "008.008.008.008";
  std::deque<std::pair<std::string, std::string>> sessions;  // session number, reply
  std::string log;  // AAAAMMDDHHMMSS|SAT|info|text lines
};

// Loads a state file; false with a reason when it is not one of ours.
bool LoadState(const std::string& path, DeviceState* state, std::string* error);
// Saves by writing a new file and renaming it over the old one.
bool SaveState(const std::string& path, const DeviceState& state);

// The device: the reply to a command payload ("ConsultarSAT|123456").
std::string Execute(DeviceState& state, const std::string& payload);

std::string Base64(const std::string& bytes);
std::string Now(const char* strftimeFormat);

// Serves commands on the device side until termination is requested.
struct Served {
  DeviceState& state;
  const std::string& statePath;  // empty: the state lives in memory only
};
void Serve(plat::Handle master, const Faults& faults, Served device);
