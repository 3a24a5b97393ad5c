// The reply of the SAT interface for a busy device, and a repair of
// replies that carry one "|" too many.
#include <cstdio>
#include <cstring>

#include "api/tavsat_api.h"
#include "zyt_utils/trace_log.h"

namespace {
constexpr std::int32_t kInvalidParam = -3000;
constexpr std::int32_t kLayoutWithoutCccc = 5;
}  // namespace

// Takes the code prefix from the function's table row and returns the length of the text left in
// buffer. size must be at least 1, because that length is read back from the buffer.
std::int32_t generate_98_return(char* buffer, std::size_t size, std::int32_t session, std::int32_t row,
                                std::int32_t layout) {
  // Checked before anything else, since row indexes tRetCode98 below.
  if (row < 0 || row >= kSatFunctionCount) {
    std::snprintf(buffer, size, "SAT Erro[%06d] Parametro Invalido  SAT L[%04d] F[%s] ", kInvalidParam, 3149, __func__);
    TRACE(pApiLogFileName, kErr, kSiteFull, " rc[%06d]ER:All All Error!!!!!!\n", kInvalidParam);
    return kInvalidParam;
  }
  char busy[8];
  std::snprintf(busy, sizeof busy, "%s98", tRetCode98[row].prefix);
  int n = 0;
  if (layout < 0)
    n = std::snprintf(buffer, size, "SAT Erro[%06d] Numero de Argumentos errados  SAT L[%04d] F[%s] ", kInvalidParam, 3133,
                      __func__);
  else if (layout == kLayoutWithoutCccc)
    n = std::snprintf(buffer, size, "%d|%s|SAT em processamento, tente novamente.||", session, busy);
  else
    n = std::snprintf(buffer, size, "%d|%s|0000|SAT em processamento, tente novamente.||", session, busy);
  // snprintf returns the length before truncation, so a reply cut to size is measured here instead
  // of taken from n.
  const int len = static_cast<int>(std::strlen(buffer));
  TRACE(pApiLogFileName, kInf, kSiteFull, "All rc[%05d]OK:All Gen 98Return \n\t << API->PC[%05d:%s]\n", 0, len, buffer);
  return n < 0 ? kInvalidParam : len;
}

// Edits in place. With nine pipes the fifth goes: "a|b|c|d||e|f|g|h|i" becomes
// "a|b|c|d|e|f|g|h|i". With another count the last character is dropped, whatever it is.
void removeNewPipe(char* text) {
  if (text == nullptr) return;
  std::size_t pipes = 0;
  char* fifth = nullptr;
  for (char* p = text; *p; ++p)
    if (*p == '|' && ++pipes == 5) fifth = p;
  const std::size_t len = std::strlen(text);
  // The strlen(fifth) bytes from fifth + 1 include the NUL.
  if (pipes == 9)
    std::memmove(fifth, fifth + 1, std::strlen(fifth));
  else if (len > 0)
    text[len - 1] = '\0';
  TRACE(pApiLogFileName, kWrn, kSiteFull, "Win: pcToRemovePipe[%05d:%s]\n", static_cast<int>(std::strlen(text)), text);
}
