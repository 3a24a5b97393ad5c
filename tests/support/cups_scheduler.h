// A CUPS scheduler that a test starts for itself, on a socket in a folder of
// its own (the jobs run as the lp user, who must reach them), with one raw
// queue, "Recibos", whose backend hands each job to the tests' network printer.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/test_env.h"

class CupsScheduler {
 public:
  explicit CupsScheduler(const std::string& printerPort) : root_(scratch::MakeTempDir("tavsat-cups")) {
    namespace fs = std::filesystem;
    for (const char* sub : {"etc", "spool", "cache", "state", "tmp", "log", "bin/backend"})
      fs::create_directories(root_ + "/" + sub);
    for (const char* sub : {"daemon", "notifier"}) fs::create_symlink(std::string("/usr/lib/cups/") + sub, root_ + "/bin/" + sub);
    fs::copy_file(TAVSAT_TEST_SUPPORT "/cups_backend.py", root_ + "/bin/backend/tavsattest");
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root_)) {
      const bool runs = e.is_directory() || e.path().filename() == "tavsattest";
      if (!e.is_symlink()) fs::permissions(e.path(), runs ? fs::perms(0755) : fs::perms(0644));
    }
    fs::permissions(root_, fs::perms(0755));
    fs::permissions(root_ + "/tmp", fs::perms(01777));
    std::string files = "ServerBin " + root_ + "/bin\nSandboxing Relaxed\n";
    for (const auto& [key, sub] : {std::pair{"ServerRoot", "etc"}, {"RequestRoot", "spool"}, {"CacheDir", "cache"},
                                   {"StateDir", "state"}, {"TempDir", "tmp"}, {"AccessLog", "log/access_log"},
                                   {"ErrorLog", "log/error_log"}, {"PageLog", "log/page_log"}})
      files += std::string(key) + " " + root_ + "/" + sub + "\n";
    WriteFile(root_ + "/etc/cups-files.conf", files);
    WriteFile(root_ + "/etc/cupsd.conf", "Listen " + socket() +
                                             "\nBrowsing No\nWebInterface No\n<Location />\n  Order allow,deny\n"
                                             "  Allow all\n</Location>\n<Policy default>\n  <Limit All>\n"
                                             "    Order allow,deny\n    Allow all\n  </Limit>\n</Policy>\n");
    EXPECT_TRUE(tplat::Spawn({"/usr/sbin/cupsd", "-f", "-c", root_ + "/etc/cupsd.conf", "-s", root_ + "/etc/cups-files.conf"},
                             &cupsd_));
    EXPECT_TRUE(WaitUntil([&] { return RunTool("/usr/bin/lpstat", {"-h", socket(), "-r"}).first == 0; }));
    // On a loaded machine a scheduler that answers lpstat may still drop the
    // first request of an administrator ("Bad file descriptor"): it is asked again.
    EXPECT_TRUE(WaitUntil([&] {
      return RunTool("/usr/sbin/lpadmin", {"-h", socket(), "-p", "Recibos", "-E", "-v",
                                           "tavsattest://127.0.0.1:" + printerPort}).first == 0;
    }));
  }
  ~CupsScheduler() {
    tplat::Stop(&cupsd_);
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  // Why no scheduler of the test's own can run here; empty when it can.
  static std::string Missing() {
    if (!std::filesystem::exists("/usr/sbin/cupsd") || !std::filesystem::exists("/usr/sbin/lpadmin"))
      return "no CUPS here: apt-get install cups-daemon cups-client";
    return geteuid() == 0 ? "" : "the test's own CUPS scheduler runs as root";
  }
  // For CUPS_SERVER.
  std::string socket() const { return root_ + "/cups.sock"; }

 private:
  std::string root_;
  tplat::Child cupsd_;
};
