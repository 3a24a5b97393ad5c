// A small XML reader and writer for the documents a SAT device handles:
// elements, attributes and text; a prolog and comments are skipped.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

struct XmlNode {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string text;  // character data, entities decoded
  std::vector<std::unique_ptr<XmlNode>> children;

  const XmlNode* child(const std::string& n) const;
  std::vector<const XmlNode*> all(const std::string& n) const;
  // Text of the descendant at a path such as "prod/vUnCom"; empty when absent.
  std::string at(const std::string& path) const;
  std::string attribute(const std::string& n) const;
  XmlNode& add(const std::string& n, const std::string& text = {});
};

// The root of a well-formed document, or null with the reason in *error.
std::unique_ptr<XmlNode> ParseXml(const std::string& text, std::string* error);
std::string WriteXml(const XmlNode& node);
