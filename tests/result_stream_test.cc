// The main result written while the transformation makes it, against the
// same run that keeps the whole tree (TAVREL_TEST_WHOLE_RESULT): every file
// written, the messages and the status must be the same. The streamed runs
// look at the result before every instruction, or every few, so that each
// stylesheet meets the stream at every point of its output.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

namespace {

// Namespaces, IDs, comments, processing instructions, character data and an
// entity, in `count` sections.
std::string Source(int count, bool padded) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE doc [<!ATTLIST sec key ID #IMPLIED><!ENTITY who \"Zoë &amp; Émile\">]>\n";
  if (padded) out += "<!-- " + std::string(300 << 10, 'x') + " -->\n";
  out += "<?top first?>\n<doc xmlns=\"urn:d\" xmlns:p=\"urn:p\">\n";
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    out += "  <sec key=\"k" + n + "\" xml:id=\"s" + n + "\" p:n=\"" + n + "\">";
    out += "<title>Part " + n + " &who;</title><!-- c" + n + " --><?pi " + n + "?>";
    out += "<p:para xmlns:q=\"urn:q\" q:w=\"" + std::string(i % 3 ? "&lt;&quot;'" : "") + "\">a &lt; b<![CDATA[ ]]> " + n + "</p:para>";
    if (i % 4 == 0) out += "<empty/><list xmlns=\"\"><item>" + n + "</item><item/></list>";
    out += "</sec>\n";
  }
  return out + "</doc>\n<!-- after -->\n";
}

std::string Stylesheet(const std::string& body, const std::string& output = "") {
  return "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" "
         "xmlns:d=\"urn:d\" xmlns:p=\"urn:p\" xmlns:exsl=\"http://exslt.org/common\" "
         "extension-element-prefixes=\"exsl\" exclude-result-prefixes=\"d exsl\">" +
         output + body + "</xsl:stylesheet>";
}

const std::string kIdentity =
    "<xsl:template match=\"@*|node()\"><xsl:copy><xsl:apply-templates select=\"@*|node()\"/></xsl:copy>"
    "</xsl:template>";

struct Case {
  const char* name;
  std::string stylesheet;
  int status = 0;  // of both runs
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kCases[] = {
    {"Identity", Stylesheet(kIdentity)},
    {"DocumentTypeAndDeclaration",
     Stylesheet(kIdentity, "<xsl:output doctype-public=\"-//T//DTD D//EN\" doctype-system=\"d.dtd\" "
                           "standalone=\"yes\" version=\"1.1\"/>")},
    {"DocumentTypeOfAPrefixedRoot",
     Stylesheet("<xsl:template match=\"/\"><xsl:comment>before</xsl:comment><p:root><xsl:copy-of select=\"//d:sec\"/>"
                "</p:root></xsl:template>",
                "<xsl:output doctype-system=\"r.dtd\" indent=\"no\"/>")},
    {"PrologAndEpilogueWithoutDeclaration",
     Stylesheet("<xsl:template match=\"/\"><xsl:text> </xsl:text><xsl:comment>one</xsl:comment>"
                "<xsl:processing-instruction name=\"go\">now</xsl:processing-instruction>"
                "<xsl:comment>two</xsl:comment><out><xsl:apply-templates select=\"//d:sec\"/></out>"
                "<xsl:comment>after</xsl:comment><xsl:text>tail</xsl:text>"
                "<xsl:processing-instruction name=\"end\"/></xsl:template>"
                "<xsl:template match=\"d:sec\"><s><xsl:value-of select=\"d:title\"/></s></xsl:template>",
                "<xsl:output omit-xml-declaration=\"yes\"/>")},
    {"SeveralTopLevelElements",
     Stylesheet("<xsl:template match=\"/\"><xsl:for-each select=\"//d:sec\"><top n=\"{position()}\">"
                "<xsl:copy-of select=\"node()\"/></top><xsl:comment>between</xsl:comment></xsl:for-each>"
                "text at the end</xsl:template>")},
    {"TextAddedByManyInstructions",
     Stylesheet("<xsl:template match=\"/\"><out><xsl:for-each select=\"//*\"><xsl:value-of select=\"name()\"/>"
                "<xsl:text>,</xsl:text><xsl:value-of select=\"'&lt;&amp;'\" disable-output-escaping=\"yes\"/>"
                "<xsl:value-of select=\"string(@key)\"/></xsl:for-each></out></xsl:template>")},
    {"CharacterDataSections",
     Stylesheet("<xsl:template match=\"/\"><out><c><xsl:for-each select=\"//*\"><xsl:value-of select=\"name()\"/>"
                "<xsl:text>]]&gt;</xsl:text></xsl:for-each></c><xsl:for-each select=\"//d:title\"><c>"
                "<xsl:value-of select=\".\"/></c>x</xsl:for-each></out></xsl:template>",
                "<xsl:output cdata-section-elements=\"c\"/>")},
    {"ElementsThatStayEmpty",
     Stylesheet("<xsl:template match=\"/\"><out><xsl:for-each select=\"//*\"><e><xsl:apply-templates select=\"none\"/>"
                "</e><f><xsl:if test=\"false()\">x</xsl:if></f><g a=\"{name()}\"/><h><i/></h></xsl:for-each><last/>"
                "</out></xsl:template>")},
    {"AttributeAfterChildren",
     Stylesheet("<xsl:template match=\"/\"><out><xsl:for-each select=\"//d:sec\"><e><xsl:value-of select=\"@key\"/>"
                "<xsl:attribute name=\"late\">x</xsl:attribute></e></xsl:for-each></out></xsl:template>"),
     2},
    {"TextsMadeInsideOtherNodes",
     Stylesheet("<xsl:template match=\"/\"><out><xsl:for-each select=\"//*\"><e>"
                "<xsl:attribute name=\"path\"><xsl:for-each select=\"ancestor-or-self::*\"><xsl:value-of "
                "select=\"name()\"/>/</xsl:for-each></xsl:attribute><xsl:comment><xsl:value-of select=\"name()\"/>"
                "</xsl:comment><xsl:processing-instruction name=\"n\"><xsl:value-of select=\"count(*)\"/>"
                "</xsl:processing-instruction>before<t>text</t>after</e>more<xsl:message>at <xsl:value-of "
                "select=\"name()\"/></xsl:message></xsl:for-each></out></xsl:template>")},
    {"TreeFragments",
     Stylesheet("<xsl:template match=\"/\"><out><xsl:for-each select=\"//d:sec\"><xsl:variable name=\"v\"><w>"
                "<xsl:copy-of select=\".\"/><xsl:value-of select=\"position()\"/></w></xsl:variable>"
                "<xsl:copy-of select=\"$v\"/><n><xsl:value-of select=\"count(exsl:node-set($v)//*)\"/></n>"
                "</xsl:for-each></out></xsl:template>")},
    {"NamespacesMadeAndUndeclared",
     Stylesheet("<xsl:template match=\"/\"><out xmlns=\"urn:o\"><xsl:for-each select=\"//d:sec\">"
                "<xsl:element name=\"x:e\" namespace=\"urn:x{position() mod 3}\"><xsl:attribute name=\"y:a\" "
                "namespace=\"urn:y\">1</xsl:attribute><inner xmlns=\"\"><xsl:copy-of select=\"p:para\"/>"
                "<xsl:copy><xsl:copy-of select=\"namespace::*\"/></xsl:copy></inner></xsl:element>"
                "</xsl:for-each></out></xsl:template>")},
    {"FurtherDocumentsBetween",
     Stylesheet("<xsl:template match=\"/\"><out><xsl:for-each select=\"//d:sec\"><a><xsl:value-of select=\"@key\"/>"
                "</a><exsl:document href=\"part{position() mod 4}.xml\"><part><xsl:copy-of select=\".\"/></part>"
                "</exsl:document><b/></xsl:for-each></out></xsl:template>")},
    {"SortedAndNumbered",
     Stylesheet("<xsl:key name=\"k\" match=\"d:sec\" use=\"@key\"/><xsl:template match=\"/\"><out>"
                "<xsl:for-each select=\"//d:sec\"><xsl:sort select=\"@p:n mod 5\" data-type=\"number\"/>"
                "<xsl:sort select=\"@key\" order=\"descending\"/><r><xsl:number/>:<xsl:value-of "
                "select=\"key('k', @key)/@xml:id\"/>:<xsl:value-of select=\"id(@key)/d:title\"/></r>"
                "</xsl:for-each></out></xsl:template>")},
    {"DeepNesting",
     Stylesheet("<xsl:template match=\"/\"><xsl:call-template name=\"nest\"><xsl:with-param name=\"n\" "
                "select=\"200\"/></xsl:call-template></xsl:template><xsl:template name=\"nest\"><xsl:param "
                "name=\"n\"/><d n=\"{$n}\">t<xsl:if test=\"$n &gt; 0\"><xsl:call-template name=\"nest\">"
                "<xsl:with-param name=\"n\" select=\"$n - 1\"/></xsl:call-template></xsl:if>u<e/></d>"
                "</xsl:template>")},
    {"WholeDocumentInOneInstruction", Stylesheet("<xsl:template match=\"/\"><xsl:copy-of select=\".\"/></xsl:template>")},
    // Outputs that are left whole, so that the choice is tested too.
    {"HtmlByDefault",
     Stylesheet("<xsl:template match=\"/\"><html><xsl:for-each select=\"//d:sec\"><p><xsl:value-of select=\"@key\"/>"
                "<br/></p></xsl:for-each></html></xsl:template>")},
    {"HtmlNameAfterText",
     Stylesheet("<xsl:template match=\"/\">x<html><xsl:for-each select=\"//d:sec\"><p><br/></p></xsl:for-each>"
                "</html></xsl:template>")},
    {"XhtmlDocumentType",
     Stylesheet("<xsl:template match=\"/\"><html xmlns=\"http://www.w3.org/1999/xhtml\"><head/><body>"
                "<xsl:for-each select=\"//d:sec\"><p><xsl:value-of select=\"@key\"/><br/></p><p/></xsl:for-each>"
                "</body></html></xsl:template>",
                "<xsl:output method=\"xml\" doctype-public=\"-//W3C//DTD XHTML 1.0 Strict//EN\" "
                "doctype-system=\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\"/>")},
    {"Indented", Stylesheet(kIdentity, "<xsl:output indent=\"yes\"/>")},
    {"Text", Stylesheet("<xsl:template match=\"/\"><xsl:for-each select=\"//*\"><xsl:value-of select=\"name()\"/>"
                        "</xsl:for-each></xsl:template>",
                        "<xsl:output method=\"text\"/>")},
};

class ResultStreamTest : public testing::TestWithParam<Case> {};

// Every file in `dir` but the inputs, by name; they are removed.
std::vector<std::pair<std::string, std::string>> WrittenAndRemoved(const TempDir& dir) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const std::string& name : ListDir(dir.path())) {
    if (name == "in.xml" || name == "style.xsl") continue;
    files.emplace_back(name, ReadFile(dir / name));
    std::remove((dir / name).c_str());
  }
  return files;
}

TEST_P(ResultStreamTest, WritesWhatTheWholeTreeWrites) {
  const struct {
    int sections;
    bool padded;
  } sizes[] = {{1, false}, {9, false}, {9, true}};
  for (const auto& size : sizes) {
    for (const char* every : {"1", "5"}) {
      SCOPED_TRACE(std::to_string(size.sections) + (size.padded ? " sections, padded" : " sections") +
                   ", every " + every);
      // One folder, so that the messages name the same paths.
      TempDir dir;
      WriteFile(dir / "in.xml", Source(size.sections, size.padded));
      WriteFile(dir / "style.xsl", GetParam().stylesheet);
      const RunResult whole = RunProgram(TAVREL_SEAMS_EXE, {"in.xml", "style.xsl", "out.xml"}, dir.path(),
                                         {{"TAVREL_TEST_WHOLE_RESULT", "1"}});
      const auto whole_files = WrittenAndRemoved(dir);
      const RunResult streamed = RunProgram(TAVREL_SEAMS_EXE, {"in.xml", "style.xsl", "out.xml"}, dir.path(),
                                            {{"TAVREL_TEST_STREAM_EVERY", every}});
      ASSERT_EQ(whole.status, GetParam().status) << whole.err;
      EXPECT_EQ(streamed.status, whole.status) << streamed.err;
      EXPECT_EQ(streamed.err, whole.err);
      EXPECT_EQ(WrittenAndRemoved(dir), whole_files);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Outputs, ResultStreamTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The text written before a failure is held, never written: the output file
// stays as it was.
TEST(ResultStream, FailureAfterTheFirstWritesLeavesTheOutputFile) {
  TempDir dir;
  WriteFile(dir / "in.xml", Source(40, true));
  WriteFile(dir / "style.xsl",
            Stylesheet(kIdentity + "<xsl:template match=\"d:sec[@key = 'k30']\"><xsl:message terminate=\"yes\">"
                                   "stop</xsl:message></xsl:template>"));
  WriteFile(dir / "out.xml", "as it was");
  const RunResult result =
      RunProgram(TAVREL_SEAMS_EXE, {"in.xml", "style.xsl", "out.xml"}, dir.path(), {{"TAVREL_TEST_STREAM_EVERY", "1"}});
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find("stop"), std::string::npos) << result.err;
  EXPECT_EQ(ReadFile(dir / "out.xml"), "as it was");
}

// The text is held in a file beside the output file: a write to it that
// fails is a failed write, and the output file stays as it was.
TEST(ResultStream, HeldTextThatCannotBeWrittenLeavesTheOutputFile) {
  TempDir dir;
  WriteFile(dir / "in.xml", Source(20000, false));
  WriteFile(dir / "style.xsl", Stylesheet(kIdentity));
  WriteFile(dir / "out.xml", "as it was");
  // 1 MiB at most, and a write past it fails instead of killing.
  const RunResult result = RunProgram(
      "/bin/bash", {"-c", "ulimit -f 1024; trap '' XFSZ; exec \"$0\" \"$@\"", TAVREL_EXE, "in.xml", "style.xsl", "out.xml"},
      dir.path());
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "Syntax error!\nStream write error\n");
  EXPECT_EQ(ReadFile(dir / "out.xml"), "as it was");
}

// A copy of a large document holds its source tree and the text, not a
// second tree beside it.
TEST(ResultStream, LargeCopyHoldsLessThanTheWholeTree) {
#ifdef TAVREL_SANITIZED
  GTEST_SKIP() << "the sanitizer holds freed memory back";
#endif
  TempDir dir;
  WriteFile(dir / "in.xml", Source(30000, false));
  WriteFile(dir / "style.xsl", Stylesheet(kIdentity));
  const RunResult whole = RunProgram(TAVREL_SEAMS_EXE, {"in.xml", "style.xsl", "whole.xml"}, dir.path(),
                                     {{"TAVREL_TEST_WHOLE_RESULT", "1"}});
  const RunResult streamed = RunProgram(TAVREL_SEAMS_EXE, {"in.xml", "style.xsl", "streamed.xml"}, dir.path());
  ASSERT_EQ(whole.status, 0) << whole.err;
  ASSERT_EQ(streamed.status, 0) << streamed.err;
  EXPECT_TRUE(ReadFile(dir / "streamed.xml") == ReadFile(dir / "whole.xml"));
  EXPECT_LT(streamed.max_rss_kb, whole.max_rss_kb * 3 / 4) << streamed.max_rss_kb << " KB against " << whole.max_rss_kb;
}

}  // namespace
