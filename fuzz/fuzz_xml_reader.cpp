// The project's own reader of a CF-e beside libxml2 on the same bytes: it
// must refuse whatever libxml2 refuses, and where both read a document they
// must read the same elements, attributes and texts.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "xml/xml.h"
#include "xml/xml_document.h"

namespace {

// libxml2 hands an attribute's &amp; on as "&#38;", to be written back as
// it came; the value itself holds "&".
std::string Unquirked(std::string value) {
  for (std::size_t at = value.find("&#38;"); at != std::string::npos; at = value.find("&#38;", at + 1))
    value.replace(at, 5, "&");
  return value;
}

// The first difference, by the path of the element where it is; empty when none.
std::string Difference(const XmlElement& mine, const XmlNode& theirs, const std::string& path) {
  const std::string here = path + "/" + theirs.name;
  if (mine.name != theirs.name) return here + ": named " + std::string(mine.name);
  if (mine.text != theirs.text) return here + ": text [" + std::string(mine.text) + "] for [" + theirs.text + "]";
  if (mine.attributeCount != theirs.attributes.size()) return here + ": attributes " + std::to_string(mine.attributeCount);
  for (const auto& [name, value] : theirs.attributes)
    if (mine.attribute(name) != Unquirked(value))
      return here + "@" + name + ": [" + mine.attribute(name) + "] for [" + value + "]";
  const std::vector<const XmlElement*> children = mine.children();
  if (children.size() != theirs.children.size()) return here + ": children " + std::to_string(children.size());
  for (std::size_t i = 0; i < children.size(); ++i)
    if (std::string d = Difference(*children[i], *theirs.children[i], here); !d.empty()) return d;
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string why, theirWhy;
  XmlDocument mine;
  const bool read = mine.Read(text, &why);
  const std::unique_ptr<XmlNode> theirs = ParseXml(text, &theirWhy);
  if (read && !theirs) {
    std::fprintf(stderr, "read what libxml2 refuses (%s)\n", theirWhy.c_str());
    std::abort();
  }
  // It refuses more in two places: a NUL byte, where libxml2 stops reading,
  // and an encoding other than UTF-8, which libxml2 converts from.
  const bool refusesMore = text.find('\0') != std::string::npos || why.find("Unsupported encoding") != std::string::npos;
  if (!read && theirs && !refusesMore) {
    std::fprintf(stderr, "refused what libxml2 reads (%s)\n", why.c_str());
    std::abort();
  }
  if (const std::string d = read ? Difference(*mine.root(), *theirs, "") : ""; !d.empty()) {
    std::fprintf(stderr, "read otherwise than libxml2: %s\n", d.c_str());
    std::abort();
  }
  return 0;
}
