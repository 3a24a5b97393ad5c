// tavsat-hub started in front of tavsat-emu for a test, and asked as tills
// ask it: with curl, and from Python as the existing hub's client does.
#pragma once

#include <atomic>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/emulator_fixture.h"

struct HttpReply {
  int status = 0;
  std::string body;
  std::string head;  // the status line and headers, as sent
  nlohmann::json json() const { return nlohmann::json::parse(body, nullptr, false); }
};

class HubTest : public EmulatorTest {
 protected:
  void TearDown() override {
    StopHub();
    scratch::SetEnv("TAVSAT_CODE", "");
    EmulatorTest::TearDown();
  }
  // tavsat-hub on a free port, with the activation code from the environment.
  void StartHub(std::vector<std::string> options = {}, const std::string& listen = "127.0.0.1") {
    scratch::SetEnv("TAVSAT_CODE", kCode.c_str());
    std::vector<std::string> argv = {TAVSAT_HUB_PATH, "--port", "0", "--listen", listen, "--state", dir_ + "/hub"};
    argv.insert(argv.end(), options.begin(), options.end());
    ASSERT_TRUE(tplat::Spawn(argv, &hub_));
    const std::string ready = tplat::ReadLine(hub_, 10000);
    const size_t at = ready.rfind(':');
    ASSERT_NE(at, std::string::npos) << ready;
    url_ = "http://" + listen + ":" + ready.substr(at + 1);
  }
  void StopHub() {
    if (hub_.pid > 0) tplat::Stop(&hub_);
  }
  // curl -X METHOD with these arguments; the status, the headers and the body.
  // A hub that never answers fails the test (status -28) rather than hanging it.
  HttpReply Request(const std::string& method, const std::string& path, std::vector<std::string> args) {
    const std::string out = dir_ + "/reply-" + std::to_string(++requests_) + ".txt";
    std::vector<std::string> argv = {"-s", "-o", out, "-D", out + ".head", "-w", "%{http_code}\n", "--max-time", "60", "-X", method};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(url_ + path);
    const auto [rc, code] = RunTool("/usr/bin/curl", argv);
    HttpReply r;
    r.status = rc == 0 ? std::atoi(code.c_str()) : -rc;
    r.body = ReadFile(out);
    r.head = ReadFile(out + ".head");
    return r;
  }
  HttpReply Post(const std::string& path, std::vector<std::string> args) { return Request("POST", path, std::move(args)); }
  HttpReply Form(const std::string& function, std::vector<std::string> fields) {
    std::vector<std::string> args;
    for (const std::string& f : fields) args.insert(args.end(), {"--data-urlencode", f});
    return Post("/hub/v1/" + function, args);
  }
  HttpReply Json(const std::string& function, const nlohmann::json& body, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"-H", "Content-Type: application/json", "--data-binary", body.dump()};
    args.insert(args.end(), more.begin(), more.end());
    return Post("/v1/" + function, args);
  }
  // The existing hub's Python client, unchanged in how it calls.
  std::pair<int, std::string> Python(const std::string& caixa, const std::string& function,
                                     std::vector<std::string> fields = {}) {
    std::vector<std::string> args = {TAVSAT_TEST_SUPPORT "/hub_client.py", url_, caixa, function};
    args.insert(args.end(), fields.begin(), fields.end());
    return RunTool("/usr/bin/python3", args);
  }
  // Headless Chromium, as a user's browser runs here, with these arguments;
  // its standard output into the file out. Its exit status.
  int Chromium(const std::vector<std::string>& args, const std::string& out = "/dev/null") {
    std::vector<std::string> shell = {"-c", "exec /usr/bin/chromium \"$@\" 2>/dev/null > '" + out + "'", "chromium",
                                      "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                                      "--disable-background-networking", "--disable-component-update",
                                      "--disable-sync", "--user-data-dir=" + dir_ + "/chromium"};
    if (geteuid() == 0) shell.push_back("--no-sandbox");  // Chromium will not start as root without it
    shell.insert(shell.end(), args.begin(), args.end());
    return RunTool("/bin/sh", shell).first;
  }
  tplat::Child hub_;
  std::string url_;
  std::atomic<int> requests_{0};  // tills post from several threads at once
};

// The session number of a reply text.
inline int SessionOf(const std::string& retorno) { return std::atoi(retorno.substr(0, retorno.find('|')).c_str()); }
