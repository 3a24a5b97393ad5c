// A PostgreSQL server that a test or a benchmark starts for itself: initdb
// and pg_ctl in a scratch folder, on a Unix socket of that folder only (no
// TCP), stopped and removed at the end. As root it runs as the postgres
// user, since the server refuses to run as root.
#pragma once

#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/scratch_system.h"
#include "tools/platform/platform_tools.h"

class PostgresServer {
 public:
  // fileSizeKb > 0: no file of the server may grow past that (ulimit -f), a
  // disk that fills (prlimit); WAL segments of 1 MB keep the log itself under it.
  // durable: the server syncs what it commits, as a real one does (the
  // benchmark); the tests run faster without.
  explicit PostgresServer(long fileSizeKb = 0, bool durable = false)
      : root_(scratch::MakeTempDir("tavsat-pg")), fileSizeKb_(fileSizeKb), durable_(durable) {
    std::filesystem::create_directories(root_ + "/sock");
    if (geteuid() == 0) {
      const passwd* pw = getpwnam("postgres");
      for (const std::string& p : {root_, root_ + "/sock"})
        if (pw == nullptr || chown(p.c_str(), pw->pw_uid, pw->pw_gid) != 0) return;
    }
    const auto [status, out] = As({Bin("initdb"), "-D", root_ + "/data", "-U", "tavsat", "-A", "trust", "-N",
                                   "--wal-segsize=1", "-E", "UTF8", "--locale=C"});
    if (status != 0) {
      why_ = "initdb failed: " + out;
      return;
    }
    ready_ = Start();
    if (ready_) ready_ = Sql("CREATE DATABASE vault").first == 0;
  }
  ~PostgresServer() {
    As({Bin("pg_ctl"), "-D", root_ + "/data", "-m", "immediate", "-w", "stop"});
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  // Why no server can run here; empty when one can.
  static std::string Missing() {
    if (Bin("initdb").empty()) return "no PostgreSQL server here: apt-get install postgresql-15";
    if (geteuid() == 0 && getpwnam("postgres") == nullptr) return "no postgres user to run the server as";
    return "";
  }
  bool ready() const { return ready_; }
  const std::string& why() const { return why_; }
  std::string conninfo(const std::string& user = "tavsat", const std::string& db = "vault") const {
    return "host=" + root_ + "/sock port=" + port_ + " user=" + user + " dbname=" + db + " connect_timeout=5";
  }
  bool Start() {
    std::string start = "exec '" + Bin("pg_ctl") + "' -D '" + root_ + "/data' -l '" + root_ + "/log' -w -t 60 -o \"-k '" +
                        root_ + "/sock' -p " + port_ + " -c listen_addresses= -c fsync=" + (durable_ ? "on" : "off") + "\" start";
    if (fileSizeKb_ > 0) start = "exec /usr/bin/prlimit --fsize=" + std::to_string(fileSizeKb_ * 1024) + " " + start.substr(5);
    const auto [status, out] = As({"/bin/sh", "-c", start});
    if (status != 0) why_ = "the server did not start: " + out + log();
    return status == 0;
  }
  // Restarted with no limit on the size of its files: the disk has room again.
  bool RestartRoomy() {
    fileSizeKb_ = 0;
    return Stop() && Start();
  }
  bool Stop() { return As({Bin("pg_ctl"), "-D", root_ + "/data", "-m", "fast", "-w", "stop"}).first == 0; }
  // psql's exit status and output for one statement, as the superuser.
  std::pair<int, std::string> Sql(const std::string& sql, const std::string& db = "postgres") const {
    return As({Bin("psql"), "-X", "-q", "-At", "-v", "ON_ERROR_STOP=1", "-d", conninfo("tavsat", db), "-c", sql});
  }
  std::string log() const {
    std::ostringstream text;
    text << std::ifstream(root_ + "/log").rdbuf();
    return text.str();
  }

 private:
  static std::string Bin(const std::string& name) {
    for (const char* version : {"17", "16", "15"}) {
      const std::string path = std::string("/usr/lib/postgresql/") + version + "/bin/" + name;
      if (std::filesystem::exists(path)) return path;
    }
    return "";
  }
  std::pair<int, std::string> As(std::vector<std::string> argv) const {
    // From /, which the postgres user can enter, unlike the test's folder.
    if (geteuid() == 0) argv.insert(argv.begin(), {"-u", "postgres", "--", "/usr/bin/env", "--chdir=/"});
    const std::string program = geteuid() == 0 ? "/usr/sbin/runuser" : argv[0];
    if (geteuid() != 0) argv.erase(argv.begin());
    std::vector<std::string> shell = {"/bin/sh", "-c", "exec \"$@\" 2>&1", "sh", program};
    shell.insert(shell.end(), argv.begin(), argv.end());
    tplat::Child child;
    if (!tplat::Spawn(shell, &child)) return {-1, "cannot start " + program};
    std::string out, line;
    while (tplat::ReadLine(child, 120000, &line)) out += line + "\n";
    return {tplat::Wait(&child), out};
  }
  // The port only names the socket, in a folder of this server's own.
  std::string root_, port_ = "5432", why_;
  long fileSizeKb_;
  bool durable_;
  bool ready_ = false;
};
