// The tools' own reader of a CF-e: what it reads from a document, and what
// it refuses, each refusal naming where and why.
#include <string>

#include <gtest/gtest.h>

#include "xml/xml_document.h"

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
  // The byte order mark, declaration, comments and processing instruction stand outside the root
  // and must leave no trace in the tree; the CR LF line ends feed the normalization checks below.
  const std::string text =
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\r\n<!-- c --><?pi x?>\r\n"
      "<CFe xmlns=\"urn:a\" xmlns:p=\"urn:p\" p:Id=\"k&amp;1\" b='x\r\ny\tz&#10;'>"
      "<ide>\r\n<xNome>A&lt;B&gt;&#233;\xC3\xA9</xNome><p:cUF>35</p:cUF><e/></ide>"
      "<det nItem=\"1\"><xProd><![CDATA[<raw>&amp;]]> y</xProd></det><det nItem=\"2\"/></CFe>\r\n<!-- end -->";
  XmlDocument doc;
  std::string error;
  ASSERT_TRUE(doc.Read(text, &error)) << error;
  const XmlElement* root = doc.root();
  EXPECT_EQ(root->name, "CFe");
  // Namespace declarations are no attributes; a prefixed one is known by its local name.
  EXPECT_EQ(root->attributeCount, 2u);
  EXPECT_EQ(root->attribute("Id"), "k&1");
  // CR LF is first read as one line feed, and a literal line feed or tab in an attribute becomes a
  // blank. The line feed written as a character reference is exempt and survives.
  EXPECT_EQ(root->attribute("b"), "x y z\n");
  // The reference to character 233 and the raw bytes C3 A9 are the same letter, so both must come
  // out as the same UTF-8.
  EXPECT_EQ(root->at("ide/xNome"), "A<B>\xC3\xA9\xC3\xA9");
  // Elements keep their prefix in a path, unlike the attribute p:Id, found above as Id.
  EXPECT_EQ(root->at("ide/p:cUF"), "35");
  // An element's text is its own: the CR LF after the ide tag, read as one line feed, without its
  // children's texts.
  EXPECT_EQ(root->child("ide")->text, "\n");
  // Inside CDATA nothing is markup or a reference, so the ampersand sequence stays five
  // characters; the text after the section is joined on.
  EXPECT_EQ(root->at("det/xProd"), "<raw>&amp; y");
  ASSERT_EQ(root->all("det").size(), 2u);
  EXPECT_EQ(root->all("det")[1]->attribute("nItem"), "2");
  EXPECT_EQ(root->children().size(), 3u);
  EXPECT_EQ(root->at("ide/missing"), "");
  EXPECT_EQ(root->child("none"), nullptr);
}

TEST(XmlDocumentTest, RefusesWhatIsNoWellFormedDocumentSayingWhereAndWhy) {
  // text is a std::string because one case holds a NUL, where a C string would end; error is only
  // a part of the expected message.
  struct Case { const char* what; std::string text; const char* error; };
  // Columns count from 1: the second x of the repeated attribute is the tenth character of its
  // line.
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
  };
  for (const Case& c : cases) {
    XmlDocument doc;
    std::string error;
    EXPECT_FALSE(doc.Read(c.text, &error)) << c.what;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
  }
  XmlDocument doc;
  std::string error;
  // One level fewer than the refused case: the innermost of 257 elements has 256 ancestors, which
  // is still accepted.
  EXPECT_TRUE(doc.Read(Deep(257), &error)) << error;
}

}  // namespace
