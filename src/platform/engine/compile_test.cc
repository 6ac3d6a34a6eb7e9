#include "platform/engine/compile.h"

#include <gtest/gtest.h>

#include <string>

namespace engine {
namespace {

DocPtr Parse(const std::string& text) {
  return DocPtr(xmlReadMemory(text.data(), static_cast<int>(text.size()), "s.xsl", nullptr, XML_PARSE_BIG_LINES));
}

TEST(CopyForCompiling, KeepsTheDocumentTypeAsItIs) {
  const DocPtr doc = Parse("<!DOCTYPE xsl:stylesheet SYSTEM \"entities.dtd\">\n<r/>\n");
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

}  // namespace
}  // namespace engine
