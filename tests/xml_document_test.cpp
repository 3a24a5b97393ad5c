// The tools' own reader of a CF-e: what it reads from a document, by
// namespace and local name, what it refuses, each refusal naming where and
// why, and the canonical form it writes of an element.
#include <string>

#include <gtest/gtest.h>

#include "lib/xml/xml_canonical.h"
#include "lib/xml/xml_document.h"

namespace {

// Deep(3) opens three elements inside one another and then closes them, so the innermost has two
// ancestors.
std::string Deep(int depth) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += "<a>";
  for (int i = 0; i < depth; ++i) s += "</a>";
  return s;
}

TEST(XmlDocumentTest, ReadsElementsAttributesAndTextsAsXmlDefinesThem) {
  const std::string text =
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\r\n<!-- c --><?pi x?>\r\n"
      "<CFe xmlns=\"urn:a\" xmlns:p=\"urn:p\" p:Id=\"k&amp;1\" b='x\r\ny\tz&#10;'>"
      "<ide>\r\n<xNome>A&lt;B&gt;&#233;\xC3\xA9</xNome><p:cUF>35</p:cUF><e xmlns=\"\"/></ide>"
      "<det nItem=\"1\"><xProd><![CDATA[<raw>&amp;]]> y</xProd></det><det nItem=\"2\"/></CFe>\r\n<!-- end -->";
  XmlDocument doc;
  std::string error;
  ASSERT_TRUE(doc.Read(text, &error)) << error;
  const XmlElement* root = doc.root();
  EXPECT_EQ(root->name, "CFe");
  EXPECT_EQ(root->ns, "urn:a");
  // Namespace declarations are no attributes; a prefixed attribute is in its prefix's namespace.
  EXPECT_EQ(root->attributeCount, 2u);
  EXPECT_EQ(root->namespaceCount, 2u);
  EXPECT_EQ(root->attribute("Id"), "");
  EXPECT_EQ(root->attribute("Id", "urn:p"), "k&1");
  EXPECT_EQ(root->attribute("b"), "x y z\n");
  // Children are found by namespace and local name, whatever the prefix.
  EXPECT_EQ(root->child("ide"), nullptr);
  const XmlElement* ide = root->child("ide", "urn:a");
  ASSERT_NE(ide, nullptr);
  EXPECT_EQ(ide->child("xNome", "urn:a")->text, "A<B>\xC3\xA9\xC3\xA9");
  EXPECT_EQ(ide->child("cUF", "urn:p")->text, "35");
  EXPECT_EQ(ide->child("cUF", "urn:p")->name, "p:cUF");
  EXPECT_NE(ide->child("e"), nullptr);  // xmlns="" takes it out of every namespace
  EXPECT_EQ(ide->text, "\n");
  EXPECT_EQ(ide->head, "\n");
  EXPECT_EQ(ide->parentElement(), root);
  ASSERT_EQ(root->all("det", "urn:a").size(), 2u);
  EXPECT_EQ(root->all("det", "urn:a")[0]->child("xProd", "urn:a")->text, "<raw>&amp; y");
  EXPECT_EQ(root->all("det", "urn:a")[1]->attribute("nItem"), "2");
  EXPECT_EQ(root->children().size(), 3u);
  EXPECT_EQ(root->child("none"), nullptr);
}

TEST(XmlDocumentTest, KeepsTextBetweenChildrenWhereItStands) {
  XmlDocument doc;
  std::string error;
  ASSERT_TRUE(doc.Read("<a>one<b>in</b>two<!-- c -->three<c/><![CDATA[four]]></a>", &error)) << error;
  const XmlElement* a = doc.root();
  EXPECT_EQ(a->head, "one");
  EXPECT_EQ(a->child("b")->tail, "twothree");
  EXPECT_EQ(a->child("c")->tail, "four");
  EXPECT_EQ(a->text, "onetwothreefour");
  EXPECT_EQ(a->child("b")->text, "in");
}

// Each canonical form as libxml2's C14N 1.0 writes the element as a document subset.
TEST(XmlDocumentTest, WritesAnElementInCanonicalXml) {
  struct Case { const char* what; const char* text; int element; const char* canonical; };
  const Case cases[] = {
      {"the namespaces in force on the apex, sorted, the xml prefix's never",
       "<r xmlns=\"urn:d\" xmlns:b=\"urn:b\" xmlns:a=\"urn:a\"><e xml:lang=\"pt\"/></r>", 1,
       "<e xmlns=\"urn:d\" xmlns:a=\"urn:a\" xmlns:b=\"urn:b\" xml:lang=\"pt\"></e>"},
      {"a declaration below written only where it changes what is in force",
       "<r xmlns:a=\"urn:a\"><e xmlns:a=\"urn:a\" xmlns:b=\"urn:b\"><f xmlns=\"\"/></e></r>", 0,
       "<r xmlns:a=\"urn:a\"><e xmlns:b=\"urn:b\"><f></f></e></r>"},
      {"an undeclared default written where the parent had one",
       "<r xmlns=\"urn:d\"><e xmlns=\"\"><f/></e></r>", 0, "<r xmlns=\"urn:d\"><e xmlns=\"\"><f></f></e></r>"},
      {"attributes by namespace, then local name",
       "<r xmlns:z=\"urn:a\" xmlns:a=\"urn:z\" a:x=\"1\" z:y=\"2\" b=\"3\" a=\"4\"/>", 0,
       "<r xmlns:a=\"urn:z\" xmlns:z=\"urn:a\" a=\"4\" b=\"3\" z:y=\"2\" a:x=\"1\"></r>"},
      {"texts and values escaped, CR and tabs by reference",
       "<r v=\"&quot;&lt;&amp;>&#9;&#10;&#13;\">&amp;&lt;&gt;\"&#13;\r\n<![CDATA[<&]]></r>", 0,
       "<r v=\"&quot;&lt;&amp;>&#x9;&#xA;&#xD;\">&amp;&lt;&gt;\"&#xD;\n&lt;&amp;</r>"},
      {"the xml attributes of its ancestors inherited by the apex",
       "<r xml:lang=\"pt\" xml:space=\"preserve\"><e xml:lang=\"en\"><f/></e></r>", 1,
       "<e xml:lang=\"en\" xml:space=\"preserve\"><f></f></e>"},
  };
  for (const Case& c : cases) {
    XmlDocument doc;
    std::string error, out, why;
    ASSERT_TRUE(doc.Read(c.text, &error)) << c.what << ": " << error;
    ASSERT_TRUE(CanonicalXml(doc.elements()[c.element], &out, &why)) << c.what << ": " << why;
    EXPECT_EQ(out, c.canonical) << c.what;
  }
  XmlDocument doc;
  std::string error, out, why;
  ASSERT_TRUE(doc.Read("<r><e><?pi x?></e></r>", &error)) << error;
  EXPECT_FALSE(CanonicalXml(*doc.root(), &out, &why));
  EXPECT_EQ(why, "the element e holds a processing instruction");
}

TEST(XmlDocumentTest, RefusesWhatIsNoWellFormedDocumentSayingWhereAndWhy) {
  struct Case { const char* what; std::string text; const char* error; };
  const Case cases[] = {
      {"a DTD", "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", "a DTD is not allowed"},
      {"a repeated attribute", "<a x=\"1\" x=\"2\"/>", "line 1 column 10: Attribute x redefined"},
      {"a control character", "<a>\x01</a>", "line 1 column 4: PCDATA invalid Char value 1"},
      {"a character XML forbids, by reference", "<a>&#0;</a>", "invalid xmlChar value 0"},
      {"a surrogate in UTF-8", "<a>\xED\xA0\x80</a>", "Input is not proper UTF-8"},
      {"Latin-1 bytes", "<a>\xE9</a>", "Input is not proper UTF-8"},
      {"an undefined entity", "<a>&nbsp;</a>", "Entity 'nbsp' not defined"},
      {"mismatched tags", "<a>\n<b></a>", "line 2 column 4: Opening and ending tag mismatch: b and a"},
      {"an unclosed element", "<a><b>", "Premature end of data in tag b"},
      {"two roots", "<a/><b/>", "Extra content at the end of the document"},
      {"no root", " \n", "Document is empty"},
      {"text before the root", "x<a/>", "Start tag expected"},
      {"'<' in an attribute", "<a x=\"<\"/>", "Unescaped '<' not allowed"},
      {"an unquoted attribute", "<a x=1/>", "AttValue: \" or ' expected"},
      {"attributes without a blank between", "<a x=\"1\"y=\"2\"/>", "attributes construct error"},
      {"a name that starts with a digit", "<1a/>", "a name expected"},
      {"']]>' in text", "<a>]]></a>", "Sequence ']]>' not allowed"},
      {"'--' in a comment", "<a><!-- a -- b --></a>", "Double hyphen within comment"},
      {"an XML declaration not at the start", "<a><?xml version=\"1.0\"?></a>", "XML declaration allowed only at the start"},
      {"a version that is none", "<?xml version=\"2.0\"?><a/>", "Unsupported version '2.0'"},
      {"an encoding other than UTF-8", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>",
       "Unsupported encoding ISO-8859-1: only UTF-8 is read"},
      {"an unterminated comment", "<a><!-- x</a>", "Comment not terminated"},
      {"a NUL after the root", std::string("<a/>\0", 5), "Extra content at the end of the document"},
      {"nested deeper than 256", Deep(258), "Excessive depth in document: 256"},
      {"a blank before the XML declaration", " <?xml version=\"1.0\"?><a/>", "XML declaration allowed only at the start"},
      {"an unbound element prefix", "<p:a/>", "line 1 column 2: Namespace prefix p on a is not defined"},
      {"an unbound attribute prefix", "<a p:b=\"1\"/>", "Namespace prefix p for b on a is not defined"},
      {"a prefix bound to no namespace", "<a xmlns:p=\"\"/>", "xmlns:p: Empty XML namespace is not allowed"},
      {"one attribute twice through two prefixes", "<a xmlns:p=\"urn:u\" xmlns:q=\"urn:u\" p:x=\"1\" q:x=\"2\"/>",
       "Namespaced Attribute x in 'urn:u' redefined"},
      {"the xml prefix bound anew", "<a xmlns:xml=\"urn:u\"/>", "xml namespace prefix mapped to wrong URI"},
      {"the xmlns prefix bound", "<a xmlns:xmlns=\"urn:u\"/>", "redefinition of the xmlns prefix is forbidden"},
      {"an element named with the xmlns prefix", "<xmlns:z/>", "Namespace prefix xmlns on z is not defined"},
      {"a name of two colons", "<a:b:c xmlns:a=\"urn:u\"/>", "Failed to parse QName 'a:b:c'"},
      {"a namespace that is no URI", "<a xmlns=\"a b\"/>", "xmlns: 'a b' is not a valid URI"},
      {"a colon in a PI's name", "<a><?p:q x?></a>", "colons are forbidden from PI names 'p:q'"},
  };
  for (const Case& c : cases) {
    XmlDocument doc;
    std::string error;
    EXPECT_FALSE(doc.Read(c.text, &error)) << c.what;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
  }
  XmlDocument doc;
  std::string error;
  EXPECT_TRUE(doc.Read(Deep(257), &error)) << error;
}

}  // namespace
