// A device's reply line read by the tools: its fields, its return code, what
// it says to a person; and the CF-e XML of what tavsat-extrato is given, a
// CF-e XML or a reply line that carries one, told apart by their content.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The CF-e XML of input, or false with the reason: a reply line with an error
// code names its return code and detail code.
bool DocumentOf(std::string_view input, std::string* xml, std::string* error);

// A reply line's fields, split at every "|".
std::vector<std::string_view> ReplyFields(std::string_view line);
// Non-empty and nothing but the digits 0-9.
bool AllDigits(std::string_view s);
// The library's own failure text ("SAT Erro[...") instead of a device's reply.
bool IsLibraryFailure(std::string_view reply);
// The five characters after a reply's first "|", its return code; empty
// when it has no "|".
std::string_view ReturnCodeOf(std::string_view reply);
// A reply's message to a person: the field after the return code, or after
// the detail code (CCCC) in the replies that carry one; empty when it has none.
std::string_view MessageOf(std::string_view reply);
// For a person, a reply that is not the one asked for: the library's failure
// text as it is, else "the device answered <return code> (<message>)".
std::string AnswerOf(std::string_view reply);
