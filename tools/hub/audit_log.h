// audit.log in the state folder: every call, one JSON object a line (time,
// till, function, session, return code, duration, HTTP status), and the last
// ones for the status page. Never a token or the activation code.
#pragma once

#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

struct AuditEntry {
  std::string time;      // local, AAAA-MM-DDTHH:MM:SS
  int till = 0;
  std::string function;
  int session = 0;
  std::string code;      // the reply's return code, or "SAT Erro", or empty
  long ms = 0;
  int status = 0;
};

class AuditLog {
 public:
  ~AuditLog();
  bool Open(const std::string& path, std::string* error);
  void Write(const AuditEntry& e);
  std::vector<AuditEntry> Recent() const;  // newest first

 private:
  mutable std::mutex mu_;
  std::FILE* file_ = nullptr;
  std::deque<AuditEntry> recent_;
};
