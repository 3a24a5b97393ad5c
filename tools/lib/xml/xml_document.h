// A document read once and only looked at, as the tools read a CF-e and the
// emulator what it is sent: by the project's own reader, one pass over the
// bytes into one array of elements, whose names, attribute values and texts
// are views of the input wherever no reference had to be replaced. It refuses
// what libxml2 refuses (the fuzz target holds it to that): a DTD, a name or a character that XML forbids, a repeated attribute, an
// undefined entity, mismatched tags, elements nested deeper than 256, and a
// name whose prefix no namespace declaration binds.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

class XmlDocument;

// Names are matched by namespace and local name, as XML namespaces read
// them: an empty namespace is none, and a prefix is only a way to write one.
struct XmlAttribute {
  std::string_view name;  // as written, with its prefix
  std::string_view local, ns, value;
};

// A namespace declaration as written on an element: xmlns="uri" (an empty
// prefix) or xmlns:prefix="uri".
struct XmlNamespace {
  std::string_view prefix, uri;
};

struct XmlElement {
  const XmlDocument* document = nullptr;
  std::string_view name;   // as written, with its prefix
  std::string_view local;  // the name without its prefix
  std::string_view ns;     // the namespace it is in; empty: none
  std::string_view text;   // the element's own character data, references replaced
  std::string_view head;   // the character data before its first child (all of text when it has none)
  std::string_view tail;   // the character data after it, up to its next sibling or its parent's end
  std::uint32_t firstAttribute = 0, attributeCount = 0;
  std::uint32_t firstNamespace = 0, namespaceCount = 0;
  std::uint32_t parent = 0, firstChild = 0, nextSibling = 0;  // 0: none (the root is no element's child)
  bool instructions = false;  // a processing instruction stands among its children

  // Children and descendants by local name, in no namespace unless one is given.
  const XmlElement* child(std::string_view local, std::string_view ns = {}) const;
  std::vector<const XmlElement*> all(std::string_view local, std::string_view ns = {}) const;
  std::vector<const XmlElement*> children() const;
  // Text of the descendant at a path such as "prod/vUnCom"; empty when absent.
  std::string at(std::string_view path) const;
  // An attribute's value by local name, in no namespace unless one is given.
  std::string attribute(std::string_view local, std::string_view ns = {}) const;
  const XmlAttribute* findAttribute(std::string_view local, std::string_view ns = {}) const;
  const XmlAttribute* attributes() const;
  const XmlNamespace* namespaces() const;
  const XmlElement* parentElement() const;
  bool isRoot() const;
};

class XmlDocument {
 public:
  // False with where and why in *error ("line 3 column 7: ..."), or "a DTD is not allowed".
  bool Read(std::string_view text, std::string* error);
  const XmlElement* root() const { return elements_.empty() ? nullptr : &elements_[0]; }
  // Every element, in document order (the root first).
  const std::vector<XmlElement>& elements() const { return elements_; }

 private:
  friend struct XmlElement;
  friend class XmlReader;
  std::vector<XmlElement> elements_;
  std::vector<XmlAttribute> attributes_;
  std::vector<XmlNamespace> namespaces_;
  std::deque<std::string> decoded_;  // texts and values whose references were replaced
};

// The namespaces that XML itself gives a meaning.
inline constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";
inline constexpr std::string_view kXmlnsNamespace = "http://www.w3.org/2000/xmlns/";
