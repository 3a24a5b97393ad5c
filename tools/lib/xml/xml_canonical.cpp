// Canonical XML 1.0 of a subtree, written from the reader's elements: each
// element with the namespace declarations that change what its output parent
// had in force, and its attributes sorted by namespace and local name.
#include "lib/xml/xml_canonical.h"

#include <algorithm>
#include <vector>

namespace {

// The bindings in force: prefix (empty for the default) to namespace.
using Bindings = std::vector<XmlNamespace>;

std::string_view Bound(const Bindings& b, std::string_view prefix) {
  for (auto it = b.rbegin(); it != b.rend(); ++it)
    if (it->prefix == prefix) return it->uri;
  return {};
}

// The bindings of e's parent with e's own declarations applied.
Bindings InForce(const Bindings& parent, const XmlElement& e) {
  Bindings out = parent;
  for (std::uint32_t i = 0; i < e.namespaceCount; ++i) {
    const XmlNamespace& n = e.namespaces()[i];
    const auto same = std::find_if(out.begin(), out.end(), [&](const XmlNamespace& b) { return b.prefix == n.prefix; });
    if (same != out.end()) same->uri = n.uri;
    else out.push_back(n);
  }
  return out;
}

void Escaped(std::string_view text, bool attribute, std::string* out) {
  for (const char c : text) {
    switch (c) {
      case '&': *out += "&amp;"; break;
      case '<': *out += "&lt;"; break;
      case '>': attribute ? *out += c : *out += "&gt;"; break;
      case '"': attribute ? *out += "&quot;" : *out += c; break;
      case '\t': attribute ? *out += "&#x9;" : *out += c; break;
      case '\n': attribute ? *out += "&#xA;" : *out += c; break;
      case '\r': *out += "&#xD;"; break;
      default: *out += c;
    }
  }
}

class Writer {
 public:
  explicit Writer(std::string* out) : out_(*out) {}

  // The apex: every binding in force is written on it, and the xml:
  // attributes of its ancestors are its own unless it has them.
  bool Apex(const XmlElement& apex, std::string* why) {
    std::vector<const XmlElement*> line;
    for (const XmlElement* a = apex.parentElement(); a != nullptr; a = a->parentElement()) line.push_back(a);
    Bindings parent;
    for (auto a = line.rbegin(); a != line.rend(); ++a) parent = InForce(parent, **a);
    std::vector<XmlAttribute> inherited;
    for (const XmlElement* a : line)
      for (std::uint32_t i = 0; i < a->attributeCount; ++i) {
        const XmlAttribute& x = a->attributes()[i];
        const bool known = apex.findAttribute(x.local, x.ns) != nullptr ||
                           std::any_of(inherited.begin(), inherited.end(), [&](const XmlAttribute& y) { return y.local == x.local; });
        if (x.ns == kXmlNamespace && !known) inherited.push_back(x);
      }
    return Element(apex, Bindings{}, parent, inherited, why);
  }

 private:
  // rendered: what the output parent has written; parent: what it has in force.
  bool Element(const XmlElement& e, const Bindings& rendered, const Bindings& parent,
               const std::vector<XmlAttribute>& extra, std::string* why) {
    if (e.instructions) {
      *why = "the element " + std::string(e.name) + " holds a processing instruction";
      return false;
    }
    const Bindings inForce = InForce(parent, e);
    Bindings written;
    for (const XmlNamespace& n : inForce)
      if (Bound(rendered, n.prefix) != n.uri) written.push_back(n);
    std::sort(written.begin(), written.end(), [](const XmlNamespace& a, const XmlNamespace& b) { return a.prefix < b.prefix; });
    std::vector<XmlAttribute> attributes(e.attributes(), e.attributes() + e.attributeCount);
    attributes.insert(attributes.end(), extra.begin(), extra.end());
    std::sort(attributes.begin(), attributes.end(), [](const XmlAttribute& a, const XmlAttribute& b) {
      return a.ns != b.ns ? a.ns < b.ns : a.local < b.local;
    });
    out_ += '<';
    out_ += e.name;
    for (const XmlNamespace& n : written) {
      out_ += n.prefix.empty() ? " xmlns" : " xmlns:";
      out_ += n.prefix;
      out_ += "=\"";
      Escaped(n.uri, true, &out_);
      out_ += '"';
    }
    for (const XmlAttribute& a : attributes) {
      out_ += ' ';
      out_ += a.name;
      out_ += "=\"";
      Escaped(a.value, true, &out_);
      out_ += '"';
    }
    out_ += '>';
    Escaped(e.head, false, &out_);
    for (const XmlElement* c : e.children()) {
      if (!Element(*c, inForce, inForce, {}, why)) return false;
      Escaped(c->tail, false, &out_);
    }
    out_ += "</";
    out_ += e.name;
    out_ += '>';
    return true;
  }

  std::string& out_;
};

}  // namespace

bool CanonicalXml(const XmlElement& apex, std::string* out, std::string* why) {
  out->clear();
  return Writer(out).Apex(apex, why);
}
