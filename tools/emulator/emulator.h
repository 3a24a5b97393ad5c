// tavsat-emu: a SAT device behind a pseudo-terminal.
#pragma once

#include <cstddef>
#include <string>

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

// The reply text of a command payload ("ConsultarSAT|123456").
std::string ReplyFor(const std::string& payload, const Faults& faults);

// Serves commands on the device side until termination is requested.
void Serve(plat::Handle master, const Faults& faults);
