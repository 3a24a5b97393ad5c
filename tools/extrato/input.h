// What tavsat-extrato is given: a CF-e XML, or a device's reply line that
// carries one in Base64, told apart by their content.
#pragma once

#include <string>
#include <string_view>

// The CF-e XML of input, or false with the reason: a reply line with an error
// code names its return code and detail code.
bool DocumentOf(std::string_view input, std::string* xml, std::string* error);
