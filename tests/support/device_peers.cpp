// The device peers of the tests: tavsat-emu as a child process, a device on
// a pty inside the test process, and tavsat-cli.
#include "support/test_env.h"

#include "platform/posix/linux_ports.h"
#include "zyt_sat_utils/zyt_sat_utils.h"

Emulator::Emulator(std::vector<std::string> options, int com) {
  std::vector<std::string> argv = {TAVSAT_EMU_PATH, "--com", std::to_string(com)};
  argv.insert(argv.end(), options.begin(), options.end());
  if (!plat::Spawn(argv, &child_)) return;
  const std::string line = plat::ReadLine(child_, 5000);
  const std::string ready = "COM" + std::to_string(com) + " ";
  ready_ = line.rfind(ready, 0) == 0;
  if (ready_) device_ = line.substr(ready.size());
}

Emulator::~Emulator() { plat::Stop(&child_); }

FakeDevice::FakeDevice(std::string reply, int com) : reply_(std::move(reply)) {
  if (!plat::PtyCreate(&pty_)) return;
  plat::PublishLink(plat::PortsDir(), "COM" + std::to_string(com), pty_.slavePath);
  thread_ = std::thread([this] { Run(); });
}

FakeDevice::~FakeDevice() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  plat::PtyClose(&pty_);
}

std::vector<std::string> FakeDevice::frames() {
  std::lock_guard<std::mutex> lock(mu_);
  return frames_;
}

void FakeDevice::Run() {
  std::string frame;
  char buf[4096];
  while (!stop_) {
    const long n = plat::PtyRead(pty_.master, buf, sizeof buf, 10);
    for (long i = 0; i < n; ++i) {
      if (frame.empty() && buf[i] != static_cast<char>(STX)) continue;
      frame += buf[i];
      if (buf[i] != static_cast<char>(ETX)) {
        if (frame.size() % kSatBlockSize == 0) plat::PtyWrite(pty_.master, &ACK, 1, 1000);
        continue;
      }
      {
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

std::pair<int, std::string> RunCli(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {TAVSAT_CLI_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  plat::Child child;
  if (!plat::Spawn(argv, &child)) return {-1, ""};
  std::string out, line;
  while (!(line = plat::ReadLine(child, 60000)).empty()) out += line + "\n";
  return {plat::Wait(&child), out};
}
