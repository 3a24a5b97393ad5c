// The element tree of the documents a SAT device handles, and its writer.
#include "emulator/xml.h"


namespace {

// Goes character by character, so the ampersands it inserts are not escaped again. The apostrophe
// can stay because WriteXml puts attribute values in double quotes.
std::string Escape(const std::string& t) {
  std::string out;
  for (char c : t) {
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

}  // namespace

// Looks at direct children only and returns the first. The pointer belongs to this node and lasts
// no longer than it.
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

// Takes the first child of each name on the way down, so repeated elements need all(). For
// "prod/NCM" b goes 0, 5, 9 and the loop ends past the length 8.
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

// The reference stays valid when more children are added, since the vector holds pointers and the
// nodes themselves don't move.
XmlNode& XmlNode::add(const std::string& n, const std::string& t) {
  children.push_back(std::make_unique<XmlNode>());
  children.back()->name = n;
  children.back()->text = t;
  return *children.back();
}

std::string WriteXml(const XmlNode& node) {
  std::string out = "<" + node.name;
  for (const auto& [k, v] : node.attributes) out += " " + k + "=\"" + Escape(v) + "\"";
  if (node.children.empty() && node.text.empty()) return out + "/>";
  out += ">";
  // Text of an element with children is only layout; it is not kept.
  if (node.children.empty()) out += Escape(node.text);
  for (const auto& c : node.children) out += WriteXml(*c);
  return out + "</" + node.name + ">";
}
