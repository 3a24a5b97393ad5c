// The SAT frame utilities: the wire's control bytes and checksum, frame
// builders, field-by-field frame tracing, and the masking of secrets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "zyt_sat_utils/sat_frame.h"

std::uint8_t SAT_API_CalcCkeckSum(const char* message, std::uint32_t length);
std::int32_t SAT_API_CreatePacket(const char* message, std::uint32_t length, char* packet,
                                  std::int32_t* packetLength);

std::int32_t SAT_API_CmdPktParcer(const char* frame, std::int32_t length);
std::int32_t SAT_API_RspPktParcer(const char* frame, std::uint32_t length);
std::int32_t SAT_API_DecodeSatCmd(const void* parameter, std::uint32_t length);

// Byte ranges of the command frame now being built that hold activation
// codes. Every text written to a log from the command frame masks them.
void SAT_SecretsClear();
void SAT_SecretsAdd(std::size_t begin, std::size_t end);
// Where the last recorded code ends (0 when none): nothing past it is masked.
std::size_t SAT_SecretsEnd();
// Masks the secret ranges within a copy of the frame's bytes
// [frameOffset, frameOffset + len), held at window.
void SAT_SecretsMask(char* window, std::size_t frameOffset, std::size_t len);
// The command frame's text as a log may show it: the frame itself when it holds
// no secret, else a masked copy in scratch (of at least len + 1 bytes).
const char* SAT_SecretsMaskedText(const char* frame, std::size_t len, char* scratch);
