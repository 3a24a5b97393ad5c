/*
 * Gives each test a scratch folder with its own SAT.ini and ports, and something to talk to: the
 * emulator as a child process, or a device played by a thread on a pseudo-terminal. SetUp moves
 * the process into the folder and resets the library's globals, so the relative file names used
 * afterwards land there. The device thread collects a command frame, acknowledges it and replies,
 * while the test reads the recorded frames through a mutex.
 */
#include "support/test_env.h"

#include <ctime>
#include <fstream>
#include <sstream>

#include "api/tavsat_api.h"
#include "zyt_sat_utils/zyt_sat_utils.h"

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string TraceLogText() {
  std::string all;
  for (const std::string& name : plat::ListFolder("Log", "_SAT_api.log")) all += ReadFile("Log/" + name);
  for (const std::string& name : plat::ListFolder(".", "_SAT_api.log")) all += ReadFile(name);
  return all;
}

void ScratchTest::SetUp() {
  home_ = plat::CurrentDir();
  dir_ = plat::MakeTempDir("tavsat-test-");
  ASSERT_FALSE(dir_.empty());
  ASSERT_TRUE(plat::ChangeDir(dir_.c_str()));
  ports_ = dir_ + "/ports";
  plat::SetEnv("TAVSAT_PORTS_DIR", ports_.c_str());
  gl_tSat.ucStartMark = 0;
  gl_tSat.ucEndMark = 0;
  gl_hComm = plat::kNoHandle;
}

void ScratchTest::TearDown() {
  plat::ChangeDir(home_.c_str());
  plat::RemoveTree(dir_.c_str());
}

// Each edit replaces the key's line, or goes in right under the section header when the key is
// absent; SAT.ini is created first if it is missing.
void ScratchTest::WriteIni(const IniEdits& edits) {
  plat::FileStatus st{};
  if (!plat::Stat("SAT.ini", &st)) CreateFile_TavSatIni();
  std::string text = ReadFile("SAT.ini");
  for (const auto& [key, value] : edits) {
    const std::string section = "[" + key.substr(0, key.find('.')) + "]";
    const std::string item = key.substr(key.find('.') + 1);
    size_t at = text.find(section);
    if (at == std::string::npos) {
      text += "\n" + section + "\n";
      at = text.find(section);
    }
    size_t lineStart = text.find('\n', at) + 1;
    // The section ends at the next '[' or at the end of the text, so the same key in a later
    // section is left alone.
    const size_t sectionEnd = std::min(text.find('[', lineStart), text.size());
    size_t found = std::string::npos;
    for (size_t p = lineStart; p < sectionEnd; p = text.find('\n', p) + 1) {
      if (text.compare(p, item.size(), item) == 0 && (text[p + item.size()] == '=' || text[p + item.size()] == ' ')) {
        found = p;
        break;
      }
      if (text.find('\n', p) == std::string::npos) break;
    }
    const std::string line = item + "=" + value;
    if (found == std::string::npos)
      text.insert(lineStart, line + "\n");
    else
      text.replace(found, text.find('\n', found) - found, line);
  }
  WriteFile("SAT.ini", text);
  // Static, so that writes within the same second still get different file times.
  static std::int64_t bump = 0;
  plat::SetFileMTime("SAT.ini", std::time(nullptr) + (++bump));
}

void ScratchTest::WriteEmulatorIni(const IniEdits& more) {
  IniEdits edits = {{"SAT_EMULATOR.Enable", "1"}, {"SAT_EMULATOR.SerialPortWindows", "COM7"}, {"LOG.LogMode", "4"}};
  for (const char* f : {"ConsultarSAT", "EnviarDadosVenda", "CancelarUltimaVenda", "ExtrairLogs",
                        "ConsultarUltimaSessaoFiscal", "AtivarSAT"})
    edits.push_back({std::string("SAT_TIMEOUT.") + f, "3"});
  edits.insert(edits.end(), more.begin(), more.end());
  WriteIni(edits);
}

Emulator::Emulator(std::vector<std::string> options, int com) {
  std::vector<std::string> argv = {TAVSAT_EMU_PATH, "--com", std::to_string(com)};
  argv.insert(argv.end(), options.begin(), options.end());
  if (!plat::Spawn(argv, &child_)) return;
  // The space after the number keeps COM7 from matching a line for COM70.
  ready_ = plat::ReadLine(child_, 5000).rfind("COM" + std::to_string(com) + " ", 0) == 0;
}

Emulator::~Emulator() { plat::Stop(&child_); }

FakeDevice::FakeDevice(std::string reply, int com) : reply_(std::move(reply)) {
  if (!plat::PtyCreate(&pty_)) return;
  plat::PublishLink(plat::PortsDir(), "COM" + std::to_string(com), pty_.slavePath);
  // Started last, once the terminal and its link have been set up; without a terminal there is no
  // thread, hence the joinable() test in the destructor.
  thread_ = std::thread([this] { Run(); });
}

FakeDevice::~FakeDevice() {
  // The thread has to end before the terminal closes, since Run still reads and writes its master
  // side.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  plat::PtyClose(&pty_);
}

std::vector<std::string> FakeDevice::frames() {
  // The caller gets a copy made under the lock, as Run may be appending meanwhile.
  std::lock_guard<std::mutex> lock(mu_);
  return frames_;
}

void FakeDevice::Run() {
  std::string frame;
  char buf[4096];
  while (!stop_) {
    const long n = plat::PtyRead(pty_.master, buf, sizeof buf, 10);
    // frame outlives a single read, so a command may arrive in pieces; a count of zero or less
    // adds nothing.
    for (long i = 0; i < n; ++i) {
      if (frame.empty() && buf[i] != static_cast<char>(STX)) continue;
      frame += buf[i];
      if (buf[i] != static_cast<char>(ETX)) {
        // The count includes the STX. A frame whose ETX falls on a block boundary gets just the
        // final ACK below, not two.
        if (frame.size() % kSatBlockSize == 0) plat::PtyWrite(pty_.master, &ACK, 1, 1000);
        continue;
      }
      {
        // Recorded before the ACK and the reply, so a test that has its reply finds the command in
        // frames(); the lock is released before the writes.
        std::lock_guard<std::mutex> lock(mu_);
        frames_.push_back(frame);
      }
      frame.clear();
      plat::PtyWrite(pty_.master, &ACK, 1, 1000);
      const std::string reply = Frame(reply_);
      plat::PtyWrite(pty_.master, reply.data(), reply.size(), 1000);
    }
  }
}

std::string Frame(const std::string& payload) {
  // The checksum covers the payload alone, neither STX nor ETX, so a frame is three bytes longer
  // than its payload.
  const auto cks = static_cast<char>(
      SatChecksum(reinterpret_cast<const unsigned char*>(payload.data()), payload.size()));
  return std::string(1, static_cast<char>(STX)) + payload + cks + static_cast<char>(ETX);
}

std::pair<int, std::string> RunCli(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {TAVSAT_CLI_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  plat::Child child;
  if (!plat::Spawn(argv, &child)) return {-1, ""};
  std::string out, line;
  while (!(line = plat::ReadLine(child, 60000)).empty()) out += line + "\n";
  // The output is read before the wait, since a child blocked on a full pipe would not exit.
  return {plat::Wait(&child), out};
}
