// The PNG and PDF writers live in a library of their own, loaded on first
// use: cairo and what it brings take longer to load than a text or ESC/POS
// receipt takes to make.
#pragma once

#include <string>
#include <vector>

#include "lib/receipt/receipt.h"

struct PageWriters {
  bool (*png)(const Receipt& r, std::string* out, std::string* error);
  bool (*pdf)(const std::vector<Receipt>& pages, std::string* out, std::string* error);
};

inline constexpr char kPagesLibrary[] = "libtavsat-extrato-pages.so.2";
inline constexpr char kPagesEntry[] = "tavsat_extrato_page_writers";
using PagesEntry = const PageWriters* (*)();
