// The identity stylesheet's result written from the source tree, against
// libxslt's own copy (TAVREL_TEST_NO_FAST_PATHS): documents written to show
// every way a copy can differ from its source, in several spellings of the
// stylesheet and in near misses that must be left to libxslt, small and
// past the size of a large document.
#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace {

const char* const kDocuments[] = {
    // Namespaces: declared, undeclared, rebound, repeated (libxslt drops
    // the repetition).
    "<?xml version=\"1.0\"?>\n<!-- first --><?go now?><a xmlns=\"urn:a\" xmlns:p=\"urn:p\" p:x=\"1\">"
    "<p:b><c xmlns=\"\"><d/></c><p:e xmlns:p=\"urn:q\" p:y=\"2\"/></p:b><f xmlns=\"urn:a\"/>"
    "<p:g xmlns:p=\"urn:p\"/></a>\n<!-- last -->",
    "<p:a xmlns:p=\"urn:1\" p:x=\"1\"><p:b xmlns:p=\"urn:2\" p:x=\"2\"><c p:y=\"3\"/></p:b><p:d/></p:a>",
    "<a><b xmlns=\"\"/><c xml:lang=\"fr\" xml:space=\"preserve\" xml:id=\"c1\"> </c></a>",
    // A document type with defaults, entities and IDs, which the copy loses.
    "<!DOCTYPE a [<!ATTLIST a d CDATA 'def' k ID #IMPLIED><!ENTITY e 'Émile &amp; Zoë'>]>\n"
    "<!-- before --><a k=\"x1\" t=\"&e; &#9;&#10;&#13;&lt;&gt;&quot;'\">&e;<![CDATA[ <raw> & ]]>\r\n</a>",
    // Characters beyond ASCII without a label, and in another set.
    "<a v=\"é€𝄞\">é€𝄞<b w='\"'/></a>",
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a v=\"\xE9\">\xE9</a>",
    // An html root: the default method makes the result HTML.
    "<html><body><p>x<br/></p></body></html>",
    "<!-- c --><html xmlns=\"http://www.w3.org/1999/xhtml\"><br/></html>",
};

std::string Sheet(const std::string& top, const char* root = "xsl:stylesheet") {
  return std::string("<") + root + " version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">" + top +
         "</" + root + ">";
}

const std::string kTemplate =
    "<xsl:template match=\"@*|node()\"><xsl:copy><xsl:apply-templates select=\"@*|node()\"/></xsl:copy>"
    "</xsl:template>";

const std::string kStylesheets[] = {
    Sheet(kTemplate),
    Sheet("\n  <xsl:template match=\"node() | @*\">\n    <xsl:copy><xsl:apply-templates select=\"node()|@*\"/>"
          "</xsl:copy>\n  </xsl:template>\n",
          "xsl:transform"),
    Sheet("<xsl:output doctype-system=\"a.dtd\" standalone=\"no\" omit-xml-declaration=\"no\"/>" + kTemplate),
    Sheet("<xsl:output method=\"xml\" indent=\"no\" omit-xml-declaration=\"yes\"/>" + kTemplate),
    // Left to libxslt.
    Sheet("<xsl:output cdata-section-elements=\"b c\"/>" + kTemplate),
    Sheet("<xsl:strip-space elements=\"*\"/>" + kTemplate),
    Sheet(kTemplate + "<xsl:template match=\"comment()\"/>"),
    Sheet("<xsl:output indent=\"yes\"/>" + kTemplate),
    Sheet("<xsl:output method=\"html\"/>" + kTemplate),
};

// A comment after the root takes the document past the large size.
std::string Padded(const std::string& document) { return document + "<!-- " + std::string(300 << 10, 'x') + " -->"; }

TEST(IdentityCopy, GivesLibxsltsOwnCopy) {
  for (const char* document : kDocuments) {
    for (size_t sheet = 0; sheet < std::size(kStylesheets); ++sheet) {
      for (const bool padded : {false, true}) {
        SCOPED_TRACE(std::string(document).substr(0, 60) + ", stylesheet " + std::to_string(sheet) +
                     (padded ? ", padded" : ""));
        TempDir dir;
        WriteFile(dir / "in.xml", padded ? Padded(document) : document);
        WriteFile(dir / "style.xsl", kStylesheets[sheet]);
        const auto [fast, own] = RunBothPaths(dir, TAVREL_SEAMS_EXE);
        ASSERT_EQ(own.status, 0) << own.err;
        EXPECT_EQ(fast.status, 0) << fast.err;
        EXPECT_EQ(fast.err, own.err);
        EXPECT_EQ(ReadFile(dir / "fast.out"), ReadFile(dir / "own.out"));
      }
    }
  }
}

}  // namespace
