// A document read once and only looked at, as the tools read a CF-e: by the
// project's own reader, one pass over the bytes into one array of elements,
// whose names, attribute values and texts are views of the input wherever no
// reference had to be replaced. It refuses what the tree's parser refuses: a
// DTD, a name or a character that XML forbids, a repeated attribute, an
// undefined entity, mismatched tags, and elements nested deeper than 256.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

class XmlDocument;

struct XmlElement {
  const XmlDocument* document = nullptr;
  std::string_view name;  // as written, with its prefix
  std::string_view text;  // the element's own character data, references replaced
  std::uint32_t firstAttribute = 0, attributeCount = 0;
  std::uint32_t firstChild = 0, nextSibling = 0;  // 0: none (the root is never a child)

  const XmlElement* child(std::string_view n) const;
  std::vector<const XmlElement*> all(std::string_view n) const;
  std::vector<const XmlElement*> children() const;
  // Text of the descendant at a path such as "prod/vUnCom"; empty when absent.
  std::string at(std::string_view path) const;
  // By local name, as namespaces are read: xmlns declarations are none.
  std::string attribute(std::string_view n) const;
};

class XmlDocument {
 public:
  // False with where and why in *error ("line 3 column 7: ..."), or "a DTD is not allowed".
  bool Read(std::string_view text, std::string* error);
  const XmlElement* root() const { return elements_.empty() ? nullptr : &elements_[0]; }

 private:
  friend struct XmlElement;
  friend class XmlReader;
  struct Attribute {
    std::string_view name, value;
  };
  std::vector<XmlElement> elements_;
  std::vector<Attribute> attributes_;
  std::deque<std::string> decoded_;  // texts and values whose references were replaced
};
