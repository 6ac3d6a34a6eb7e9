// Further result documents (exsl:document and its equivalents), run through
// the built program: where they may go, what is refused, and that nothing is
// written unless the whole run succeeds.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

const std::string kMissing = "<missing>";
const std::string kDoc = "<doc><item>b</item><item>a</item></doc>";

// The template body runs on line 3, so that messages name that line.
std::string Stylesheet(const std::string& body, const std::string& top = "") {
  return "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" "
         "xmlns:exsl=\"http://exslt.org/common\" extension-element-prefixes=\"exsl\">\n"
         "<xsl:output method=\"text\"/>" + top + "\n"
         "<xsl:template match=\"/\">" + body + "</xsl:template>\n"
         "</xsl:stylesheet>\n";
}

std::string Document(const std::string& href, const std::string& text) {
  return "<exsl:document href=\"" + href + "\" method=\"text\">" + text + "</exsl:document>";
}

struct Further {
  std::string name;
  std::string body;                            // of the template for "/"
  std::map<std::string, std::string> files;    // below the case's folder, which is the current one
  std::map<std::string, std::string> links;    // symbolic link → its target
  std::string output = "out/out.txt";
  int status = 0;
  std::string err;                             // after the caption; {root} and {out} are the folders
  std::map<std::string, std::string> expected;  // file → bytes, "<missing>" for none
  std::map<std::string, std::string> env = {};
  bool seams = false;                          // run the test build, whose caps can be lowered
};

void PrintTo(const Further& c, std::ostream* out) { *out << c.name; }

std::string Expand(std::string text, const std::string& root) {
  for (const auto& [name, value] : {std::pair{"{root}", root}, std::pair{"{out}", root + "/out"}})
    for (size_t at; (at = text.find(name)) != std::string::npos;) text.replace(at, std::string(name).size(), value);
  return text;
}

// The refusal of the further document `href` on the stylesheet's line 3.
std::string Refused(const std::string& href, const std::string& reason) {
  return "runtime error: file {root}/s.xsl line 3 element document\nFurther document \"" + href +
         "\" refused: " + reason + "\n";
}
std::string Outside(const std::string& href, const std::string& why, const std::string& folder = "{out}") {
  return Refused(href, "a stylesheet may write only inside the output file's folder " + folder + ", " + why);
}

class FurtherDocuments : public testing::TestWithParam<Further> {};

TEST_P(FurtherDocuments, Run) {
  const Further& c = GetParam();
  TempDir root;
  MakeDirs(root / "out");
  WriteFile(root / "in.xml", kDoc);
  WriteFile(root / "s.xsl", Stylesheet(Expand(c.body, root.path())));
  for (const auto& [name, bytes] : c.files) {
    if (name.back() == '/') {
      MakeDirs(root / name);
      continue;
    }
    MakeDirs(std::filesystem::path(root / name).parent_path());
    WriteFile(root / name, bytes);
  }
  for (const auto& [link, target] : c.links) ASSERT_EQ(symlink(target.c_str(), (root / link).c_str()), 0);

  std::map<std::string, std::string> env = c.env;
  if (env.count("LOCPATH")) env["LOCPATH"] = TestLocales();
  const RunResult result = RunProgram(c.seams ? TAVREL_SEAMS_EXE : TAVREL_EXE, {"in.xml", "s.xsl", c.output},
                                      root.path(), env);
  EXPECT_EQ(result.status, c.status) << result.err;
  EXPECT_EQ(result.err, c.err.empty() ? "" : "Syntax error!\n" + Expand(c.err, root.path()));
  for (const auto& [name, bytes] : c.expected) EXPECT_EQ(ReadFile(root / name), bytes) << name;
}

const std::map<std::string, std::string> kOldOutput{{"out/out.txt", "old"}};

std::map<std::string, std::string> With(std::map<std::string, std::string> files,
                                        const std::map<std::string, std::string>& more) {
  for (const auto& [name, bytes] : more) files[name] = bytes;
  return files;
}

INSTANTIATE_TEST_SUITE_P(
    Where, FurtherDocuments,
    testing::Values(
        Further{"InsideTheOutputsFolder", Document("a.txt", "A") + "main", kOldOutput, {}, "out/out.txt", 0, "",
                {{"out/out.txt", "main"}, {"out/a.txt", "A"}, {"a.txt", kMissing}}},
        Further{"SubfoldersAreMade", Document("html/sub/a.txt", "A") + "main", {}, {}, "out/out.txt", 0, "",
                {{"out/html/sub/a.txt", "A"}}},
        Further{"EscapedNamesAreUnescaped", Document("a%20b.txt", "A") + "main", {}, {}, "out/out.txt", 0, "",
                {{"out/a b.txt", "A"}}},
        Further{"DotDotThatStaysInside", Document("sub/../a.txt", "A") + "main", {}, {}, "out/out.txt", 0, "",
                {{"out/a.txt", "A"}}},
        Further{"AbsoluteNameRefusedEvenInside", Document("{out}/a.txt", "A") + "main", kOldOutput, {},
                "out/out.txt", 2, Outside("{out}/a.txt", "by relative names, not absolute ones"),
                {{"out/a.txt", kMissing}, {"out/out.txt", "old"}}},
        Further{"DotDotLeavingRefused", Document("sub/../../a.txt", "A") + "main", kOldOutput, {}, "out/out.txt",
                2, Outside("sub/../../a.txt", "and this name leads out of it"),
                {{"a.txt", kMissing}, {"out/out.txt", "old"}, {"out/sub", kMissing}}},
        Further{"UrlRefused", Document("file:///a.txt", "A") + "main", {}, {}, "out/out.txt", 2,
                Outside("file:///a.txt", "not to a URL"), {{"out/out.txt", kMissing}}},
        Further{"FolderLinkLeadingOutRefused", Document("link/a.txt", "A") + "main",
                With(kOldOutput, {{"elsewhere/", ""}}), {{"out/link", "../elsewhere"}}, "out/out.txt", 2,
                Outside("link/a.txt", "and a symbolic link leads this name out of it"),
                {{"elsewhere/a.txt", kMissing}, {"out/out.txt", "old"}}},
        Further{"FileLinkLeadingOutRefused", Document("a.txt", "A") + "main", {{"victim.txt", "victim"}},
                {{"out/a.txt", "../victim.txt"}}, "out/out.txt", 2,
                Outside("a.txt", "and a symbolic link leads this name out of it"),
                {{"victim.txt", "victim"}, {"out/out.txt", kMissing}}},
        Further{"DanglingLinkRefused", Document("a.txt", "A") + "main", {}, {{"out/a.txt", "../nowhere.txt"}},
                "out/out.txt", 2, Outside("a.txt", "and a symbolic link on this name's way leads nowhere"),
                {{"nowhere.txt", kMissing}}},
        Further{"LinkThatStaysInsideIsFollowed", Document("link/a.txt", "A") + "main", {{"out/real/", ""}},
                {{"out/link", "real"}}, "out/out.txt", 0, "", {{"out/real/a.txt", "A"}}},
        Further{"FileWhereAFolderIsNeededRefused", Document("a.txt/b.txt", "B") + "main",
                With(kOldOutput, {{"out/a.txt", "A"}}), {}, "out/out.txt", 2,
                Refused("a.txt/b.txt", "a file stands where its path needs a folder"),
                {{"out/a.txt", "A"}, {"out/out.txt", "old"}}},
        Further{"FolderNameRefused", Document("sub", "B") + "main", {{"out/sub/", ""}}, {}, "out/out.txt", 2,
                Refused("sub", "it names a folder, not a file"), {{"out/out.txt", kMissing}}},
        Further{"OutputInTheCurrentFolder", Document("a.txt", "A") + "main", {}, {}, "out.txt", 0, "",
                {{"a.txt", "A"}, {"out.txt", "main"}}},
        Further{"NullDeviceTakesNone", Document("a.txt", "A") + "main", {}, {}, "/dev/null", 2,
                Refused("a.txt", "the output is the null device, which takes no further documents"),
                {{"a.txt", kMissing}}},
        Further{"OutputFolderMissing", Document("a.txt", "A") + "main", {}, {}, "missing/out.txt", 2,
                Refused("a.txt", "the output file's folder does not exist"), {{"missing", kMissing}}}),
    [](const auto& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    WhatIsRefused, FurtherDocuments,
    testing::Values(
        Further{"OverTheSourceDocument", Document("in.xml", "A") + "main", {}, {}, "out.txt", 2,
                Refused("in.xml", "it would write over an input document"),
                {{"in.xml", kDoc}, {"out.txt", kMissing}}},
        Further{"OverTheStylesheet", Document("./s.xsl", "A") + "main", {}, {}, "out.txt", 2,
                Refused("./s.xsl", "it would write over an input document"), {{"out.txt", kMissing}}},
        Further{"OverADocumentItRead",
                "<xsl:value-of select=\"document('data.xml')\"/>" + Document("data.xml", "A"),
                {{"data.xml", "<d>data</d>"}}, {}, "out.txt", 2,
                Refused("data.xml", "it would write over an input document"), {{"data.xml", "<d>data</d>"}}},
        Further{"OverADocumentItReadByAnEscapedName",
                "<xsl:value-of select=\"document('my%20data.xml')\"/>" + Document("my data.xml", "A"),
                {{"my data.xml", "<d>data</d>"}}, {}, "out.txt", 2,
                Refused("my data.xml", "it would write over an input document"), {{"my data.xml", "<d>data</d>"}}},
        Further{"OverADocumentItReadAfterMakingIt",
                Document("data.xml", "A") + "<xsl:value-of select=\"document('data.xml')\"/>",
                {{"data.xml", "<d>data</d>"}}, {}, "out.txt", 2,
                "Further document \"{root}/data.xml\" refused: it would write over an input document\n",
                {{"data.xml", "<d>data</d>"}, {"out.txt", kMissing}}},
        Further{"OverTheSourceThroughALink", Document("link.xml", "A") + "main", {}, {{"link.xml", "in.xml"}},
                "out.txt", 2, Refused("link.xml", "it would write over an input document"), {{"in.xml", kDoc}}},
        Further{"SameNameTwiceTheLaterReplaces", Document("a.txt", "A") + Document("sub/../a.txt", "B") + "main",
                {}, {}, "out/out.txt", 0, "", {{"out/a.txt", "B"}, {"out/out.txt", "main"}}},
        Further{"SameNameTwiceThenAFailureWritesNothing",
                Document("a.txt", "A") + Document("a.txt", "B") + "<xsl:message terminate=\"yes\">late</xsl:message>",
                {{"out/a.txt", "old"}}, {}, "out/out.txt", 2, "late\n", {{"out/a.txt", "old"}}},
        Further{"SameNameTwiceOverADocumentItReadAfterwards",
                Document("data.xml", "A") + Document("data.xml", "B") +
                    "<xsl:value-of select=\"document('data.xml')\"/>",
                {{"data.xml", "<d>data</d>"}}, {}, "out.txt", 2,
                "Further document \"{root}/data.xml\" refused: it would write over an input document\n",
                {{"data.xml", "<d>data</d>"}, {"out.txt", kMissing}}},
        Further{"NamedLikeTheOutputWhileTheMainResultWritesIt", Document("out.txt", "A") + "main", kOldOutput,
                {}, "out/out.txt", 2,
                "Further document \"{out}/out.txt\" refused: it is the output file, which the main result "
                "writes\n",
                {{"out/out.txt", "old"}}},
        Further{"NamedLikeTheOutputWhenTheMainResultIsEmpty", Document("out.txt", "A"), kOldOutput, {},
                "out/out.txt", 0, "", {{"out/out.txt", "A"}}},
        Further{"ATenThousandAndFirstDocument",
                "<xsl:for-each xmlns:str=\"http://exslt.org/strings\" "
                "select=\"str:tokenize(str:padding(10001, 'x'), '')\">" + Document("d/{position()}", "x") +
                    "</xsl:for-each>",
                {}, {}, "out/out.txt", 2, Refused("d/10001", "a run writes at most 10000 further documents"),
                {{"out/d", kMissing}}},
        Further{"DocumentsBeyondTheLoweredCount", Document("a", "A") + Document("b", "B") + Document("c", "C"),
                {}, {}, "out/out.txt", 2, Refused("c", "a run writes at most 2 further documents"),
                {{"out/a", kMissing}, {"out/b", kMissing}}, {{"TAVREL_TEST_RESULT_LIMITS", "2:100"}}, true},
        Further{"DocumentsUpToTheLoweredCount", Document("a", "A") + Document("b", "B"), {}, {}, "out/out.txt",
                0, "", {{"out/a", "A"}, {"out/b", "B"}}, {{"TAVREL_TEST_RESULT_LIMITS", "2:100"}}, true},
        Further{"BytesBeyondTheLoweredSize", Document("a", "123456") + Document("b", "12345"), {}, {},
                "out/out.txt", 2, Refused("b", "the further documents of a run hold at most 10 bytes"),
                {{"out/a", kMissing}}, {{"TAVREL_TEST_RESULT_LIMITS", "5:10"}}, true},
        Further{"ARewrittenNameCountsOnce", Document("a", "A") + Document("b", "B") + Document("a", "C"), {}, {},
                "out/out.txt", 0, "", {{"out/a", "C"}, {"out/b", "B"}}, {{"TAVREL_TEST_RESULT_LIMITS", "2:100"}},
                true},
        Further{"BytesCountedAsFinallyWritten",
                Document("a", "123456789") + Document("a", "1234") + Document("b", "123456"), {}, {}, "out/out.txt",
                0, "", {{"out/a", "1234"}, {"out/b", "123456"}}, {{"TAVREL_TEST_RESULT_LIMITS", "5:10"}}, true},
        Further{"ARewriteThatGrowsBeyondTheLoweredSize",
                Document("a", "1234") + Document("b", "12345") + Document("a", "123456"), {}, {}, "out/out.txt", 2,
                Refused("a", "the further documents of a run hold at most 10 bytes"), {{"out/a", kMissing}},
                {{"TAVREL_TEST_RESULT_LIMITS", "5:10"}}, true},
        Further{"BytesUpToTheLoweredSize", Document("a", "12345") + Document("b", "12345"), {}, {},
                "out/out.txt", 0, "", {{"out/a", "12345"}, {"out/b", "12345"}},
                {{"TAVREL_TEST_RESULT_LIMITS", "5:10"}}, true},
        Further{"ShippedProgramIgnoresTheTestCaps", Document("a", "A") + Document("b", "B") + Document("c", "C"),
                {}, {}, "out/out.txt", 0, "", {{"out/c", "C"}}, {{"TAVREL_TEST_RESULT_LIMITS", "2:100"}}}),
    [](const auto& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    WhenAndHow, FurtherDocuments,
    testing::Values(
        Further{"LateFailureWritesNothing",
                Document("a.txt", "A") + Document("sub/b.txt", "B") +
                    "main<xsl:message terminate=\"yes\">late</xsl:message>",
                kOldOutput, {}, "out/out.txt", 2,
                "late\n",
                {{"out/a.txt", kMissing}, {"out/sub", kMissing}, {"out/out.txt", "old"}}},
        Further{"FailureInsideALaterDocument",
                Document("a.txt", "A") + Document("b.txt", "<xsl:message terminate=\"yes\">late</xsl:message>"),
                {{"out/a.txt", "old chunk"}}, {}, "out/out.txt", 2, "late\n",
                {{"out/a.txt", "old chunk"}, {"out/b.txt", kMissing}}},
        Further{"ExistingChunkKeptOnFailure",
                Document("a.txt", "A") + "<xsl:message terminate=\"yes\">late</xsl:message>",
                {{"out/a.txt", "old chunk"}}, {}, "out/out.txt", 2,
                "late\n",
                {{"out/a.txt", "old chunk"}}},
        Further{"ExistingChunkRewrittenWhole", Document("a.txt", "A") + "main", {{"out/a.txt", "old chunk"}}, {},
                "out/out.txt", 0, "", {{"out/a.txt", "A"}}},
        Further{"OnlyFurtherDocumentsLeaveTheOutputAsItWas", Document("a.txt", "A"), kOldOutput, {},
                "out/out.txt", 0, "", {{"out/out.txt", "old"}, {"out/a.txt", "A"}}},
        Further{"OnlyFurtherDocumentsMakeNoOutputFile", Document("a.txt", "A"), {}, {}, "out/out.txt", 0, "",
                {{"out/out.txt", kMissing}, {"out/a.txt", "A"}}},
        Further{"NothingAtAllIsStillRefused", "", kOldOutput, {}, "out/out.txt", 2,
                "Nothing generated by the transformation\n", {{"out/out.txt", "old"}}},
        Further{"NestedDocumentBesideItsParent",
                "<exsl:document href=\"a/outer.txt\" method=\"text\">O" + Document("inner.txt", "I") +
                    "</exsl:document>",
                {}, {}, "out/out.txt", 0, "", {{"out/a/outer.txt", "O"}, {"out/a/inner.txt", "I"}}},
        Further{"InTheLocalesCharacterSet", Document("a.txt", "\xC3\xA9\xE2\x82\xAC") + "\xC3\xA9", {}, {},
                "out/out.txt", 0, "", {{"out/a.txt", "\xE9" "EUR"}, {"out/out.txt", "\xE9"}},
                {{"LOCPATH", "{locales}"}, {"LC_ALL", "en_US.ISO-8859-1"}}},
        Further{"LabelNamesUtf8WhateverTheEncodingAsked",
                "<exsl:document href=\"a.xml\" encoding=\"ISO-8859-1\"><r>\xC3\xA9</r></exsl:document>main", {},
                {}, "out/out.txt", 0, "", {{"out/a.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>\xC3\xA9</r>\n"}}}),
    [](const auto& info) { return info.param.name; });

}  // namespace

namespace {

// The files below `folder`, by their paths relative to it, sorted.
std::vector<std::string> FilesBelow(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) names.push_back(std::filesystem::relative(entry.path(), folder).string());
  std::sort(names.begin(), names.end());
  return names;
}

// Named as /dev/stdout, the output stands for the current folder, wherever
// standard output leads.
TEST(FurtherDocumentsOfStandardOutput, GoToTheCurrentFolder) {
  TempDir root;
  WriteFile(root / "in.xml", kDoc);
  WriteFile(root / "s.xsl", Stylesheet(Document("a.txt", "A") + "main"));
  const RunResult result = RunProgram(TAVREL_EXE, {"in.xml", "s.xsl", "/dev/stdout"}, root.path());
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "main");
  EXPECT_EQ(ReadFile(root / "a.txt"), "A");
}

// The output attributes of a further document, its method's defaults and a
// nested document: the bytes are xsltproc's, which writes beside its -o file.
// Each asks for UTF-8, so that the label is the same.
TEST(FurtherDocumentsAsXsltproc, WritesTheSameBytes) {
  const std::vector<std::string> documents = {
      "<exsl:document href=\"a.xml\" encoding=\"UTF-8\" indent=\"yes\" standalone=\"yes\" "
      "doctype-system=\"a.dtd\" doctype-public=\"-//A//EN\"><a><b>\xC3\xA9</b></a></exsl:document>",
      "<exsl:document href=\"a.xml\" encoding=\"UTF-8\" omit-xml-declaration=\"yes\" "
      "cdata-section-elements=\"b\"><a><b>x &lt; y</b></a></exsl:document>",
      "<exsl:document href=\"a.html\" method=\"html\" encoding=\"UTF-8\" doctype-public=\"-//W3C//DTD HTML 4.01//EN\">"
      "<html><head/><body><p>caf\xC3\xA9<br/></p></body></html></exsl:document>",
      "<exsl:document href=\"a.html\" method=\"html\" encoding=\"UTF-8\" version=\"4.0\"><html><body/></html>"
      "</exsl:document>",
      "<exsl:document href=\"a.html\" encoding=\"UTF-8\"><html><body><br/></body></html></exsl:document>",
      "<exsl:document href=\"{local-name(/*)}.txt\" method=\"text\" encoding=\"UTF-8\">"
      "<xsl:value-of select=\"count(//item)\"/></exsl:document>",
      "<exsl:document href=\"sub/outer.xml\" encoding=\"UTF-8\"><o/><exsl:document href=\"inner.xml\" "
      "encoding=\"UTF-8\"><i/></exsl:document></exsl:document>",
      "<xsl:document href=\"a.xml\" encoding=\"UTF-8\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
      "<a/></xsl:document>",
  };
  for (const std::string& document : documents) {
    SCOPED_TRACE(document);
    TempDir root;
    WriteFile(root / "in.xml", kDoc);
    std::string sheet = Stylesheet(document + "main");
    if (document.rfind("<xsl:document", 0) == 0) sheet.replace(sheet.find("version=\"1.0\""), 13, "version=\"1.1\"");
    WriteFile(root / "s.xsl", sheet);
    MakeDirs(root / "ours");
    MakeDirs(root / "theirs");
    const RunResult ours = RunProgram(TAVREL_EXE, {"in.xml", "s.xsl", "ours/out.txt"}, root.path());
    ASSERT_EQ(ours.status, 0) << ours.err;
    const RunResult theirs =
        RunProgram("/usr/bin/xsltproc", {"--nonet", "-o", "theirs/out.txt", "s.xsl", "in.xml"}, root.path());
    ASSERT_EQ(theirs.status, 0) << theirs.err;
    const std::vector<std::string> names = FilesBelow(root / "theirs");
    ASSERT_EQ(FilesBelow(root / "ours"), names);
    for (const std::string& name : names)
      EXPECT_EQ(ReadFile(root / ("ours/" + name)), ReadFile(root / ("theirs/" + name))) << name;
  }
}

}  // namespace
