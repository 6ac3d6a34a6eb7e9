/*
 * Checks the copy that a stylesheet is compiled from, and the pass made over the compiled result.
 * Two tests parse a short text, copy it and look at what the copy must bring along. The last
 * compiles three modules from a temporary directory, lets CheckCompiled put in a writer, and finds
 * it again through libxslt's own lists; no transformation runs.
 */
#include "platform/engine/compile.h"

#include <gtest/gtest.h>
#include <libexslt/exslt.h>
#include <libxslt/imports.h>

#include <string>

#include "tests/test_support.h"

namespace engine {
namespace {

DocPtr Parse(const std::string& text) {
  return DocPtr(xmlReadMemory(text.data(), static_cast<int>(text.size()), "s.xsl", nullptr, XML_PARSE_BIG_LINES));
}

TEST(CopyForCompiling, KeepsTheDocumentTypeAsItIs) {
  const DocPtr doc = Parse("<!DOCTYPE xsl:stylesheet SYSTEM \"entities.dtd\">\n<r/>\n");
  // The parse loads no external subset, so entities.dtd need not exist; the internal subset still
  // carries its name.
  ASSERT_TRUE(doc && doc->intSubset);
  const DocPtr copy = CopyForCompiling(doc.get());
  ASSERT_TRUE(copy && copy->intSubset);
  // A copy of its own, not the original's text (which both would free).
  EXPECT_NE(copy->intSubset->SystemID, doc->intSubset->SystemID);
  EXPECT_STREQ(reinterpret_cast<const char*>(copy->intSubset->SystemID), "entities.dtd");
}

TEST(CopyForCompiling, TextNodesKeepTheirLines) {
  const DocPtr doc = Parse("<r>\n\n<a/>stray\n</r>\n");
  ASSERT_TRUE(doc);
  const DocPtr copy = CopyForCompiling(doc.get());
  ASSERT_TRUE(copy);
  const xmlNodePtr text = xmlDocGetRootElement(copy.get())->children->next->next;
  ASSERT_EQ(text->type, XML_TEXT_NODE);
  EXPECT_EQ(xmlGetLineNo(text), 4);
}

void Writer(xsltTransformContextPtr, xmlNodePtr, xmlNodePtr, xsltElemPreCompPtr) {}

// Every form of a further document, in the main module, in one it includes
// and in one it imports, in templates, in a top-level variable and inside
// literal result elements and other instructions: each compiled one, as
// libxslt lists them, runs the writer.
TEST(CheckCompiled, GivesEveryFurtherDocumentTheWriter) {
  // Must come before the compile: an extension element unknown then gets only a marker, which the
  // pass skips.
  exsltRegisterAll();
  const std::string forms =
      "<exsl:document href='a'/><saxon:output href='b'/><xalan:write file='c'/><xt:document href='d'/>"
      "<r><xsl:if test='1'><xsl:document href='e'/></xsl:if></r>";
  const std::string open =
      "<xsl:stylesheet version='1.1' xmlns:xsl='http://www.w3.org/1999/XSL/Transform' "
      "xmlns:exsl='http://exslt.org/common' xmlns:saxon='http://icl.com/saxon' "
      "xmlns:xalan='org.apache.xalan.xslt.extensions.Redirect' xmlns:xt='http://www.jclark.com/xt' "
      "extension-element-prefixes='exsl saxon xalan xt'>";
  TempDir root;
  WriteFile(root / "imported.xsl", open + "<xsl:template match='a'>" + forms + "</xsl:template></xsl:stylesheet>");
  WriteFile(root / "included.xsl", open + "<xsl:variable name='v'>" + forms + "</xsl:variable></xsl:stylesheet>");
  WriteFile(root / "main.xsl", open + "<xsl:import href='imported.xsl'/><xsl:include href='included.xsl'/>"
                                      "<xsl:template match='/'><xsl:for-each select='*'>" + forms +
                                      "</xsl:for-each></xsl:template><xsl:template match='b'>" + forms +
                                      "</xsl:template></xsl:stylesheet>");
  const StylesheetPtr style(xsltParseStylesheetFile(BAD_CAST(root / "main.xsl").c_str()));
  ASSERT_TRUE(style);
  EngineMessages messages;
  EXPECT_EQ(CheckCompiled(style.get(), messages, Writer), 0);
  int documents = 0;
  // An included module's instructions are on the list of the stylesheet that includes it, so this
  // walk meets main together with included, then imported.
  for (xsltStylesheetPtr module = style.get(); module; module = xsltNextImport(module)) {
    for (xsltElemPreCompPtr compiled = module->preComps; compiled; compiled = compiled->next) {
      if (compiled->type != XSLT_FUNC_DOCUMENT) continue;
      ++documents;
      EXPECT_EQ(compiled->func, Writer);
    }
  }
  // Four copies of the five forms: one in imported, one in included, two in main.
  EXPECT_EQ(documents, 4 * 5);
}

}  // namespace
}  // namespace engine
