// libxml2, which judges well-formedness (repeated attributes, characters XML
// forbids, mismatched tags, undefined entities) as every other parser does.
// Its SAX interface builds the tree directly.
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <cstring>

#include "libxml2_tree.h"

namespace {

struct Builder {
  std::unique_ptr<TheirNode> root;
  std::vector<TheirNode*> open;  // the elements being read, innermost last
  bool dtd = false;
};

Builder& Of(void* ctx) { return *static_cast<Builder*>(static_cast<xmlParserCtxtPtr>(ctx)->_private); }

std::string Text(const xmlChar* s) { return s != nullptr ? reinterpret_cast<const char*>(s) : ""; }

std::string Qualified(const xmlChar* prefix, const xmlChar* localname) {
  return prefix == nullptr ? Text(localname) : Text(prefix) + ":" + Text(localname);
}

void StartElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar*, int, const xmlChar**,
                  int nbAttributes, int, const xmlChar** attributes) {
  Builder& b = Of(ctx);
  TheirNode* node = nullptr;
  if (b.open.empty()) {
    b.root = std::make_unique<TheirNode>();
    node = b.root.get();
  } else {
    b.open.back()->children.push_back(std::make_unique<TheirNode>());
    node = b.open.back()->children.back().get();
  }
  node->name = Qualified(prefix, localname);
  // Five pointers an attribute: local name, prefix, URI, value, end of value.
  node->attributes.reserve(static_cast<size_t>(nbAttributes));
  for (int i = 0; i < nbAttributes; ++i) {
    const xmlChar** a = attributes + 5 * i;
    node->attributes.emplace_back(Text(a[0]), std::string(reinterpret_cast<const char*>(a[3]),
                                                          static_cast<size_t>(a[4] - a[3])));
  }
  b.open.push_back(node);
}

void EndElement(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) { Of(ctx).open.pop_back(); }

void Characters(void* ctx, const xmlChar* ch, int len) {
  Builder& b = Of(ctx);
  if (!b.open.empty()) b.open.back()->text.append(reinterpret_cast<const char*>(ch), static_cast<size_t>(len));
}

// A DOCTYPE is refused where it begins: nothing it declares is read, so no
// entity of it is ever expanded (a billion laughs costs nothing).
void InternalSubset(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
  Of(ctx).dtd = true;
  xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
}

void Quiet(void*, const char*, ...) {}

xmlSAXHandler Handler() {
  xmlSAXHandler h;
  std::memset(&h, 0, sizeof h);
  h.initialized = XML_SAX2_MAGIC;
  h.startElementNs = StartElement;
  h.endElementNs = EndElement;
  h.characters = Characters;
  h.cdataBlock = Characters;
  h.internalSubset = InternalSubset;
  h.warning = Quiet;
  h.error = Quiet;
  return h;
}

struct ContextFree {
  void operator()(xmlParserCtxtPtr c) const { xmlFreeParserCtxt(c); }
};

// Each thread keeps one parser context and resets it for every document:
// making a context makes a dictionary, and libxml2 makes and frees those
// under one lock for the whole process, which stalls many threads at once.
xmlParserCtxtPtr ThreadContext() {
  thread_local std::unique_ptr<xmlParserCtxt, ContextFree> ctxt(xmlNewParserCtxt());
  return ctxt.get();
}

// The context reset and given the text to read, as a memory parser starts.
bool ReadFrom(xmlParserCtxtPtr ctxt, const std::string& text) {
  xmlCtxtReset(ctxt);
  xmlParserInputBufferPtr buffer =
      xmlParserInputBufferCreateMem(text.data(), static_cast<int>(text.size()), XML_CHAR_ENCODING_NONE);
  if (buffer == nullptr) return false;
  xmlParserInputPtr input = xmlNewIOInputStream(ctxt, buffer, XML_CHAR_ENCODING_NONE);
  if (input == nullptr) {
    xmlFreeParserInputBuffer(buffer);
    return false;
  }
  return inputPush(ctxt, input) >= 0;
}

}  // namespace

std::unique_ptr<TheirNode> ReadWithLibxml2(const std::string& text, std::string* error) {
  static const xmlSAXHandler kHandler = Handler();
  Builder builder;
  xmlParserCtxtPtr ctxt = ThreadContext();
  if (ctxt == nullptr || ctxt->sax == nullptr || !ReadFrom(ctxt, text)) {
    *error = "sem memória";
    return nullptr;
  }
  *ctxt->sax = kHandler;
  ctxt->userData = ctxt;
  ctxt->_private = &builder;
  // Nothing is fetched and no external entity is loaded.
  xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  xmlSwitchEncoding(ctxt, XML_CHAR_ENCODING_UTF8);
  const int rc = xmlParseDocument(ctxt);
  ctxt->_private = nullptr;
  if (builder.dtd) {
    *error = "a DTD is not allowed";
    return nullptr;
  }
  // A name whose prefix is bound to no namespace is a namespace error,
  // which libxml2 reports and reads on: refused here as XML's own.
  if (rc != 0 || !ctxt->wellFormed || !ctxt->nsWellFormed || !builder.root) {
    const xmlError* e = xmlCtxtGetLastError(ctxt);
    std::string why = e != nullptr && e->message != nullptr ? e->message : "malformed";
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    *error = e != nullptr ? "line " + std::to_string(e->line) + " column " + std::to_string(e->int2) + ": " + why : why;
    return nullptr;
  }
  return std::move(builder.root);
}
