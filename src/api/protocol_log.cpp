// The protocol log of every frame on the wire.
#include "api/tavsat_api.h"

void CreateSAT_ProtLogFile() {}
void LogSATProtocolMsg(const char*, std::uint8_t) {}
void LogSATProtocolSzCtl() {}
