// Texts for an HTML page: the hub's status page, the receipt's HTML.
#pragma once

#include <string>

// A text escaped for an HTML page, as element content or a quoted attribute.
std::string HtmlEscaped(const std::string& text);
