/*
 * Appends each call to a file as one line of JSON and keeps the newest 20 in memory for Recent.
 * Open must have succeeded before Write, which uses file_ without checking it. mu_ keeps lines
 * from mixing and guards the list.
 */
#include "hub/audit_log.h"

#include <nlohmann/json.hpp>

AuditLog::~AuditLog() {
  if (file_ != nullptr) std::fclose(file_);
}

bool AuditLog::Open(const std::string& path, std::string* error) {
  file_ = std::fopen(path.c_str(), "a");
  if (file_ == nullptr) *error = "cannot open " + path + " for appending";
  return file_ != nullptr;
}

void AuditLog::Write(const AuditEntry& e) {
  const nlohmann::json j = {{"time", e.time}, {"numero_caixa", e.till}, {"funcao", e.function}, {"sessao", e.session},
                            {"codigo", e.code}, {"ms", e.ms}, {"status", e.status}};
  // Invalid UTF-8 is replaced, where dump's default handler would throw.
  const std::string line = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  std::lock_guard<std::mutex> lock(mu_);
  std::fwrite(line.data(), 1, line.size(), file_);
  std::fflush(file_);
  recent_.push_front(e);
  if (recent_.size() > 20) recent_.pop_back();
}

std::vector<AuditEntry> AuditLog::Recent() const {
  std::lock_guard<std::mutex> lock(mu_);
  return {recent_.begin(), recent_.end()};
}
