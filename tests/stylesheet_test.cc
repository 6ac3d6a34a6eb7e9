// Stylesheets that fail to compile or fail while they run: what the message
// says, and that it is all that reaches standard error. Each case lays out
// its files in a fresh folder ({dir} in the expected text) and runs
// `tavrel in.xml s.xsl out.txt` there.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "test_support.h"

namespace {

// One row of the tables below, and one run of tavrel. Where `status` is 0 the test expects nothing
// on standard error and does not look at `err`, so the successful rows leave it empty.
struct Case {
  std::string name;
  std::map<std::string, std::string> files;  // s.xsl and what it uses; in.xml is kDoc
  int status;
  std::string err;               // after the caption
  // The default is the text that ReadFile gives for a file it cannot open. A row that fails and
  // leaves `out` off therefore also asserts that the run created no output file.
  std::string out = "<missing>";
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of Case. Without it a failing row would be printed as a dump of the object's bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Some expected texts depend on this content: name(*) evaluated at the root gives "doc", which is
// where "second doc" in the table of run-time failures comes from.
const std::string kDoc = "<doc><item>b</item></doc>";
const std::string kXslNs = "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"";

// A stylesheet of `version` whose template for "/" holds `body`, which
// starts on line 3.
std::string Sheet(const std::string& version, const std::string& body, const std::string& method = "text") {
  return "<xsl:stylesheet version=\"" + version + "\" " + kXslNs + ">\n<xsl:output method=\"" + method +
         "\" omit-xml-declaration=\"yes\"/>\n<xsl:template match=\"/\">" + body +
         "</xsl:template>\n</xsl:stylesheet>\n";
}

// Replaces each occurrence of `from`, which must not be empty. Replaced("mN\n", "N", "12") gives
// "m12\n".
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  // The search goes on behind the inserted text, so the loop ends even where `to` contains `from`,
  // and a folder name put in for {dir} is not itself searched.
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
  return text;
}

// The fixture holds no state. It gives the three tables one test body, and the first argument of
// each INSTANTIATE_TEST_SUITE_P keeps their test names apart.
class StylesheetRun : public testing::TestWithParam<Case> {};

TEST_P(StylesheetRun, Reports) {
  const Case& c = GetParam();
  TempDir dir;
  WriteFile(dir / "in.xml", kDoc);
  // A row lists each file its stylesheet refers to, such as part.xsl or entities.dtd. They lie
  // beside s.xsl, so a relative href or system identifier finds them.
  for (const auto& [name, bytes] : c.files) WriteFile(dir / name, bytes);
  const RunResult result = RunProgram(TAVREL_EXE, {"in.xml", "s.xsl", "out.txt"}, dir.path());
  EXPECT_EQ(result.status, c.status) << result.err;
  // The whole of standard error is compared, not a part of it, so one stray line from a library
  // fails the row. The caption is added here, and {dir} becomes the folder that this run was
  // given.
  EXPECT_EQ(result.err, c.status == 0 ? "" : "Syntax error!\n" + Replaced(c.err, "{dir}", dir.path()));
  EXPECT_EQ(result.out, "");
  // Read on failure too: the file must then be absent, unless the row says otherwise.
  EXPECT_EQ(ReadFile(dir / "out.txt"), c.out);
}

// A version 2.0 s.xsl that includes or imports (`how`) the version 1.0
// part.xsl, whose named template holds `body` on line 3.
std::map<std::string, std::string> WithModule(const std::string& how, const std::string& body) {
  return {{"s.xsl", "<xsl:stylesheet version=\"2.0\" " + kXslNs + ">\n<xsl:" + how +
                        " href=\"part.xsl\"/><xsl:output method=\"text\"/>"
                        "<xsl:template match=\"/\">ok</xsl:template></xsl:stylesheet>"},
          {"part.xsl", "<xsl:stylesheet version=\"1.0\" " + kXslNs + ">\n<xsl:template name=\"t\">\n" +
                           body + "</xsl:template></xsl:stylesheet>"}};
}

// Precedes the actual error in the rows that fail under a version 2.0 stylesheet. The successful
// rows of version 2.0 expect an empty standard error, so this notice must not show when the run
// succeeds.
const std::string kForwards = "compilation error: file {dir}/s.xsl line 1 element stylesheet\n"
                              "xsl:version: only 1.1 features are supported\n";

// What decides is the version in force where the unknown element stands, not that of the main
// stylesheet alone. Under 1.0 the element is an error even in a template that is never called;
// under 2.0 it is ignored until instantiated, and then its xsl:fallback runs. An xsl:version on a
// literal result element changes the version for its content in both directions, and an included
// or imported module goes by its own. The rows also pin two wordings of the error, so a change in
// which check reports first shows up here.
INSTANTIATE_TEST_SUITE_P(
    UnknownXsltElements, StylesheetRun,
    testing::Values(
        Case{"MistypedInstructionFailsAVersion10Stylesheet",
             {{"s.xsl", Sheet("1.0", "\n<r>v=<xsl:valueof select=\"1+1\"/></r>")}},
             2,
             "compilation error: file {dir}/s.xsl line 4 element valueof\n"
             "xsltStylePreCompute: unknown xsl:valueof\n"},
        Case{"ForwardsCompatibleStylesheetIgnoresOneNotInstantiated",
             {{"s.xsl", "<xsl:stylesheet version=\"2.0\" " + kXslNs + "><xsl:output method=\"text\"/>"
                        "<xsl:template match=\"/\">ok</xsl:template><xsl:template name=\"unused\">"
                        "<xsl:valueof select=\"1\"/></xsl:template></xsl:stylesheet>"}},
             0, "", "ok"},
        Case{"ForwardsCompatibleStylesheetRunsTheFallback",
             {{"s.xsl", Sheet("2.0", "<xsl:valueof select=\"1\"><xsl:fallback>fb</xsl:fallback></xsl:valueof>")}},
             0, "", "fb"},
        Case{"LiteralResultElementOfVersion2IsForwardsCompatible",
             {{"s.xsl", Sheet("1.0", "<r xsl:version=\"2.0\"><xsl:valueof><xsl:fallback>fb</xsl:fallback>"
                                     "</xsl:valueof></r>", "xml")}},
             0, "", "<r>fb</r>\n"},
        Case{"LiteralResultElementOfVersion10InAVersion2Stylesheet",
             {{"s.xsl", Sheet("2.0", "\n<r xsl:version=\"1.0\"><i><xsl:valueof/></i></r>", "xml")}},
             2,
             kForwards + "compilation error: file {dir}/s.xsl line 4 element valueof\n"
                         "xsl:valueof is not an XSLT 1.0 element\n"},
        Case{"SimplifiedStylesheetOfVersion10",
             {{"s.xsl", "<r xsl:version=\"1.0\" " + kXslNs + ">\n<xsl:valueof/></r>"}},
             2,
             "compilation error: file {dir}/s.xsl line 2 element valueof\n"
             "xsltStylePreCompute: unknown xsl:valueof\n"},
        Case{"SimplifiedStylesheetOfVersion2RunsTheFallback",
             {{"s.xsl", "<r xsl:version=\"2.0\" " + kXslNs + "><xsl:valueof><xsl:fallback>fb</xsl:fallback>"
                        "</xsl:valueof></r>"}},
             0, "", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>fb</r>\n"},
        Case{"IncludedVersion10ModuleOfAVersion2Stylesheet",
             WithModule("include", "<xsl:valueof/>"),
             2,
             kForwards + "compilation error: file {dir}/part.xsl line 3 element valueof\n"
                         "xsl:valueof is not an XSLT 1.0 element\n"},
        Case{"ImportedVersion10ModuleOfAVersion2Stylesheet",
             WithModule("import", "<xsl:if test=\"1\"><xsl:valueof/></xsl:if>"),
             2,
             kForwards + "compilation error: file {dir}/part.xsl line 3 element valueof\n"
                         "xsltStylePreCompute: unknown xsl:valueof\n"},
        Case{"UnknownTopLevelElementOfAnIncludedVersion10Module",
             WithModule("include", "</xsl:template>\n<xsl:function name=\"f\"/><xsl:template name=\"u\">"),
             2,
             kForwards + "compilation error: file {dir}/part.xsl line 4 element function\n"
                         "xsl:function is not an XSLT 1.0 element\n"},
        Case{"TopLevelDataElementsHoldNoInstructions",
             {{"s.xsl", "<xsl:stylesheet version=\"1.0\" " + kXslNs + " xmlns:my=\"urn:my\">"
                        "<xsl:output method=\"text\"/><my:data><xsl:valueof/></my:data>"
                        "<xsl:template match=\"/\">ok</xsl:template></xsl:stylesheet>"}},
             0, "", "ok"},
        Case{"ExsltFunctionBodyHoldsInstructions",
             {{"s.xsl", "<xsl:stylesheet version=\"1.0\" " + kXslNs + " xmlns:my=\"urn:my\"\n"
                        "    xmlns:func=\"http://exslt.org/functions\" extension-element-prefixes=\"func\">\n"
                        "<func:function name=\"my:f\"><xsl:valueof/><func:result select=\"1\"/></func:function>"
                        "<xsl:output method=\"text\"/><xsl:template match=\"/\">ok</xsl:template>"
                        "</xsl:stylesheet>"}},
             2,
             "compilation error: file {dir}/s.xsl line 3 element valueof\n"
             "xsltStylePreCompute: unknown xsl:valueof\n"}),
    [](const auto& info) { return info.param.name; });

// Text past line 65535, where libxml2 keeps the line outside the node.
std::string LongStylesheetWithStrayText() {
  std::string sheet = "<xsl:stylesheet version=\"1.0\" " + kXslNs + ">\n";
  for (int i = 0; i < 70000; ++i) sheet += "<!-- -->\n";
  return sheet + "<xsl:template match=\"/\">x</xsl:template>stray\n</xsl:stylesheet>\n";
}

INSTANTIATE_TEST_SUITE_P(
    CompileErrorLines, StylesheetRun,
    testing::Values(
        Case{"StrayTextNamesItsLine",
             {{"s.xsl", "<xsl:stylesheet version=\"1.0\" " + kXslNs + ">\n<xsl:output method=\"text\"/>\n\n"
                        "stray\n<xsl:template match=\"/\">x</xsl:template>\n</xsl:stylesheet>\n"}},
             2,
             "compilation error: file {dir}/s.xsl line 5 element text\nmisplaced text node: '\n\nstray\n'\n"},
        Case{"StrayTextPastLine65535NamesItsLine",
             {{"s.xsl", LongStylesheetWithStrayText()}},
             2,
             "compilation error: file {dir}/s.xsl line 70003 element text\nmisplaced text node: 'stray\n'\n"},
        // The copy that keeps the lines keeps the document type whole too.
        Case{"StylesheetWithAnExternalDtdRuns",
             {{"s.xsl", "<!DOCTYPE xsl:stylesheet SYSTEM \"entities.dtd\">\n" + Sheet("1.0", "&word;")},
              {"entities.dtd", "<!ENTITY word \"defined\">"}},
             0, "", "defined"},
        Case{"DocumentWithAnExternalDtdIsNotAStylesheet",
             {{"s.xsl", "<!DOCTYPE r SYSTEM \"entities.dtd\">\n<r/>\n"}, {"entities.dtd", "<!ENTITY word \"w\">"}},
             2,
             "compilation error: file {dir}/s.xsl line 2 element r\n"
             "xsltParseStylesheetProcess : document is not a stylesheet\n"}),
    [](const auto& info) { return info.param.name; });

// The order on standard error is fixed: the caption, the failure, then what xsl:message said,
// although it was said earlier. A message whose `terminate` is wrong is part of the failure, so
// its text "hi" comes before the older "said". Within a message, outer white space goes and a line
// break with the indent after it becomes one space, while the two spaces inside "lines  here"
// stay; a blank message gives no line. An empty result counts as a failure with status 2.
INSTANTIATE_TEST_SUITE_P(
    RunTimeFailures, StylesheetRun,
    testing::Values(
        // libexslt dumps what the function wrote straight to stderr.
        Case{"ExsltFunctionWritingToTheResultPrintsOnlyTheMessage",
             {{"s.xsl", "<xsl:stylesheet version=\"1.0\" " + kXslNs + " xmlns:my=\"urn:my\"\n"
                        "    xmlns:func=\"http://exslt.org/functions\" extension-element-prefixes=\"func\">\n"
                        "<xsl:output method=\"text\"/>\n"
                        "<func:function name=\"my:f\"><fake><deeper/></fake><func:result select=\"1\"/></func:function>\n"
                        "<xsl:template match=\"/\"><xsl:value-of select=\"my:f()\"/></xsl:template>\n"
                        "</xsl:stylesheet>\n"}},
             2,
             "{urn:my}f: cannot write to result tree while executing a function\n"
             "Stack usage error\n"
             "runtime error: file {dir}/s.xsl line 5 element value-of\n"
             "XPath evaluation returned no result\n"},
        Case{"EmptyResultIsFollowedByWhatTheStylesheetSaid",
             {{"s.xsl", Sheet("1.0", "<xsl:message>first</xsl:message><xsl:message terminate=\"no\">second "
                                     "<xsl:value-of select=\"name(*)\"/></xsl:message>")}},
             2,
             "Nothing generated by the transformation\nfirst\nsecond doc\n"},
        Case{"RunTimeErrorIsFollowedByWhatTheStylesheetSaidBefore",
             {{"s.xsl", Sheet("1.0", "<xsl:message>before</xsl:message>\n<xsl:value-of select=\"nothere()\"/>"
                                     "<xsl:message>after</xsl:message>")}},
             2,
             "xmlXPathCompOpEval: function nothere not found\nUnregistered function\n"
             "runtime error: file {dir}/s.xsl line 4 element value-of\n"
             "XPath evaluation returned no result.\nbefore\n"},
        Case{"EachMessageIsOneLine",
             {{"s.xsl", Sheet("1.0", "<xsl:message>\n  two\n  lines  here\n</xsl:message><xsl:message>  \n"
                                     "</xsl:message><xsl:message>a\r\nb</xsl:message>")}},
             2,
             "Nothing generated by the transformation\ntwo lines  here\na b\n"},
        Case{"BadTerminateValueIsAnErrorWithItsText",
             {{"s.xsl", Sheet("1.0", "<xsl:message>said</xsl:message><xsl:message terminate=\"maybe\">hi"
                                     "</xsl:message>x")}},
             2,
             "runtime error: file {dir}/s.xsl line 3 element message\n"
             "xsl:message : terminate expecting 'yes' or 'no'\nhi\nsaid\n"},
        Case{"SuccessShowsNothingOfWhatWasSaid",
             {{"s.xsl", Sheet("1.0", "<xsl:message>note</xsl:message>ok")}},
             0, "", "ok"}),
    [](const auto& info) { return info.param.name; });

// What was said keeps within the bounds of one message, after the failure.
TEST(StylesheetMessages, ManyKeepTheFirstWithinTheBounds) {
  TempDir dir;
  WriteFile(dir / "in.xml", kDoc);
  // The body closes the root template itself and leaves the template "say" open for the end tag
  // that Sheet adds. "say" calls itself while $n is below 150, so the messages m1 to m150 are
  // sent, well past what is shown.
  WriteFile(dir / "s.xsl", Sheet("1.0", "<xsl:call-template name=\"say\"/></xsl:template>"
                                        "<xsl:template name=\"say\"><xsl:param name=\"n\" select=\"1\"/>"
                                        "<xsl:message>m<xsl:value-of select=\"$n\"/></xsl:message>"
                                        "<xsl:if test=\"$n &lt; 150\"><xsl:call-template name=\"say\">"
                                        "<xsl:with-param name=\"n\" select=\"$n + 1\"/></xsl:call-template>"
                                        "</xsl:if>"));
  const RunResult result = RunProgram(TAVREL_EXE, {"in.xml", "s.xsl", "out.txt"}, dir.path());
  EXPECT_EQ(result.status, 2);
  std::string expected = "Syntax error!\nNothing generated by the transformation\n";
  // 99 messages and the closing note make 100 lines; m100 to m150 must not appear.
  for (int n = 1; n <= 99; ++n) expected += Replaced("mN\n", "N", std::to_string(n));
  EXPECT_EQ(result.err, expected + "(further messages left out)\n");
}

// A book has no refentry, so the man page stylesheet writes nothing: what it
// says about that through xsl:message follows tavrel's failure, the lines
// that xsltproc prints.
TEST(StylesheetMessages, DocBookManPagesOfABookSayWhyNothingWasGenerated) {
  const std::string man_pages = "/usr/share/xml/docbook/stylesheet/docbook-xsl/manpages/docbook.xsl";
  // A missing package fails the test instead of skipping it, so the comparison cannot drop out
  // unnoticed.
  ASSERT_TRUE(Exists(man_pages)) << "DocBook XSL is missing: install docbook-xsl";
  TempDir root;
  const std::string book = std::string(TAVREL_FIXTURES) + "/docbook/book.xml";

  const RunResult ours = RunProgram(TAVREL_EXE, {book, man_pages, "out.1"}, root.path());
  // xsltproc takes the stylesheet before the document, the reverse of tavrel's order. With --nonet
  // it fetches nothing over the network.
  const RunResult theirs = RunProgram("/usr/bin/xsltproc", {"--nonet", man_pages, book}, root.path());
  // Makes sure that there is something to compare: were xsltproc silent, the check below would
  // pass with no message shown by either program.
  ASSERT_NE(theirs.err.find("No refentry elements found"), std::string::npos) << theirs.err;
  EXPECT_EQ(ours.status, 2);
  EXPECT_EQ(ours.err, "Syntax error!\nNothing generated by the transformation\n" + theirs.err);
  EXPECT_FALSE(Exists(root / "out.1"));
}

}  // namespace
