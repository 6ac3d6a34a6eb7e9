/*
 * Checks that attributes parsed while a SharedValues lives borrow the text node of an earlier
 * attribute with an equal value, and that elements out of an entity do not. ParseSharing builds
 * the tree, and the tests then compare addresses: equal text nodes mean sharing, and a text node's
 * parent is the attribute that owns it. Values are read back too, as a borrowed node must read
 * like an owned one. Each tree is freed when its DocPtr goes, after the parser has gone.
 */
#include "platform/engine/shared_values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine {
namespace {

// Parses `text` as a large document is loaded.
DocPtr ParseSharing(const std::string& text) {
  ParserPtr parser(xmlNewParserCtxt());
  // Declared after the parser so that it is destroyed first: its destructor puts the former
  // handler back into the parser's sax.
  SharedValues shared(parser.get());
  return DocPtr(xmlCtxtReadMemory(parser.get(), text.data(), static_cast<int>(text.size()), "in.xml", nullptr,
                                  kParseOptions));
}

std::vector<xmlNodePtr> Elements(xmlNodePtr parent, const char* name) {
  std::vector<xmlNodePtr> found;
  for (xmlNodePtr node = parent->children; node; node = node->next) {
    if (node->type == XML_ELEMENT_NODE && xmlStrEqual(node->name, BAD_CAST name)) found.push_back(node);
  }
  return found;
}

xmlNodePtr Text(xmlNodePtr element, const char* attribute) { return xmlHasProp(element, BAD_CAST attribute)->children; }

std::string Value(xmlNodePtr element, const char* attribute) {
  const XmlText value(xmlGetProp(element, BAD_CAST attribute));
  return value ? reinterpret_cast<const char*>(value.get()) : "(none)";
}

TEST(SharedValues, RepeatedValuesShareTheFirstTextNode) {
  const std::string long_value(300, 'x');
  std::string text = "<!DOCTYPE r [<!ATTLIST a d CDATA 'by default'>]><r>";
  for (int i = 0; i < 3000; ++i)
    text += "<a short='v' long='" + long_value + "' n='" + std::to_string(i) + "' mixed='x&amp;y'/>";
  const DocPtr doc = ParseSharing(text + "</r>");
  ASSERT_TRUE(doc);
  const std::vector<xmlNodePtr> as = Elements(xmlDocGetRootElement(doc.get()), "a");
  ASSERT_EQ(as.size(), 3000u);
  for (const char* name : {"short", "long", "mixed", "d"}) {
    SCOPED_TRACE(name);
    // The first attribute keeps its own node; the others borrow it.
    EXPECT_EQ(Text(as[0], name)->parent, reinterpret_cast<xmlNodePtr>(xmlHasProp(as[0], BAD_CAST name)));
    EXPECT_EQ(Text(as[1], name), Text(as[0], name));
    // Once the second element has borrowed a value, its slot is marked reused and kept for good,
    // so the thousands of different n values cannot push it out before the last element.
    EXPECT_EQ(Text(as[2999], name), Text(as[0], name));
  }
  EXPECT_EQ(Value(as[2999], "long"), long_value);
  EXPECT_EQ(Value(as[2999], "mixed"), "x&y");
  EXPECT_EQ(Value(as[2999], "d"), "by default");
  EXPECT_EQ(Value(as[2999], "n"), "2999");
  EXPECT_NE(Text(as[1], "n"), Text(as[2], "n"));
  EXPECT_EQ(Text(as[1], "n")->parent, reinterpret_cast<xmlNodePtr>(xmlHasProp(as[1], BAD_CAST "n")));
}

// An entity's elements are parsed into a tree of the entity's own, which
// libxml2 frees apart from the document's: they never take part.
TEST(SharedValues, ElementsFromEntitiesKeepTheirOwnText) {
  // Each round adds one b written in the document and one from the entity, so even indexes are the
  // document's own and odd ones the entity's.
  std::string text = "<!DOCTYPE r [<!ENTITY e \"<b k='v'/>\">]><r>";
  for (int i = 0; i < 100; ++i) text += "<b k='v'/>&e;";
  const DocPtr doc = ParseSharing(text + "</r>");
  ASSERT_TRUE(doc);
  const std::vector<xmlNodePtr> bs = Elements(xmlDocGetRootElement(doc.get()), "b");
  ASSERT_EQ(bs.size(), 200u);
  EXPECT_EQ(Text(bs[2], "k"), Text(bs[0], "k"));
  for (size_t i = 1; i < bs.size(); i += 2) {
    ASSERT_EQ(Value(bs[i], "k"), "v");
    EXPECT_EQ(Text(bs[i], "k")->parent, reinterpret_cast<xmlNodePtr>(xmlHasProp(bs[i], BAD_CAST "k"))) << i;
  }
}

}  // namespace
}  // namespace engine
