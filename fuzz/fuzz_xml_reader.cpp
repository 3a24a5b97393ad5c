// The project's own reader of a CF-e beside libxml2 on the same bytes: it
// must refuse whatever libxml2 refuses, and where both read a document they
// must read the same elements, namespaces, attributes and texts, and write
// the same canonical form of the root and of each of its children.
#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "lib/xml/xml_canonical.h"
#include "lib/xml/xml_document.h"
#include "libxml2_tree.h"

namespace {

// libxml2 hands an attribute's &amp; on as "&#38;", to be written back as
// it came; the value itself holds "&".
std::string Unquirked(std::string value) {
  for (std::size_t at = value.find("&#38;"); at != std::string::npos; at = value.find("&#38;", at + 1))
    value.replace(at, 5, "&");
  return value;
}

// The first difference, by the path of the element where it is; empty when none.
std::string Difference(const XmlElement& mine, const TheirNode& theirs, const std::string& path) {
  const std::string here = path + "/" + theirs.name;
  if (mine.name != theirs.name) return here + ": named " + std::string(mine.name);
  if (mine.text != theirs.text) return here + ": text [" + std::string(mine.text) + "] for [" + theirs.text + "]";
  if (mine.attributeCount != theirs.attributes.size()) return here + ": attributes " + std::to_string(mine.attributeCount);
  for (std::uint32_t i = 0; i < mine.attributeCount; ++i) {
    const auto& [name, value] = theirs.attributes[i];
    const XmlAttribute& a = mine.attributes()[i];
    if (a.local != name || a.value != Unquirked(value))
      return here + "@" + name + ": [" + std::string(a.value) + "] for [" + value + "]";
  }
  const std::vector<const XmlElement*> children = mine.children();
  if (children.size() != theirs.children.size()) return here + ": children " + std::to_string(children.size());
  for (std::size_t i = 0; i < children.size(); ++i)
    if (std::string d = Difference(*children[i], *theirs.children[i], here); !d.empty()) return d;
  return {};
}

// A namespace's name, with the same "&#38;" for "&" as in attributes.
std::string Href(const xmlNs* ns) {
  return ns != nullptr && ns->href != nullptr ? Unquirked(reinterpret_cast<const char*>(ns->href)) : "";
}

// The namespaces of elements and attributes against libxml2's tree.
std::string NamespaceDifference(const XmlElement& mine, const xmlNode* theirs) {
  if (mine.ns != Href(theirs->ns)) return std::string(mine.name) + ": in [" + std::string(mine.ns) + "] for [" + Href(theirs->ns) + "]";
  std::uint32_t i = 0;
  for (const xmlAttr* a = theirs->properties; a != nullptr; a = a->next, ++i)
    if (i >= mine.attributeCount || mine.attributes()[i].ns != Href(a->ns))
      return std::string(mine.name) + "@" + reinterpret_cast<const char*>(a->name) + ": another namespace";
  std::vector<const XmlElement*> children = mine.children();
  std::size_t c = 0;
  for (const xmlNode* n = theirs->children; n != nullptr; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    if (c >= children.size()) return std::string(mine.name) + ": fewer children";
    if (std::string d = NamespaceDifference(*children[c++], n); !d.empty()) return d;
  }
  return {};
}

int InSubtree(void* apex, xmlNodePtr node, xmlNodePtr parent) {
  const xmlNode* at = node != nullptr && node->type != XML_NAMESPACE_DECL && node->type != XML_ATTRIBUTE_NODE ? node : parent;
  for (; at != nullptr; at = at->parent)
    if (at == apex) return 1;
  return 0;
}

// libxml2's canonical form of the element, as a document subset.
bool TheirCanonical(xmlDoc* doc, xmlNode* apex, std::string* out) {
  xmlOutputBufferPtr buffer = xmlAllocOutputBuffer(nullptr);
  if (buffer == nullptr) return false;
  const bool ok = xmlC14NExecute(doc, InSubtree, apex, XML_C14N_1_0, nullptr, 0, buffer) >= 0;
  if (ok) out->assign(reinterpret_cast<const char*>(xmlOutputBufferGetContent(buffer)), xmlOutputBufferGetSize(buffer));
  xmlOutputBufferClose(buffer);
  return ok;
}

std::string CanonicalDifference(const XmlElement& mine, xmlDoc* doc, xmlNode* theirs) {
  std::string ours, why, their;
  // Its "&#38;" in a namespace's name comes out of its canonical form as it went in.
  const auto unquirked = [](std::string s) {
    for (std::size_t at = s.find("&#38;"); at != std::string::npos; at = s.find("&#38;", at + 1)) s.replace(at, 5, "&amp;");
    return s;
  };
  if (CanonicalXml(mine, &ours, &why) && TheirCanonical(doc, theirs, &their) && ours != unquirked(their))
    return std::string(mine.name) + ": canonical [" + ours + "] for [" + their + "]";
  return {};
}

struct DocFree {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};

// Namespaces and canonical forms, where libxml2's tree reads the same bytes.
std::string TreeDifference(const XmlElement& root, const std::string& text) {
  std::unique_ptr<xmlDoc, DocFree> doc(xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                                                     XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  if (!doc) return {};
  xmlNode* top = xmlDocGetRootElement(doc.get());
  if (std::string d = NamespaceDifference(root, top); !d.empty()) return d;
  if (std::string d = CanonicalDifference(root, doc.get(), top); !d.empty()) return d;
  std::size_t c = 0;
  const std::vector<const XmlElement*> children = root.children();
  for (xmlNode* n = top->children; n != nullptr; n = n->next)
    if (n->type == XML_ELEMENT_NODE && c < children.size())
      if (std::string d = CanonicalDifference(*children[c++], doc.get(), n); !d.empty()) return d;
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string why, theirWhy;
  XmlDocument mine;
  const bool read = mine.Read(text, &why);
  const std::unique_ptr<TheirNode> theirs = ReadWithLibxml2(text, &theirWhy);
  if (read && !theirs) {
    std::fprintf(stderr, "read what libxml2 refuses (%s)\n", theirWhy.c_str());
    std::abort();
  }
  // It refuses more in four places: a NUL byte, where libxml2 stops reading,
  // an encoding other than UTF-8, which libxml2 converts from, and, which
  // libxml2 lets pass once it has been told the encoding, a second byte
  // order mark and an XML declaration with no blank before standalone.
  const bool refusesMore = text.find('\0') != std::string::npos || why.find("Unsupported encoding") != std::string::npos ||
                           why.find("Blank needed here") != std::string::npos || text.rfind("\xEF\xBB\xBF\xEF\xBB\xBF", 0) == 0;
  if (!read && theirs && !refusesMore) {
    std::fprintf(stderr, "refused what libxml2 reads (%s)\n", why.c_str());
    std::abort();
  }
  if (!read || !theirs) return 0;
  std::string d = Difference(*mine.root(), *theirs, "");
  if (d.empty()) d = TreeDifference(*mine.root(), text);
  if (!d.empty()) {
    std::fprintf(stderr, "read otherwise than libxml2: %s\n", d.c_str());
    std::abort();
  }
  return 0;
}
