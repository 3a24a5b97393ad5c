// Taxpayer numbers: CNPJ and CPF check digits.
#pragma once

#include <cstdint>

// 0 when the check digits match.
std::int32_t ZYT_Check_CNPJ(const char* text);  // -3006: separators leave other than 14 digits
std::int32_t ZYT_Check_CPF(const char* text);
std::int32_t ZYT_GetCPFCheckDigit(const char* digits, std::int32_t weight);
