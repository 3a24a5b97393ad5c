// Documents read back by libxml2 rather than by the emulator's own tree.
#pragma once

#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <string>

// The string value of an XPath expression over a document.
class XPathReader {
 public:
  explicit XPathReader(const std::string& xml)
      : doc_(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, "UTF-8", XML_PARSE_NONET)),
        context_(doc_ ? xmlXPathNewContext(doc_) : nullptr) {}
  ~XPathReader() {
    xmlXPathFreeContext(context_);
    xmlFreeDoc(doc_);
  }
  XPathReader(const XPathReader&) = delete;
  XPathReader& operator=(const XPathReader&) = delete;
  bool ok() const { return context_ != nullptr; }
  std::string operator()(const std::string& expression) const {
    xmlXPathObject* result = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expression.c_str()), context_);
    xmlChar* text = result ? xmlXPathCastToString(result) : nullptr;
    std::string value = text ? reinterpret_cast<const char*>(text) : "(no such expression)";
    xmlFree(text);
    xmlXPathFreeObject(result);
    return value;
  }

 private:
  xmlDoc* doc_;
  xmlXPathContext* context_;
};
