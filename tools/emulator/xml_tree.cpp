// The element tree of the documents a SAT device handles, its reading and its writer.
#include "emulator/xml_tree.h"

#include <algorithm>

#include "lib/xml/xml_document.h"

namespace {

// Escaping of canonical XML: the written document is its own canonical form,
// so the digest of what is sent is the digest of what a verifier computes.
std::string EscapeText(const std::string& t) {
  std::string out;
  for (char c : t) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\r': out += "&#xD;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

namespace {

std::string EscapeAttribute(const std::string& t) {
  std::string out;
  for (char c : t) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '"': out += "&quot;"; break;
      case '\t': out += "&#x9;"; break;
      case '\n': out += "&#xA;"; break;
      case '\r': out += "&#xD;"; break;
      default: out += c;
    }
  }
  return out;
}

using Attribute = std::pair<std::string, std::string>;

// Namespace declarations first, then the attributes by name.
bool CanonicalOrder(const Attribute& a, const Attribute& b) {
  const bool nsA = a.first == "xmlns" || a.first.rfind("xmlns:", 0) == 0;
  const bool nsB = b.first == "xmlns" || b.first.rfind("xmlns:", 0) == 0;
  if (nsA != nsB) return nsA;
  return a.first < b.first;
}

}  // namespace

const XmlNode* XmlNode::child(const std::string& n) const {
  for (const auto& c : children)
    if (c->name == n) return c.get();
  return nullptr;
}

std::vector<const XmlNode*> XmlNode::all(const std::string& n) const {
  std::vector<const XmlNode*> out;
  for (const auto& c : children)
    if (c->name == n) out.push_back(c.get());
  return out;
}

std::string XmlNode::at(const std::string& path) const {
  const XmlNode* n = this;
  for (size_t b = 0; n != nullptr && b <= path.size();) {
    const size_t e = std::min(path.find('/', b), path.size());
    n = n->child(path.substr(b, e - b));
    b = e + 1;
  }
  return n ? n->text : std::string();
}

std::string XmlNode::attribute(const std::string& n) const {
  for (const auto& [k, v] : attributes)
    if (k == n) return v;
  return {};
}

XmlNode& XmlNode::add(const std::string& n, const std::string& t) {
  children.push_back(std::make_unique<XmlNode>());
  children.back()->name = n;
  children.back()->text = t;
  return *children.back();
}

std::string WriteXml(const XmlNode& node) {
  std::vector<Attribute> attributes = node.attributes;
  std::sort(attributes.begin(), attributes.end(), CanonicalOrder);
  std::string out = "<" + node.name;
  for (const auto& [k, v] : attributes) out += " " + k + "=\"" + EscapeAttribute(v) + "\"";
  out += ">";
  // Text of an element with children is only layout; it is not kept.
  if (node.children.empty()) out += EscapeText(node.text);
  for (const auto& c : node.children) out += WriteXml(*c);
  return out + "</" + node.name + ">";
}

namespace {

// An element and its descendants as the device's tree: names as written,
// attributes by local name, the element's own character data.
void Copy(const XmlElement& from, XmlNode* to) {
  to->name = std::string(from.name);
  to->text = std::string(from.text);
  to->attributes.reserve(from.attributeCount);
  for (std::uint32_t i = 0; i < from.attributeCount; ++i)
    to->attributes.emplace_back(std::string(from.attributes()[i].local), std::string(from.attributes()[i].value));
  for (const XmlElement* child : from.children()) {
    to->children.push_back(std::make_unique<XmlNode>());
    Copy(*child, to->children.back().get());
  }
}

}  // namespace

std::unique_ptr<XmlNode> ParseXml(const std::string& text, std::string* error) {
  XmlDocument document;
  if (!document.Read(text, error)) return nullptr;
  auto root = std::make_unique<XmlNode>();
  Copy(*document.root(), root.get());
  return root;
}
