// The folder in which the library archives sale and cancellation replies,
// found from SAT.ini's text as the library finds it.
#pragma once

#include <string>

struct ArchiveSetting {
  bool on = false;     // [TOLVAN_CFE] Enable begins with "1"
  std::string folder;  // the configured folder, else the platform's default
};
ArchiveSetting ArchiveSettingOf(const std::string& iniText);
