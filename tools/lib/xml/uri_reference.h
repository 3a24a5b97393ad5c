// Whether a text is a URI reference by RFC 3986's grammar, as libxml2 holds
// a namespace's name to it.
#pragma once

#include <string_view>

// An absolute URI, else a relative reference, and nothing left over.
bool IsUriReference(std::string_view text);
