// The folder in which the library archives sale and cancellation replies,
// found from SAT.ini's text as the library finds it, and its files' names.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

struct ArchiveSetting {
  bool on = false;     // [TOLVAN_CFE] Enable begins with "1"
  std::string folder;  // the configured folder, else the platform's default
};
ArchiveSetting ArchiveSettingOf(const std::string& iniText);

// The file name the library gives a reply: venda-cprx-DDHHMMSS-SESSION-1.sat
// for EnviarDadosVenda, canc-cprx-... for CancelarUltimaVenda, at the local
// time at; empty for every other function, which is not archived.
std::string ArchiveFileName(std::string_view function, int session, const std::tm& at);
