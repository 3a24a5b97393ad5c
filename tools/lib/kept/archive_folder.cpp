/*
 * Reads the archive's switch and folder from INI text, and builds the name of an archived file
 * from the function, session and time. Missing settings are no error: without Enable the archive
 * is off, and without a folder the default one is used.
 */
#include "lib/kept/archive_folder.h"

#include <cstdio>
#include <cstdlib>

#include "tavsat_shared.h"
#include "tools/platform/library_platform.h"

namespace {

std::string Value(const std::string& text, const char* key) {
  std::string value;
  return LookUpIniValue(text, "TOLVAN_CFE", key, &value) == IniLookup::kFound ? value : std::string();
}

// Where the platform has no fixed default, the common application-data folder's.
std::string DefaultFolder() {
  if (tplat::kArchiveDefaultFolder != nullptr) return tplat::kArchiveDefaultFolder;
  const char* common = std::getenv("ProgramData");
  const std::string sep(1, tplat::kSep);
  return std::string(common != nullptr ? common : "C:\\ProgramData") + sep + "TolvanCFE" + sep + "Cupons" + sep + "New";
}

}  // namespace

ArchiveSetting ArchiveSettingOf(const std::string& iniText) {
  ArchiveSetting s;
  // Only the first character counts: "1" and "10" switch it on, "true" does not.
  s.on = Value(iniText, "Enable").rfind('1', 0) == 0;
  s.folder = Value(iniText, tplat::kArchiveUsesPathWindows ? "PathWindows" : "PathLinux");
  if (s.folder.empty()) s.folder = DefaultFolder();
  return s;
}

namespace {

const char* PrefixOf(std::string_view function) {
  return function == "EnviarDadosVenda" ? "venda-cprx-" : function == "CancelarUltimaVenda" ? "canc-cprx-" : nullptr;
}

}  // namespace


std::string ArchiveFileName(std::string_view function, int session, const std::tm& at) {
  const char* prefix = PrefixOf(function);
  // Only sales and cancellations have a prefix; an empty name tells the caller that the function
  // has none.
  if (prefix == nullptr) return {};
  char name[64];
  // A sale in session 7 on the 5th at 14:03:09 becomes "venda-cprx-05140309-07-1.sat".
  std::snprintf(name, sizeof name, "%s%02d%02d%02d%02d-%02d-1.sat", prefix, at.tm_mday, at.tm_hour, at.tm_min, at.tm_sec,
                session);
  return name;
}
