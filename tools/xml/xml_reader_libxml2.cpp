// The device's XML parser on Linux: libxml2, which judges well-formedness
// (repeated attributes, characters XML forbids, mismatched tags, undefined
// entities) as every other parser does.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include "xml/xml.h"

namespace {

struct DocFree {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};

// Keeps the prefix as written, such as "ds:Signature"; an element in a default namespace has no
// prefix and stays plain.
std::string QualifiedName(const xmlNode* n) {
  const auto* name = reinterpret_cast<const char*>(n->name);
  if (n->ns == nullptr || n->ns->prefix == nullptr) return name;
  return std::string(reinterpret_cast<const char*>(n->ns->prefix)) + ":" + name;
}

// Recurses once for each level of elements; libxml2's own depth limit, which the options leave on,
// bounds it.
std::unique_ptr<XmlNode> Convert(const xmlDoc* doc, const xmlNode* element) {
  auto node = std::make_unique<XmlNode>();
  node->name = QualifiedName(element);
  // Namespace declarations are not in this list, and a->name lacks the prefix: xsi:type is stored
  // as "type".
  for (const xmlAttr* a = element->properties; a != nullptr; a = a->next) {
    // The 1 has entity references replaced by their text. The string is a copy the caller must
    // free, and null for an empty value.
    xmlChar* value = xmlNodeListGetString(const_cast<xmlDoc*>(doc), a->children, 1);
    node->attributes.emplace_back(reinterpret_cast<const char*>(a->name),
                                  value != nullptr ? reinterpret_cast<const char*>(value) : "");
    xmlFree(value);
  }
  // Text around child elements is joined: "a", a child, then "b" gives "ab". Comments and
  // processing instructions are dropped.
  for (const xmlNode* c = element->children; c != nullptr; c = c->next) {
    if (c->type == XML_ELEMENT_NODE)
      node->children.push_back(Convert(doc, c));
    else if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content != nullptr)
      node->text += reinterpret_cast<const char*>(c->content);
  }
  return node;
}

}  // namespace

std::unique_ptr<XmlNode> ParseXml(const std::string& text, std::string* error) {
  // Nothing is fetched and no external entity is loaded.
  constexpr int kOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  std::unique_ptr<xmlDoc, DocFree> doc(
      xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8", kOptions));
  // For a parser error int2 holds the column.
  if (!doc) {
    const xmlError* e = xmlGetLastError();
    std::string why = e != nullptr && e->message != nullptr ? e->message : "malformed";
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    *error = e != nullptr ? "linha " + std::to_string(e->line) + " coluna " + std::to_string(e->int2) + ": " + why : why;
    return nullptr;
  }
  // A DOCTYPE creates this subset even when it declares nothing, so its presence alone is enough
  // to refuse the document before the tree is built.
  if (doc->intSubset != nullptr) {
    *error = "DTD não permitida";
    return nullptr;
  }
  return Convert(doc.get(), xmlDocGetRootElement(doc.get()));
}
