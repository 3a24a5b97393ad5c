// The documents the emulated device handles as a tree of elements,
// attributes and text: read through the tools' own reader (on Linux and
// Windows alike), built by the device and written in canonical form.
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

// The root of a well-formed document, or null with the reason in *error
// (where the reader found the fault). A document with a DTD is refused: a
// device's input never has one.
std::unique_ptr<XmlNode> ParseXml(const std::string& text, std::string* error);
// The element in canonical XML (C14N 1.0, without comments): attributes in
// order, no empty-element tags, canonical escaping.
std::string WriteXml(const XmlNode& node);
