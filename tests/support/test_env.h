// What the tests share: a scratch working folder with its own port folder,
// SAT.ini edits, the emulator as a child process, an in-process device.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/scratch_system.h"
#include "tools/platform/platform_tools.h"

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);
// A text as the platform stores it in a text file (each line feed as
// plat::kLineBreak), and a text file read back with its breaks as line feeds.
std::string StoredText(const std::string& text);
std::string ReadText(const std::string& path);
// The size of SAT.ini as the template writes it: 57 line breaks.
std::size_t TemplateSize();
// Every trace-log file of the working folder, concatenated, as text.
std::string TraceLogText();

// The seventeen names that the library exports, and nothing else.
const std::set<std::string>& ExportedNames();

using IniEdits = std::vector<std::pair<std::string, std::string>>;  // {"SECTION.Key", "value"}

// Each test runs in its own folder (SAT.ini and the logs are relative to it)
// with its own port folder, and makes its next library call a first call.
class ScratchTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // SAT.ini from the template with these values; its time moves on so that
  // the next call reloads it.
  void WriteIni(const IniEdits& edits);
  // The settings of an emulator on COM7 with short reply timeouts.
  void WriteEmulatorIni(const IniEdits& more = {});
  std::string dir_;
  std::string ports_;

 private:
  std::string home_;
};

// tavsat-emu --com N with fault options, stopped when this goes.
class Emulator {
 public:
  explicit Emulator(std::vector<std::string> options = {}, int com = 7);
  ~Emulator();
  bool ready() const { return ready_; }
  // The device path of its port (the pty's slave side).
  const std::string& device() const { return device_; }
  // The emulator process, for a test that ends it its own way.
  tplat::Child& child() { return child_; }
  // With --report-commands: waits until the emulator has taken a command of
  // that name; false after waitMs.
  bool WaitForCommand(const std::string& name, int waitMs = 10000);

 private:
  tplat::Child child_;
  bool ready_ = false;
  std::string device_;
};

// A device on a pseudo-terminal inside the test process: it records every
// command frame and answers each with one reply, in which "{session}" stands
// for the session field of the command.
// How the device misbehaves after it has taken a command.
struct DeviceScript {
  int replyDelayMs = 0;     // a pause before the reply
  std::string staleReply;   // a whole frame of another session first, acknowledged by the host
  int junkForMs = 0;        // bytes other than ACK and NAK instead of the ACK, for this long
  std::string frameBeforeAck;  // a whole frame of another session's reply before the ACK
  int dripEveryMs = 0;      // the reply without its ETX, a byte at a time, for ever
};

class FakeDevice {
 public:
  explicit FakeDevice(std::string reply, int com = 7, DeviceScript script = {});
  ~FakeDevice();
  std::vector<std::string> frames();
  // How many replies it has written whole.
  int answered() const { return answered_; }
  const std::string& device() const { return pty_.slavePath; }

 private:
  void Run();
  void Answer(const std::string& command);
  // Waits up to ms, ending early when the device is stopped; false then.
  bool Pause(int ms);
  tplat::Pty pty_;
  std::string reply_;
  DeviceScript script_;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::vector<std::string> frames_;
  std::atomic<int> answered_{0};
  std::thread thread_;
};

// Waits until done() holds, looking every few milliseconds; false after waitMs.
bool WaitUntil(const std::function<bool()>& done, int waitMs = 10000);
// A TCP port of 127.0.0.1 that no program holds now, for a server that
// cannot take port 0 and say which it got.
int FreeLocalPort();

// A ConsultarSAT-style frame for a payload: STX, payload, checksum, ETX.
std::string Frame(const std::string& payload);

// Runs tavsat-cli with arguments; returns its exit status and output.
std::pair<int, std::string> RunCli(const std::vector<std::string>& args);
// The same for any program: its exit status and standard output. A program
// silent for longer than silenceMs is given up on.
std::pair<int, std::string> RunTool(const std::string& program, const std::vector<std::string>& args,
                                    int silenceMs = 60000);
// The same with what it writes on standard error in the output too.
std::pair<int, std::string> RunToolWithErrors(const std::string& program, const std::vector<std::string>& args);
