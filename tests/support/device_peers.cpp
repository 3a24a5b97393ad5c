// The device peers of the tests: tavsat-emu as a child process, a device on
// a pty inside the test process, and tavsat-cli.
#include "support/test_env.h"

#include <algorithm>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/posix/linux_ports.h"
#include "zyt_sat_utils/zyt_sat_utils.h"

Emulator::Emulator(std::vector<std::string> options, int com) {
  std::vector<std::string> argv = {TAVSAT_EMU_PATH, "--com", std::to_string(com)};
  argv.insert(argv.end(), options.begin(), options.end());
  if (!tplat::Spawn(argv, &child_)) return;
  const std::string line = tplat::ReadLine(child_, 5000);
  const std::string ready = "COM" + std::to_string(com) + " ";
  // The emulator's first line must begin with the port asked for: for com 5, "COM5 /dev/pts/3"
  // makes device_ "/dev/pts/3".
  ready_ = line.rfind(ready, 0) == 0;
  if (ready_) device_ = line.substr(ready.size());
}

Emulator::~Emulator() { tplat::Stop(&child_); }

bool Emulator::WaitForCommand(const std::string& name, int waitMs) {
  // The space at the end keeps a name from matching a longer one that begins with it.
  const std::string wanted = "command " + name + " ";
  // waitMs bounds the wait for each line, not the whole search. Lines passed over are used up, so
  // a later call can't find them.
  for (std::string line; tplat::ReadLine(child_, waitMs, &line);)
    if (line.rfind(wanted, 0) == 0) return true;
  return false;
}

namespace {
std::string WithSession(std::string reply, const std::string& command) {
  // The field after the name, up to the next "|" or the checksum byte.
  const size_t from = command.find('|') + 1;
  // The last two bytes are the checksum and ETX, so a session that is the last field ends at size
  // - 2. With no "|" in the command, npos + 1 wraps to 0, which the next line takes as "no
  // session".
  const size_t to = std::min(command.find('|', from), command.size() - 2);
  const std::string session = from == 0 || to < from ? "" : command.substr(from, to - from);
  for (size_t at = reply.find("{session}"); at != std::string::npos; at = reply.find("{session}"))
    reply.replace(at, 9, session);
  return reply;
}
}  // namespace

FakeDevice::FakeDevice(std::string reply, int com, DeviceScript script)
    : reply_(std::move(reply)), script_(std::move(script)) {
  if (!tplat::PtyCreate(&pty_)) return;
  tplat::PublishLink(plat::PortsDir(), "COM" + std::to_string(com), pty_.slavePath);
  // The thread starts last, once the pty is open and its link is published.
  thread_ = std::thread([this] { Run(); });
}

FakeDevice::~FakeDevice() {
  // The flag goes up before the join, or Run would never return. The pty is closed after the join
  // because the thread still uses its master end until then.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  tplat::PtyClose(&pty_);
}

std::vector<std::string> FakeDevice::frames() {
  std::lock_guard<std::mutex> lock(mu_);
  return frames_;
}

// Collects one frame at a time, from STX to ETX, and drops bytes that come between frames. The
// short read wait lets the loop notice stop_ while the line is quiet.
void FakeDevice::Run() {
  std::string frame;
  char buf[4096];
  while (!stop_) {
    const long n = tplat::DeviceRead(pty_.master, buf, sizeof buf, 10);
    for (long i = 0; i < n; ++i) {
      if (frame.empty() && buf[i] != static_cast<char>(STX)) continue;
      frame += buf[i];
      if (buf[i] != static_cast<char>(ETX)) {
        // A full block is acknowledged here only if the frame goes on. When ETX falls on the
        // block's last byte, Answer sends the ACK, so that block doesn't get two.
        if (frame.size() % kSatBlockSize == 0) tplat::DeviceWrite(pty_.master, &ACK, 1, 1000);
        continue;
      }
      {
        // The lock is released before Answer, which may take long or drip until the end; frames()
        // can meanwhile show the command.
        std::lock_guard<std::mutex> lock(mu_);
        frames_.push_back(frame);
      }
      Answer(frame);
      frame.clear();
    }
  }
}

// Sleeps in steps of 5 ms so that the destructor isn't held up by a long delay. False means the
// device is stopping and the caller must give up.
bool FakeDevice::Pause(int ms) {
  for (int waited = 0; waited < ms; waited += 5) {
    if (stop_) return false;
    plat::SleepMs(5);
  }
  return !stop_;
}

// Plays the script in a fixed order: junk bytes, a stray frame, the ACK, the delay, a stale reply,
// then the real one.
void FakeDevice::Answer(const std::string& command) {
  const std::int64_t junkUntil = plat::MonotonicMicros() + std::int64_t{script_.junkForMs} * 1000;
  while (plat::MonotonicMicros() < junkUntil && !stop_) tplat::DeviceWrite(pty_.master, "?", 1, 100);
  if (!script_.frameBeforeAck.empty()) {
    const std::string stray = Frame(script_.frameBeforeAck);
    tplat::DeviceWrite(pty_.master, stray.data(), stray.size(), 1000);
  }
  tplat::DeviceWrite(pty_.master, &ACK, 1, 1000);
  if (!Pause(script_.replyDelayMs)) return;
  if (!script_.staleReply.empty()) {
    const std::string stale = Frame(script_.staleReply);
    tplat::DeviceWrite(pty_.master, stale.data(), stale.size(), 1000);
    char ack = 0;
    // Gives the other side time to respond to the stale frame before the real reply follows. The
    // byte isn't checked, and silence only costs the wait.
    tplat::DeviceRead(pty_.master, &ack, 1, 1000);
  }
  const std::string reply = Frame(WithSession(reply_, command));
  if (script_.dripEveryMs == 0) {
    tplat::DeviceWrite(pty_.master, reply.data(), reply.size(), 1000);
    ++answered_;
    return;
  }
  // The index wraps before the frame's last byte, so the reply never completes: a frame of 5 bytes
  // sends 0, 1, 2, 3, 0, 1 and so on. Only stop_ ends this, and answered_ isn't raised.
  for (std::size_t i = 0; Pause(script_.dripEveryMs); i = (i + 1) % (reply.size() - 1))
    tplat::DeviceWrite(pty_.master, reply.data() + i, 1, 100);
}

bool WaitUntil(const std::function<bool()>& done, int waitMs) {
  const std::int64_t end = plat::MonotonicMicros() + std::int64_t{waitMs} * 1000;
  // The condition is tested before the clock, so it is tried at least once even with waitMs 0.
  while (!done()) {
    if (plat::MonotonicMicros() > end) return false;
    plat::SleepMs(2);
  }
  return true;
}

// Binding to port 0 makes the kernel choose a free port, which getsockname reads back. The socket
// is closed before returning, so the port isn't reserved and should be used soon. 0 means failure.
int FreeLocalPort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  const bool bound = s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                     getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) == 0;
  if (s >= 0) close(s);
  return bound ? ntohs(a.sin_port) : 0;
}

std::pair<int, std::string> RunCli(const std::vector<std::string>& args) { return RunTool(TAVSAT_CLI_PATH, args); }

std::pair<int, std::string> RunToolWithErrors(const std::string& program, const std::vector<std::string>& args) {
  // "sh" fills $0, so "$@" is the program and its arguments, passed on without quoting. With exec
  // the shell becomes the program, and the exit status is the program's own.
  std::vector<std::string> shell = {"-c", "exec \"$@\" 2>&1", "sh", program};
  shell.insert(shell.end(), args.begin(), args.end());
  return RunTool("/bin/sh", shell);
}

// silenceMs limits the wait for each next line, not the whole run. A program that can't be started
// gives -1 and no output.
std::pair<int, std::string> RunTool(const std::string& program, const std::vector<std::string>& args, int silenceMs) {
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  tplat::Child child;
  if (!tplat::Spawn(argv, &child)) return {-1, ""};
  std::string out, line;
  while (tplat::ReadLine(child, silenceMs, &line)) out += line + "\n";
  return {tplat::Wait(&child), out};
}
