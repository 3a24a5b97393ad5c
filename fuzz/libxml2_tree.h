// libxml2's reading of a document, the judge the project's own reader is
// held to: its elements, attributes (by local name) and texts as a tree.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

struct TheirNode {
  std::string name;  // as written, with its prefix
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string text;  // character data, entities decoded
  std::vector<std::unique_ptr<TheirNode>> children;
};

// The root of a document libxml2 reads as well-formed (namespaces too), or
// null with the reason; a DTD is refused.
std::unique_ptr<TheirNode> ReadWithLibxml2(const std::string& text, std::string* error);
