// The receipt over any input: a CF-e, a reply line or anything else, in
// every format this build has, on both papers; and the same bytes as the
// sale of a cancellation.
#include <cstddef>
#include <initializer_list>

#include "tavsat_extrato.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const char* input = reinterpret_cast<const char*>(data);
  tavsat_extrato_options o;
  tavsat_extrato_default_options(&o);
  for (int format : {TAVSAT_EXTRATO_TEXT, TAVSAT_EXTRATO_ESCPOS, TAVSAT_EXTRATO_HTML}) {
    for (int paper : {80, 58}) {
      o.format = format;
      o.paper_mm = paper;
      unsigned char* out = nullptr;
      std::size_t n = 0;
      char error[128];
      tavsat_extrato_render(input, size, input, size, &o, &out, &n, error, sizeof error);
      tavsat_extrato_free(out);
    }
  }
  return 0;
}
