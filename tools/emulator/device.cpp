// The device side of the wire: command blocks acknowledged, checksums
// checked, replies sent in blocks that wait for the library's ACK.
#include <cstdio>
#include <string>
#include <vector>

#include "lib/core/sat_reply.h"
#include "emulator/emulator.h"
#include "tavsat_shared.h"

namespace {

constexpr int kPollMs = 20;
constexpr int kAnswerWaitMs = 3000;
constexpr int kStallMs = 2000;
constexpr int kMaxAttempts = 5;
constexpr unsigned char kStray = 0x41;

struct Wire {
  tplat::Handle master;
  const Faults& faults;
  // A command's STX that came while a reply waited for its ACK: the library
  // has moved on, and the command is read from there.
  bool commandBegun = false;

  void Put(const void* bytes, std::size_t n) const { (void)tplat::DeviceWrite(master, bytes, n, kStallMs); }
  void PutByte(unsigned char b) const { Put(&b, 1); }

  // The library's next ACK or NAK; 0 when none came in time, or when a new
  // command began instead.
  unsigned char Answer(int waitMs) {
    const std::int64_t end = tplat::MonotonicMicros() + std::int64_t{waitMs} * 1000;
    while (!tplat::TerminationRequested()) {
      const std::int64_t left = (end - tplat::MonotonicMicros()) / 1000;
      if (left <= 0) return 0;
      unsigned char b = 0;
      if (tplat::DeviceRead(master, &b, 1, static_cast<int>(left < kPollMs ? left : kPollMs)) != 1) continue;
      if (b == ACK || b == NAK) return b;
      if (b == STX) {
        commandBegun = true;
        return 0;
      }
    }
    return 0;
  }
};

std::vector<unsigned char> ReplyAttempt(const std::string& text, int attempt, const Faults& f) {
  std::vector<unsigned char> bytes;
  if (f.strayBeforeStx && attempt == 0) bytes.push_back(kStray);
  const std::string frame = SatFrameOf(text);
  bytes.insert(bytes.end(), frame.begin(), frame.end());
  unsigned char& cks = bytes[bytes.size() - 2];
  if (attempt < f.badChecksums) cks = static_cast<unsigned char>(cks == 0x02 ? 0x05 : cks + 1);
  if (f.noEtx) bytes.pop_back();
  return bytes;
}

// Sends one attempt; true when the library accepted the whole frame.
enum class Sent { kAccepted, kRefused, kAbandoned };

Sent SendAttempt(Wire& w, const std::vector<unsigned char>& bytes, int attempt) {
  const std::size_t pauseAt = w.faults.pauseInReplyMs > 0 && attempt == 0 ? bytes.size() / 2 : SIZE_MAX;
  std::size_t off = 0;
  while (off < bytes.size()) {
    std::size_t end = std::min(bytes.size(), off + kSatBlockSize - off % kSatBlockSize);
    if (pauseAt > off && pauseAt < end) {
      w.Put(bytes.data() + off, pauseAt - off);
      tplat::SleepMs(w.faults.pauseInReplyMs);
      unsigned char b = 0;
      if (tplat::DeviceRead(w.master, &b, 1, 0) == 1 && b == NAK) return Sent::kRefused;
      off = pauseAt;
    }
    w.Put(bytes.data() + off, end - off);
    off = end;
    if (off == bytes.size()) break;
    if (off % kSatBlockSize == 0) {
      const unsigned char a = w.Answer(kAnswerWaitMs);
      if (a == NAK) return Sent::kRefused;
      if (a != ACK) return Sent::kAbandoned;
    }
  }
  const unsigned char a = w.Answer(kAnswerWaitMs);
  return a == ACK ? Sent::kAccepted : a == NAK ? Sent::kRefused : Sent::kAbandoned;
}

// A command's name and session: its first two fields.
std::pair<std::string, std::string> NameAndSession(const std::string& payload) {
  const std::size_t name = payload.find('|');
  const std::size_t session = name == std::string::npos ? std::string::npos : payload.find('|', name + 1);
  return {payload.substr(0, name), name == std::string::npos ? "" : payload.substr(name + 1, session - name - 1)};
}

// What a test waits for instead of a guessed time: the command's name and
// session, once taken.
void Report(const std::string& payload) {
  const auto [name, session] = NameAndSession(payload);
  std::printf("command %s %s\n", name.c_str(), session.c_str());
  std::fflush(stdout);
}

// What a developer watches the device do: the command, its session and the
// reply's code and message. Never the activation code, which is the
// command's second field.
void Tell(const std::string& payload, const std::string& reply) {
  const auto [name, session] = NameAndSession(payload);
  const SatReply r = ReadSatReply(reply);
  std::printf("%s %s %s: %s %s\n", Now("%H:%M:%S").c_str(), name.c_str(), session.c_str(), r.code.c_str(),
              std::string(r.message()).c_str());
  std::fflush(stdout);
}

// Sends a reply frame, again from STX for every NAK, at most kMaxAttempts
// times; a reply left unacknowledged is given up, as devices do.
void SendFrame(Wire& w, const std::string& text) {
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt)
    if (SendAttempt(w, ReplyAttempt(text, attempt, w.faults), attempt) != Sent::kRefused) return;
}

void Reply(Wire& w, Served& served, const std::string& payload) {
  if (w.faults.silent) return;
  if (w.faults.delayReplyMs > 0) tplat::SleepMs(w.faults.delayReplyMs);
  Device& device = served.device;
  const auto& sessions = device.state.sessions;
  // As after an interrupted exchange: the reply that the last session never took.
  const std::string stale = device.habits.staleReply && !sessions.empty() ? sessions.back().second : "";
  const std::string reply = Execute(device, payload);
  if (served.verbose) Tell(payload, reply);
  std::string text = WireText(reply, device.habits);
  if (!served.statePath.empty() && !SaveState(served.statePath, device.state))
    std::fprintf(stderr, "tavsat-emu: cannot save the state to %s\n", served.statePath.c_str());
  if (w.faults.replySize >= 0) text.resize(static_cast<std::size_t>(w.faults.replySize), 'A');
  if (!stale.empty()) SendFrame(w, WireText(stale, device.habits));
  if (!w.commandBegun) SendFrame(w, text);
}

// Answers a command block; false when the block was refused.
bool AnswerBlock(const Wire& w, int block) {
  if (w.faults.noAck) return false;
  if (block == w.faults.nakBlock) {
    w.PutByte(NAK);
    return false;
  }
  if (w.faults.strayBeforeAck) w.PutByte(kStray);
  w.PutByte(ACK);
  return true;
}

}  // namespace

void Serve(tplat::Handle master, const Faults& faults, Served served) {
  Wire w{master, faults};
  std::vector<unsigned char> frame;
  bool inFrame = false, refused = false;
  int block = 0;
  std::vector<unsigned char> buf(65536);
  while (!tplat::TerminationRequested()) {
    long n = 0;
    if (w.commandBegun) {
      w.commandBegun = false;
      buf[0] = STX;
      n = 1;
    } else {
      n = tplat::DeviceRead(master, buf.data(), buf.size(), kPollMs);
    }
    for (long i = 0; i < n; ++i) {
      const unsigned char b = buf[static_cast<std::size_t>(i)];
      if (!inFrame) {
        if (b != STX) continue;
        inFrame = true;
        refused = false;
        block = 0;
        frame.assign(1, STX);
        continue;
      }
      frame.push_back(b);
      if (b != ETX) {
        if (frame.size() % kSatBlockSize == 0 && !refused) refused = !AnswerBlock(w, ++block);
        continue;
      }
      inFrame = false;
      if (refused) continue;
      if (!SatFrameIntact(frame.data(), frame.size())) {
        w.PutByte(NAK);
        continue;
      }
      if (!AnswerBlock(w, ++block)) continue;
      const std::string payload(frame.begin() + 1, frame.end() - 2);
      if (faults.reportCommands) Report(payload);
      Reply(w, served, payload);
    }
  }
}
