// CNPJ and CPF check digits by the federal revenue's modulo-11 rules, for
// the bare and the punctuated forms.
#include <cstring>
#include <string>

#include "zyt_utils/zyt_utils.h"

namespace {

// 0 for a remainder of 0 or 1, else 11 minus the remainder.
int DigitOf(int sum) {
  // A sum of 102 leaves 3 and gives 8; a sum of 120 leaves 10 and gives 1. The result is thus a
  // single digit.
  const int r = sum % 11;
  return r < 2 ? 0 : 11 - r;
}

// The length of a text alone decides which form it is read as. Separators are skipped wherever
// they stand in the punctuated form, so the number of digits left has to be checked afterwards.
struct Form {
  std::size_t bare, punctuated;  // lengths
  const char* separators;
};

// The digits of a text of one of the two forms. 0, or which rule failed:
// 1 punctuated form with a stray character, 2 bare form with a non-digit,
// 3 too short, 4 too long.
int CollectDigits(const char* text, const Form& form, std::string* digits) {
  const std::size_t len = std::strlen(text);
  // Matters only for a text of neither length: a dot means it is measured against the punctuated
  // form.
  const bool dotted = std::strchr(text, '.') != nullptr;
  if (len == form.punctuated) {
    for (const char* p = text; *p; ++p) {
      if (std::strchr(form.separators, *p) != nullptr) continue;
      if (*p < '0' || *p > '9') return 1;
      *digits += *p;
    }
    return 0;
  }
  if (len == form.bare) {
    for (const char* p = text; *p; ++p)
      if (*p < '0' || *p > '9') return 2;
    *digits = text;
    return 0;
  }
  // For a CPF, 12 characters with a dot are measured against 14 and are too short; 12 without one
  // are measured against 11 and are too long. Equality cannot occur here, as both lengths have
  // returned above.
  const std::size_t limit = dotted ? form.punctuated : form.bare;
  return len < limit ? 3 : 4;
}

// Traces a rejected form of a CNPJ or CPF text and gives its code: base - 1
// to base - 4 for the rules of CollectDigits.
std::int32_t FormError(int rule, const char* label, std::int32_t base, const char* text, const char* caller) {
  // Indexed by rule - 1, so the order follows the rules of CollectDigits. Each format must take
  // the same four arguments, because the compiler's check is switched off for the call below.
  static constexpr const char* kFormats[] = {" rc[%06d]ER Formated %s[%02d:%s]INVALID!!!\n",
                                             " rc[%06d]ER Numeric   %s[%02d:%s]INVALID!!!\n",
                                             " rc[%06d]ER -------   %s[%02d:%s]too short\n",
                                             " rc[%06d]ER -------   %s[%02d:%s]Too Big \n"};
  // With base -3001, rule 2 gives -3003; the base itself is the code for a null text.
  const std::int32_t rc = base - rule;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  TRACE_AS(caller, pZytUtilsLogFile, kInf, kSiteFunc, kFormats[rule - 1], rc, label, static_cast<int>(std::strlen(text)),
           text);
#pragma GCC diagnostic pop
  return rc;
}

}  // namespace

std::int32_t ZYT_Check_CNPJ(const char* text) {
  if (text == nullptr) {
    TRACE(pZytUtilsLogFile, kErr, kSiteFunc, " rc[%06d]ER pCNPJ=NULL\n", -3001);
    return -3001;
  }
  std::string d;
  const int len = static_cast<int>(std::strlen(text));
  if (const int rule = CollectDigits(text, Form{14, 18, "./-"}, &d)) return FormError(rule, "CNPJ", -3001, text, __func__);
  // Separators that leave other than 14 digits are not a CNPJ.
  if (d.size() != 14) {
    TRACE(pZytUtilsLogFile, kInf, kSiteFunc, " rc[%06d]ER Formated CNPJ[%02d:%s]INVALID!!!\n", -3006, len, text);
    return -3006;
  }
  // Worked example, 11.222.333/0001-81: the first weights give 102, remainder 3, digit 8. The
  // second give 104, and 8 * 2 makes 120, remainder 10, digit 1.
  static constexpr int kFirst[] = {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
  static constexpr int kSecond[] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3};
  int s1 = 0, s2 = 0;
  for (int i = 0; i < 12; ++i) {
    s1 += (d[static_cast<std::size_t>(i)] - '0') * kFirst[i];
    s2 += (d[static_cast<std::size_t>(i)] - '0') * kSecond[i];
  }
  const int dv1 = DigitOf(s1);
  // The first check digit is the thirteenth digit of the second sum, with weight 2. The calculated
  // one is used, not the one in the text.
  const int dv2 = DigitOf(s2 + dv1 * 2);
  if (d[12] - '0' == dv1 && d[13] - '0' == dv2) {
    TRACE(pZytUtilsLogFile, kInf, kSiteFunc, " rc[%06d]OK CNPJ[%02d:%s]VERYFY:SUCCESS!!!\n", 0, 14, d.c_str());
    return 0;
  }
  TRACE(pZytUtilsLogFile, kErr, kSiteFunc, " rc[%06d]ER \n\t CNPJ[%02d:%s]VERYFY:FAILED\n\t   DV[%d%d]\n\t   DV[%d%d]Calc\n",
        -3007, 14, d.c_str(), d[12] - '0', d[13] - '0', dv1, dv2);
  return -3007;
}

// Gives a digit from 0 to 9, or -3017, so callers can tell failure by the sign. The characters are
// not tested here: they must already be digits.
std::int32_t ZYT_GetCPFCheckDigit(const char* digits, std::int32_t weight) {
  if (digits == nullptr) {
    TRACE(pZytUtilsLogFile, kErr, kSiteFunc, " rc[%06d]ER pCPF=NULL\n", -3017);
    return -3017;
  }
  const int len = static_cast<int>(std::strlen(digits));
  if (len != 11) {
    TRACE(pZytUtilsLogFile, kErr, kSiteFunc, " rc[%06d]ER pCPF[%02d:%s]Invalid Len Expected 11\n", -3017, len, digits);
    return -3017;
  }
  int sum = 0;
  // Weight 10 covers the first nine digits and weight 11 the first ten, the last of them always
  // with weight 2. The bound of 11 keeps a larger weight inside the text.
  for (int i = 0, w = weight; w >= 2 && i < 11; ++i, --w) sum += (digits[i] - '0') * w;
  return DigitOf(sum);
}

std::int32_t ZYT_Check_CPF(const char* text) {
  if (text == nullptr) {
    TRACE(pZytUtilsLogFile, kErr, kSiteFunc, " rc[%06d]ER pCPF=NULL\n", -3011);
    return -3011;
  }
  std::string d;
  if (const int rule = CollectDigits(text, Form{11, 14, ".-"}, &d)) return FormError(rule, "CPF", -3011, text, __func__);
  // This call also rejects a punctuated text whose separators leave other than 11 digits, so that
  // case comes back as -3017. For 111.444.777-35 the sum is 162, remainder 8, digit 3.
  const std::int32_t dv1 = ZYT_GetCPFCheckDigit(d.c_str(), 10);
  // Weight 11 takes in the text's own first check digit. In the example 198 + 3 * 2 = 204,
  // remainder 6, digit 5. A wrong first digit still fails, because dv1 is compared as well.
  const std::int32_t dv2 = dv1 < 0 ? dv1 : ZYT_GetCPFCheckDigit(d.c_str(), 11);
  if (dv2 < 0) {
    TRACE(pZytUtilsLogFile, kInf, kSiteFunc, " rc[%06d]ER -------   CPF[%02d:%s]INVALID!!!\n", dv2,
          static_cast<int>(d.size()), d.c_str());
    return dv2;
  }
  // Indexing up to d[10] relies on the length test in ZYT_GetCPFCheckDigit having passed.
  const int given = (d[9] - '0') * 10 + (d[10] - '0');
  const int calc = dv1 * 10 + dv2;
  if (given == calc) {
    TRACE(pZytUtilsLogFile, kInf, kSiteFunc,
          " rc[%06d]OK \n\t          CPF[%02d:%s]VERYFY:PASS\n\t     ickDigit[%02d]\n\t iCalcCkDigit[%02d]Calc\n", 0, 11,
          d.c_str(), given, calc);
    return 0;
  }
  TRACE(pZytUtilsLogFile, kErr, kSiteFunc,
        " rc[%06d]ER \n\t          CPF[%02d:%s]VERYFY:FAIL\n\t     iCkDigit[%02d]\n\t iCalcCkDigit[%02d]Calc\n", -3007, 11,
        d.c_str(), given, calc);
  return -3007;
}
