// The device's XML parser on Windows: MSXML, part of Windows (and of Wine),
// which judges well-formedness as every other parser does.
#include <windows.h>
#include <msxml2.h>

#include "tools/platform/win32/utf16_text.h"
#include "xml/xml.h"

namespace {

// MSXML 6 where it is installed, else MSXML 3, which every Windows has.
constexpr CLSID kDomDocument60 = {0x88d96a05, 0xf192, 0x11d4, {0xa6, 0x5f, 0x00, 0x40, 0x96, 0x32, 0x51, 0xe5}};
constexpr CLSID kDomDocument30 = {0xf5078f32, 0xc551, 0x11d3, {0x89, 0xb9, 0x00, 0x00, 0xf8, 0x1f, 0xe2, 0x21}};

template <typename T>
class Com {
 public:
  Com() = default;
  ~Com() {
    if (p_ != nullptr) p_->Release();
  }
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  T** out() { return &p_; }
  T* operator->() const { return p_; }
  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(const std::wstring& text) : b_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
  ~Bstr() { SysFreeString(b_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  BSTR* out() { return &b_; }
  BSTR get() const { return b_; }

 private:
  BSTR b_ = nullptr;
};

class ComApartment {
 public:
  ComApartment() : hr_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ~ComApartment() {
    if (SUCCEEDED(hr_)) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  // A thread already in another apartment can use COM all the same.
  bool ok() const { return SUCCEEDED(hr_) || hr_ == RPC_E_CHANGED_MODE; }

 private:
  HRESULT hr_;
};

std::string Utf8(BSTR b) { return b == nullptr ? std::string() : Utf8FromWide(std::wstring_view(b, SysStringLen(b))); }

std::string NodeName(IXMLDOMNode* node) {
  Bstr name;
  node->get_nodeName(name.out());
  return Utf8(name.get());
}

std::string NodeValue(IXMLDOMNode* node) {
  VARIANT v;
  VariantInit(&v);
  std::string out;
  if (SUCCEEDED(node->get_nodeValue(&v)) && v.vt == VT_BSTR) out = Utf8(v.bstrVal);
  VariantClear(&v);
  return out;
}

// Namespace declarations are not attributes of the document's data.
bool IsNamespaceDeclaration(const std::string& name) { return name == "xmlns" || name.rfind("xmlns:", 0) == 0; }

void ReadAttributes(IXMLDOMNode* element, XmlNode* node) {
  Com<IXMLDOMNamedNodeMap> map;
  long count = 0;
  if (FAILED(element->get_attributes(map.out())) || !map || FAILED(map->get_length(&count))) return;
  for (long i = 0; i < count; ++i) {
    Com<IXMLDOMNode> attribute;
    if (FAILED(map->get_item(i, attribute.out())) || !attribute) continue;
    std::string name = NodeName(attribute.get());
    if (!IsNamespaceDeclaration(name)) node->attributes.emplace_back(std::move(name), NodeValue(attribute.get()));
  }
}

// As deep as libxml2 lets a document be: MSXML 3 sets no bound, and the tree
// is read by recursion.
constexpr int kMaxDepth = 256;

std::unique_ptr<XmlNode> Convert(IXMLDOMNode* element, int depth = 0) {
  if (depth > kMaxDepth) return nullptr;
  auto node = std::make_unique<XmlNode>();
  node->name = NodeName(element);
  ReadAttributes(element, node.get());
  Com<IXMLDOMNodeList> children;
  long count = 0;
  if (FAILED(element->get_childNodes(children.out())) || !children || FAILED(children->get_length(&count)))
    return node;
  for (long i = 0; i < count; ++i) {
    Com<IXMLDOMNode> child;
    DOMNodeType type = NODE_INVALID;
    if (FAILED(children->get_item(i, child.out())) || !child || FAILED(child->get_nodeType(&type))) continue;
    if (type == NODE_ELEMENT) {
      std::unique_ptr<XmlNode> converted = Convert(child.get(), depth + 1);
      if (!converted) return nullptr;
      node->children.push_back(std::move(converted));
    } else if (type == NODE_TEXT || type == NODE_CDATA_SECTION)
      node->text += NodeValue(child.get());
  }
  return node;
}

std::string ParseErrorText(IXMLDOMDocument* doc) {
  Com<IXMLDOMParseError> e;
  Bstr reason;
  long line = 0, column = 0;
  if (FAILED(doc->get_parseError(e.out())) || !e) return "malformed";
  e->get_reason(reason.out());
  e->get_line(&line);
  e->get_linepos(&column);
  std::string why = Utf8(reason.get());
  while (!why.empty() && (why.back() == '\n' || why.back() == '\r' || why.back() == ' ')) why.pop_back();
  if (why.empty()) why = "malformed";
  return "line " + std::to_string(line) + " column " + std::to_string(column) + ": " + why;
}

bool CreateDocument(Com<IXMLDOMDocument>* doc) {
  for (const CLSID& clsid : {kDomDocument60, kDomDocument30})
    if (SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                                   reinterpret_cast<void**>(doc->out()))))
      return true;
  return false;
}

}  // namespace

// MSXML sets itself up for each document's own COM object.
void StartXmlParser() {}

std::unique_ptr<XmlNode> ParseXml(const std::string& text, std::string* error) {
  ComApartment com;
  Com<IXMLDOMDocument> doc;
  if (!com.ok() || !CreateDocument(&doc)) {
    *error = "MSXML indisponível";
    return nullptr;
  }
  // A DOCTYPE is refused before MSXML reads what it declares, so none of its
  // entities is ever expanded; outside the prolog the text can hold one only
  // in a comment or a CDATA section, which no CF-e has.
  if (text.find("<!DOCTYPE") != std::string::npos) {
    *error = "a DTD is not allowed";
    return nullptr;
  }
  // Nothing is fetched and the text is kept as given.
  doc->put_async(VARIANT_FALSE);
  doc->put_resolveExternals(VARIANT_FALSE);
  doc->put_validateOnParse(VARIANT_FALSE);
  doc->put_preserveWhiteSpace(VARIANT_TRUE);
  const Bstr source(WideFromUtf8(text));
  VARIANT_BOOL loaded = VARIANT_FALSE;
  if (FAILED(doc->loadXML(source.get(), &loaded)) || loaded != VARIANT_TRUE) {
    *error = ParseErrorText(doc.get());
    return nullptr;
  }
  Com<IXMLDOMDocumentType> doctype;
  if (SUCCEEDED(doc->get_doctype(doctype.out())) && doctype) {
    *error = "a DTD is not allowed";
    return nullptr;
  }
  Com<IXMLDOMElement> root;
  if (FAILED(doc->get_documentElement(root.out())) || !root) {
    *error = "sem elemento raiz";
    return nullptr;
  }
  std::unique_ptr<XmlNode> tree = Convert(root.get());
  if (!tree) *error = "elementos aninhados além de " + std::to_string(kMaxDepth) + " níveis";
  return tree;
}
