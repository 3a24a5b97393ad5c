#include "hub/hub_archive.h"

#include <cstdio>
#include <filesystem>

#include "common/whole_file.h"
#include "tools/platform/calendar_tm.h"

std::string ArchiveFileName(std::string_view function, int session, const std::tm& at) {
  const char* prefix = function == "EnviarDadosVenda" ? "venda-cprx-" : function == "CancelarUltimaVenda" ? "canc-cprx-"
                                                                                                        : nullptr;
  if (prefix == nullptr) return {};
  char name[64];
  std::snprintf(name, sizeof name, "%s%02d%02d%02d%02d-%02d-1.sat", prefix, at.tm_mday, at.tm_hour, at.tm_min, at.tm_sec,
                session);
  return name;
}

bool HubArchive::Open(const std::string& folder, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (!std::filesystem::is_directory(folder, ec)) {
    *error = "cannot make the archive folder " + folder + (ec ? ": " + ec.message() : std::string());
    return false;
  }
  folder_ = folder;
  return true;
}

bool HubArchive::Keep(std::string_view function, int session, const std::string& reply, std::string* error) const {
  const std::string name = ArchiveFileName(function, session, tplat::TmOf(plat::LocalNow()));
  if (name.empty()) return true;
  return WriteThroughTemporary((std::filesystem::path(folder_) / name).string(), reply, error);
}
