#include "emulator/xml.h"

#include <cctype>

namespace {

struct Reader {
  const std::string& s;
  size_t p = 0;
  std::string error;

  bool Fail(const std::string& why) {
    if (error.empty()) error = why + " at offset " + std::to_string(p);
    return false;
  }
  bool StartsWith(const char* t) const { return s.compare(p, std::char_traits<char>::length(t), t) == 0; }
  void SkipSpace() {
    while (p < s.size() && std::isspace(static_cast<unsigned char>(s[p]))) ++p;
  }
  bool SkipUntil(const char* end) {
    const size_t e = s.find(end, p);
    if (e == std::string::npos) return Fail(std::string("missing ") + end);
    p = e + std::char_traits<char>::length(end);
    return true;
  }
  // Prolog, comments and processing instructions between elements.
  bool SkipMisc() {
    for (;;) {
      SkipSpace();
      if (StartsWith("<?")) { if (!SkipUntil("?>")) return false; }
      else if (StartsWith("<!--")) { if (!SkipUntil("-->")) return false; }
      else return true;
    }
  }
  static bool NameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == ':' || c == '.';
  }
  std::string Name() {
    const size_t b = p;
    while (p < s.size() && NameChar(s[p])) ++p;
    return s.substr(b, p - b);
  }
  bool Decode(const std::string& raw, std::string* out) {
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '<') return Fail("'<' in text");
      if (raw[i] != '&') { *out += raw[i]; continue; }
      const size_t e = raw.find(';', i);
      if (e == std::string::npos) return Fail("unterminated entity");
      const std::string ent = raw.substr(i + 1, e - i - 1);
      static const std::pair<const char*, char> kEntities[] = {
          {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
      bool known = false;
      for (const auto& [n, c] : kEntities)
        if (ent == n) { *out += c; known = true; }
      if (!known && ent.size() > 1 && ent[0] == '#') {
        const long v = ent[1] == 'x' ? std::strtol(ent.c_str() + 2, nullptr, 16) : std::strtol(ent.c_str() + 1, nullptr, 10);
        if (v > 0 && v < 128) { *out += static_cast<char>(v); known = true; }
      }
      if (!known) return Fail("unknown entity &" + ent + ";");
      i = e;
    }
    return true;
  }
  std::unique_ptr<XmlNode> Element(int depth) {
    if (depth > 64) { Fail("nesting too deep"); return nullptr; }
    if (p >= s.size() || s[p] != '<') { Fail("expected '<'"); return nullptr; }
    ++p;
    auto node = std::make_unique<XmlNode>();
    node->name = Name();
    if (node->name.empty()) { Fail("element without a name"); return nullptr; }
    for (;;) {
      SkipSpace();
      if (StartsWith("/>")) { p += 2; return node; }
      if (StartsWith(">")) { ++p; break; }
      const std::string attr = Name();
      SkipSpace();
      if (attr.empty() || p >= s.size() || s[p] != '=') { Fail("bad attribute"); return nullptr; }
      ++p;
      SkipSpace();
      if (p >= s.size() || (s[p] != '"' && s[p] != '\'')) { Fail("unquoted attribute"); return nullptr; }
      const char q = s[p++];
      const size_t e = s.find(q, p);
      if (e == std::string::npos) { Fail("unterminated attribute"); return nullptr; }
      std::string value;
      if (!Decode(s.substr(p, e - p), &value)) return nullptr;
      node->attributes.emplace_back(attr, value);
      p = e + 1;
    }
    for (;;) {
      const size_t lt = s.find('<', p);
      if (lt == std::string::npos) { Fail("unclosed <" + node->name + ">"); return nullptr; }
      if (!Decode(s.substr(p, lt - p), &node->text)) return nullptr;
      p = lt;
      if (StartsWith("<!--")) { if (!SkipUntil("-->")) return nullptr; continue; }
      if (StartsWith("</")) {
        p += 2;
        if (Name() != node->name) { Fail("mismatched </...> for <" + node->name + ">"); return nullptr; }
        SkipSpace();
        if (p >= s.size() || s[p] != '>') { Fail("bad closing tag"); return nullptr; }
        ++p;
        return node;
      }
      auto child = Element(depth + 1);
      if (!child) return nullptr;
      node->children.push_back(std::move(child));
    }
  }
};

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

std::unique_ptr<XmlNode> ParseXml(const std::string& text, std::string* error) {
  Reader r{text};
  std::unique_ptr<XmlNode> root;
  if (r.SkipMisc()) root = r.Element(0);
  if (root && r.SkipMisc() && r.p != text.size()) {
    r.Fail("content after the root element");
    root.reset();
  }
  if (!root) *error = r.error.empty() ? "malformed" : r.error;
  return root;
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
