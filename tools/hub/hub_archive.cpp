/*
 * Names, places and writes the archived replies as files in one folder; Open must succeed first,
 * since it sets the folder that PathOf builds on.
 */
#include "hub/hub_archive.h"

#include <filesystem>

#include "lib/kept/archive_folder.h"

#include "lib/core/whole_file.h"
#include "tools/platform/calendar_tm.h"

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

std::string HubArchive::NameOf(std::string_view function, int session) {
  // The local time of this call goes into the name, so Hub::Archive asks once and reuses the
  // result for archive and vault.
  return ArchiveFileName(function, session, tplat::TmOf(tplat::LocalNow()));
}

bool HubArchive::Keep(const std::string& name, const std::string& reply, std::string* error) const {
  return WriteThroughTemporary(PathOf(name), reply, error);
}

std::string HubArchive::PathOf(const std::string& name) const { return (std::filesystem::path(folder_) / name).string(); }
