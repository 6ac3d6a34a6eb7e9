// Shared attribute text: which values are shared, and that the tree is freed
// once per node (the sanitizer builds check it).
#include "platform/engine/shared_text.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/com.h"
#include "platform/xml_engine.h"
#include "tests/test_support.h"

namespace {

using engine::DocPtr;

DocPtr Parse(const std::string& text) {
  return DocPtr(xmlReadMemory(text.data(), static_cast<int>(text.size()), "in.xml", nullptr, engine::kParseOptions));
}

// `element` counts the root's child nodes of every kind from 0, so the documents here have no
// whitespace between their elements: a text node there would shift the index.
xmlAttrPtr Attribute(xmlDocPtr doc, int element, const char* name) {
  xmlNodePtr node = xmlDocGetRootElement(doc)->children;
  for (int i = 0; i < element; ++i) node = node->next;
  return xmlHasProp(node, BAD_CAST name);
}

std::string Value(xmlAttrPtr attribute) {
  xmlChar* value = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(attribute));
  std::string text(reinterpret_cast<char*>(value));
  xmlFree(value);
  return text;
}

// The DTD makes key an ID. "north" fits within the sixteen bytes of a node's two pointers, the
// long value of b does not, and the value with an ampersand has to become a single text node to be
// shared.
const std::string kDoc =
    "<!DOCTYPE r [<!ATTLIST e key ID #IMPLIED>]>"
    "<r><e a=\"north\" b=\"a value longer than sixteen bytes\" key=\"k1\" u=\"1\"/>"
    "<e a=\"north\" b=\"a value longer than sixteen bytes\" key=\"k2\" u=\"2\"/>"
    "<e a=\"south\" b=\"x &amp; y\" key=\"k3\" u=\"3\"/>"
    "<e a=\"north\" b=\"x &amp; y\" c=\"north\"/></r>";

TEST(ShareAttributeText, EqualValuesShareTheFirstNode) {
  DocPtr doc = Parse(kDoc);
  ASSERT_TRUE(doc);
  ASSERT_TRUE(engine::ShareAttributeText(doc.get()));
  // Elements are visited in document order, so element 0 has the first "north" and owns its node;
  // elements 1 and 3 borrow it.
  xmlNodePtr north = Attribute(doc.get(), 0, "a")->children;
  EXPECT_EQ(Attribute(doc.get(), 1, "a")->children, north);
  EXPECT_EQ(Attribute(doc.get(), 3, "a")->children, north);
  EXPECT_EQ(Attribute(doc.get(), 3, "c")->children, north);  // whatever the attribute's name
  // Sharing leaves the parent alone, and UnshareAttributeText tells the owner from the borrowers
  // by it.
  EXPECT_EQ(north->parent, reinterpret_cast<xmlNodePtr>(Attribute(doc.get(), 0, "a")));
  EXPECT_EQ(Attribute(doc.get(), 1, "b")->children, Attribute(doc.get(), 0, "b")->children);
  EXPECT_EQ(Attribute(doc.get(), 3, "b")->children, Attribute(doc.get(), 2, "b")->children);
  EXPECT_NE(Attribute(doc.get(), 2, "a")->children, north);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Value(Attribute(doc.get(), i, "a")), i == 2 ? "south" : "north") << i;
    EXPECT_EQ(Value(Attribute(doc.get(), i, "b")), i < 2 ? "a value longer than sixteen bytes" : "x & y") << i;
  }
  // Has to come before doc is freed: ShareAttributeText does not enter the document in the list by
  // which FreeDocument finds borrowed nodes. The borrowers are left without text.
  engine::UnshareAttributeText(doc.get());
  EXPECT_EQ(Value(Attribute(doc.get(), 0, "a")), "north");  // the owner keeps its text
}

// The value k1 comes first in an ID, then in both u attributes. Only the two u share, which is
// enough for a true result.
TEST(ShareAttributeText, IdsAndUniqueValuesKeepTheirOwn) {
  DocPtr doc = Parse("<!DOCTYPE r [<!ATTLIST e key ID #IMPLIED>]><r><e key=\"k1\" u=\"k1\"/><e key=\"k2\" u=\"k1\"/></r>");
  ASSERT_TRUE(doc);
  EXPECT_TRUE(engine::ShareAttributeText(doc.get()));
  xmlAttrPtr id = Attribute(doc.get(), 0, "key");
  EXPECT_EQ(id->children->parent, reinterpret_cast<xmlNodePtr>(id));
  // u="k1" of the first element is the first of its value that is not an ID.
  EXPECT_NE(Attribute(doc.get(), 0, "u")->children, id->children);
  EXPECT_EQ(Attribute(doc.get(), 1, "u")->children, Attribute(doc.get(), 0, "u")->children);
  EXPECT_EQ(xmlGetID(doc.get(), BAD_CAST "k2"), Attribute(doc.get(), 1, "key"));
  engine::UnshareAttributeText(doc.get());
}

// Each of the three values occurs once, so no attribute borrows and the tree needs no
// UnshareAttributeText.
TEST(ShareAttributeText, NothingRepeatedNothingShared) {
  DocPtr doc = Parse("<r a=\"1\"><e a=\"2\" b=\"3\"/></r>");
  ASSERT_TRUE(doc);
  EXPECT_FALSE(engine::ShareAttributeText(doc.get()));
}

// Loading again into the same document lets go of the old tree first, and
// the last one goes with the document.
TEST(ShareAttributeText, LargeDocumentLoadedTwiceIntoOneObject) {
  TempDir folder;
  std::string doc = "<r>";
  // a has one value and n the seven from 0 to 6; at 19 bytes an element, 300 KiB take some 16,000
  // elements.
  for (int i = 0; doc.size() < (300 << 10); ++i) doc += "<e a=\"same\" n=\"" + std::to_string(i % 7) + "\"/>";
  WriteFile(folder / "in.xml", doc + "</r>");
  CoInitialize(nullptr);
  {
    auto document = ComPtr<IXMLDOMDocument>::Attach(NewDOMDocument());
    for (int i = 0; i < 2; ++i) {
      // Set anew for each round, so that the first load's true cannot pass for the second's.
      bool loaded = false;
      EXPECT_EQ(document->load(folder / "in.xml", &loaded), S_OK);
      EXPECT_TRUE(loaded);
    }
  }
  CoUninitialize();
}

}  // namespace
