// Large documents get an allocator of their own: whatever memory it finds,
// the output is the one a small document's allocator gives.
#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace {

const std::string kIdentity =
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
    "<xsl:template match=\"@*|node()\"><xsl:copy><xsl:apply-templates select=\"@*|node()\"/>"
    "</xsl:copy></xsl:template></xsl:stylesheet>";

// An identity copy of `body` wrapped in <r>, as the xml method writes it.
std::string Copied(const std::string& body) { return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>" + body + "</r>\n"; }

// Empty elements cost the most memory per byte of document: their trees
// outgrow what the allocator sets aside for a document of that size.
TEST(LargeDocument, TreesLargerThanTheReservationAreWhole) {
  TempDir root;
  std::string body;
  for (int i = 0; i < 1000000; ++i) body += "<a/>";
  WriteFile(root / "in.xml", "<r>" + body + "</r>");
  WriteFile(root / "s.xsl", kIdentity);
  const RunResult result = RunProgram(TAVREL_EXE, {"in.xml", "s.xsl", "out.xml"}, root.path());
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(ReadFile(root / "out.xml") == Copied(body));
}

class AddressSpaceLimit : public testing::TestWithParam<int> {};

// Under a limit on the address space a reservation counts in full: it must
// not take from the run what a plain allocator would have had.
TEST_P(AddressSpaceLimit, LargeDocumentStillTransforms) {
#ifdef TAVREL_SANITIZED
  GTEST_SKIP() << "the sanitizers' shadow memory needs more address space than any such limit";
#endif
  TempDir root;
  std::string body;
  for (int i = 0; body.size() < (1 << 20); ++i) body += "<a n=\"" + std::to_string(i) + "\">text</a>";
  WriteFile(root / "in.xml", "<r>" + body + "</r>");
  WriteFile(root / "s.xsl", kIdentity);
  const std::string limit = std::to_string(GetParam() << 10);
  const RunResult result = RunProgram(
      "/bin/bash", {"-c", "ulimit -v " + limit + " && exec \"$0\" \"$@\"", TAVREL_EXE, "in.xml", "s.xsl", "out.xml"},
      root.path());
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(ReadFile(root / "out.xml") == Copied(body));
}

// MiB of address space: a plain run of this document needs less than the
// smallest; the arena would take 64 MiB of each.
INSTANTIATE_TEST_SUITE_P(MiB, AddressSpaceLimit, testing::Values(110, 120, 130, 140, 160, 180, 200, 240),
                         [](const auto& info) { return std::to_string(info.param); });

}  // namespace

namespace {

// A large document whose attributes repeat a few values, with some unique
// ones, an ID and whitespace text for xsl:strip-space to take out.
std::string RepeatingAttributes() {
  const char* regions[] = {"North", "South", "East", "West"};
  std::string doc = "<!DOCTYPE orders [<!ATTLIST order ref ID #IMPLIED>]>\n<orders>\n";
  for (int i = 0; doc.size() < (600 << 10); ++i) {
    doc += "  <order ref=\"r" + std::to_string(i) + "\" region=\"" + regions[i % 4] + "\" note=\"handle with care, " +
           std::to_string(i % 3) + "\" n=\"" + std::to_string(i) + "\">\n    <line item=\"Bolts\" qty=\"" +
           std::to_string(i % 5) + "\"/> <line item=\"" + regions[i % 3] + "\" qty=\"1\"/>\n  </order>\n";
  }
  return doc + "</orders>\n";
}

const std::string kXsltproc = "/usr/bin/xsltproc";

std::string Sheet(const std::string& body) {
  return "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\""
         " xmlns:exsl=\"http://exslt.org/common\" xmlns:set=\"http://exslt.org/sets\">\n"
         // xsltproc names no encoding in the declaration; the rest must be the same.
         "<xsl:output omit-xml-declaration=\"yes\"/>\n" +
         body + "\n</xsl:stylesheet>\n";
}

// Runs tavrel and xsltproc on in.xml and s.xsl in `root`: the same output,
// of more than `least` bytes.
void ExpectXsltprocsOutput(const TempDir& root, size_t least) {
  const RunResult ours = RunProgram(TAVREL_EXE, {"in.xml", "s.xsl", "ours.out"}, root.path());
  ASSERT_EQ(ours.status, 0) << ours.err;
  const RunResult theirs = RunProgram(kXsltproc, {"--nonet", "-o", "theirs.out", "s.xsl", "in.xml"}, root.path());
  ASSERT_EQ(theirs.status, 0) << theirs.err;
  const std::string expected = ReadFile(root / "theirs.out");
  EXPECT_GT(expected.size(), least);
  EXPECT_TRUE(ReadFile(root / "ours.out") == expected);
}

struct SheetCase {
  const char* name;
  std::string sheet;
};

class RepeatedAttributeValues : public testing::TestWithParam<SheetCase> {};

// Every way a stylesheet reads, copies or compares the source's attributes
// gives what xsltproc gives.
TEST_P(RepeatedAttributeValues, ReadLikeAnyOthers) {
  ASSERT_TRUE(Exists(kXsltproc)) << "xsltproc is missing: install xsltproc";
  TempDir root;
  WriteFile(root / "in.xml", RepeatingAttributes());
  WriteFile(root / "s.xsl", Sheet(GetParam().sheet));
  ExpectXsltprocsOutput(root, 20);
}

INSTANTIATE_TEST_SUITE_P(
    LargeDocument, RepeatedAttributeValues,
    testing::Values(
        SheetCase{"IdentityCopy",
                  "<xsl:template match=\"@*|node()\"><xsl:copy><xsl:apply-templates select=\"@*|node()\"/>"
                  "</xsl:copy></xsl:template>"},
        SheetCase{"StripSpaceThenCopyOf",
                  "<xsl:strip-space elements=\"*\"/><xsl:template match=\"/\"><all><xsl:copy-of select=\"orders\"/>"
                  "<items><xsl:copy-of select=\"(//line)[position() mod 7 = 1]/@item\"/></items></all></xsl:template>"},
        SheetCase{"KeysGroupsAndSorts",
                  "<xsl:output method=\"text\"/><xsl:key name=\"by-region\" match=\"order\" use=\"@region\"/>"
                  "<xsl:template match=\"/\"><xsl:for-each select=\"//order[generate-id() = generate-id("
                  "key('by-region', @region)[1])]\"><xsl:sort select=\"@region\"/><xsl:value-of select=\"@region\"/>"
                  ":<xsl:value-of select=\"count(key('by-region', @region))\"/>,<xsl:value-of select=\"sum(key("
                  "'by-region', @region)/line/@qty)\"/>;</xsl:for-each><xsl:value-of select=\"id('r7')/@n\"/>"
                  "</xsl:template>"},
        SheetCase{"OneCharacterValuesCompared",
                  "<xsl:output method=\"text\"/><xsl:template match=\"/\"><xsl:value-of select=\"count(//line[@qty = "
                  "'1'])\"/>,<xsl:value-of select=\"count(//line[@qty != '1'])\"/>,<xsl:value-of select=\"count(//line["
                  "@qty = /orders/order[3]/line[1]/@qty])\"/>,<xsl:value-of select=\"count(//line[@qty != //order[2]/line"
                  "/@qty])\"/>,<xsl:value-of select=\"count(//@qty[. = 4])\"/></xsl:template>"},
        SheetCase{"AttributesAsNodes",
                  "<xsl:output method=\"text\"/><xsl:template match=\"/\"><xsl:value-of select=\"count(//@*)\"/>,"
                  "<xsl:value-of select=\"count(set:distinct(//@region))\"/>,<xsl:value-of select=\"count(//@*["
                  ". = 'North'])\"/>,<xsl:value-of select=\"count(//@region | //line/@item)\"/>,<xsl:for-each "
                  "select=\"(//order)[position() &lt; 50]/@*\"><xsl:value-of select=\"concat(name(), '=', ., "
                  "'@', name(..), string-length(generate-id()) &gt; 0)\"/> </xsl:for-each></xsl:template>"},
        SheetCase{"ValuesIntoNewAttributesAndBack",
                  "<xsl:template match=\"/\"><xsl:variable name=\"copy\"><xsl:for-each select=\"//order\">"
                  "<o r=\"{@region}\" note=\"{@note}\"><xsl:copy-of select=\"@region\"/><xsl:attribute name=\"x\">"
                  "<xsl:value-of select=\"@note\"/>!</xsl:attribute></o></xsl:for-each></xsl:variable><out n=\""
                  "{count(exsl:node-set($copy)/o[@r = @region])}\"><xsl:copy-of select=\"exsl:node-set($copy)/o["
                  "position() &lt; 20]\"/></out></xsl:template>"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Refused late in a large document: the tree is taken apart whole, each
// node once (the sanitizers' builds check it).
TEST(RepeatedAttributeValues, DocumentRefusedLateIsFreedSoundly) {
  const struct {
    const char* tail;
    const char* reason;
  } cases[] = {
      {"<a k=\"1\" k=\"1\"/></orders>", "Attribute k redefined"},
      {"<p:a region=\"North\"/></orders>", "Namespace prefix p on a is not defined"},
      {"<a region=\"North\">&nosuch;</a></orders>", "Entity 'nosuch' not defined"},
      {"<a region=\"North\">", "Premature end of data in tag a line"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    TempDir root;
    std::string doc = RepeatingAttributes();
    doc.resize(doc.rfind("</orders>"));
    WriteFile(root / "in.xml", doc + c.tail);
    WriteFile(root / "s.xsl", kIdentity);
    const RunResult result = RunProgram(TAVREL_EXE, {"in.xml", "s.xsl", "out.xml"}, root.path());
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err.rfind("Syntax error!\n" + std::string(c.reason), 0), 0u) << result.err;
    EXPECT_FALSE(Exists(root / "out.xml"));
  }
}

// A large stylesheet is loaded like a large document, then compiled from a
// copy of its own.
TEST(RepeatedAttributeValues, LargeStylesheetCompilesAsXsltprocCompilesIt) {
  ASSERT_TRUE(Exists(kXsltproc)) << "xsltproc is missing: install xsltproc";
  TempDir root;
  std::string templates;
  for (int i = 0; templates.size() < (400 << 10); ++i) {
    templates += "<xsl:template match=\"order[@n = " + std::to_string(i) +
                 "]\" mode=\"m\" priority=\"2\"><xsl:value-of select=\"@region\"/><xsl:text>" +
                 std::to_string(i % 10) + "</xsl:text></xsl:template>\n";
  }
  WriteFile(root / "in.xml", RepeatingAttributes());
  WriteFile(root / "s.xsl", Sheet("<xsl:output method=\"text\"/><xsl:template match=\"/\"><xsl:apply-templates "
                                  "select=\"//order[position() mod 50 = 1]\" mode=\"m\"/></xsl:template>\n" +
                                  templates));
  ExpectXsltprocsOutput(root, 100);
}

}  // namespace
