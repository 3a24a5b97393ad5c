// The element tree of the documents a SAT device handles, and its writer.
#include "xml/xml.h"

#include <algorithm>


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

std::string HtmlEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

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
