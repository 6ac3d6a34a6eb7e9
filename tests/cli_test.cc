// Runs the built executable in fresh folders: each case lays out its files in
// a folder `run` (the current folder) and beside a copy of tavrel in
// `tools/bin`, then checks the exit status, standard error and output bytes.
#include <gtest/gtest.h>
#include <sys/file.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

const std::string kDoc = "<?xml version=\"1.0\"?>\n<doc><item>b</item><item>a</item></doc>\n";
const std::string kOtherDoc = "<doc><item>z</item></doc>";

std::string Stylesheet(const std::string& body, const std::string& output = "method=\"text\"") {
  return "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"\n"
         "    xmlns:exsl=\"http://exslt.org/common\" extension-element-prefixes=\"exsl\">\n"
         "<xsl:output " + output + "/>\n" + body + "\n</xsl:stylesheet>\n";
}

// Sorts the items: "ab" for kDoc.
const std::string kSortXsl = Stylesheet(
    "<xsl:template match=\"/\"><xsl:for-each select=\"doc/item\"><xsl:sort/>"
    "<xsl:value-of select=\".\"/></xsl:for-each></xsl:template>");

struct Case {
  std::string name;
  std::vector<std::string> args;
  std::map<std::string, std::string> files;  // below the case's folder
  std::map<std::string, std::string> env;
  int status;
  std::string err;
  std::map<std::string, std::string> expected;  // file → bytes, "<missing>" for none
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// {root}, {run}, {bin} and {locales} stand for the case's folders.
std::string Expand(std::string text, const std::map<std::string, std::string>& names) {
  for (const auto& [name, value] : names) {
    for (size_t at; (at = text.find(name)) != std::string::npos;) text.replace(at, name.size(), value);
  }
  return text;
}

void RunCase(const Case& c, const std::string& program = TAVREL_EXE) {
  TempDir root;
  const std::string run = root / "run";
  const std::string bin = root / "tools/bin";
  MakeDirs(run);
  MakeDirs(bin);
  std::filesystem::copy_file(program, bin + "/tavrel");
  std::filesystem::permissions(bin + "/tavrel", std::filesystem::perms::owner_all);
  std::map<std::string, std::string> names{{"{root}", root.path()}, {"{run}", run}, {"{bin}", bin}};
  if (c.env.count("LOCPATH")) names["{locales}"] = TestLocales();

  for (const auto& [name, bytes] : c.files) {
    const std::string path = root / name;
    if (path.back() == '/') {
      MakeDirs(path);
      continue;
    }
    MakeDirs(std::filesystem::path(path).parent_path());
    WriteFile(path, bytes);
  }
  std::vector<std::string> args;
  for (const std::string& arg : c.args) args.push_back(Expand(arg, names));
  std::map<std::string, std::string> env;
  for (const auto& [name, value] : c.env) env[name] = Expand(value, names);

  const RunResult result = RunProgram(bin + "/tavrel", args, run, env);
  EXPECT_EQ(result.status, c.status) << result.err;
  EXPECT_EQ(result.err, Expand(c.err, names));
  EXPECT_EQ(result.out, "");
  for (const auto& [name, bytes] : c.expected) EXPECT_EQ(ReadFile(root / name), bytes) << name;
}

class CommandLine : public testing::TestWithParam<Case> {};
TEST_P(CommandLine, Run) { RunCase(GetParam()); }

const std::map<std::string, std::string> kInputs{{"run/in.xml", kDoc}, {"run/s.xsl", kSortXsl}};

std::map<std::string, std::string> With(std::map<std::string, std::string> files,
                                        const std::map<std::string, std::string>& more) {
  for (const auto& [name, bytes] : more) files[name] = bytes;
  return files;
}

const std::string kMissing = "<missing>";

INSTANTIATE_TEST_SUITE_P(
    ArgumentsAndPaths, CommandLine,
    testing::Values(
        Case{"NoArguments", {}, kInputs, {}, 1, kUsage, {{"run/out.txt", kMissing}}},
        Case{"OneArgument", {"in.xml"}, kInputs, {}, 1, kUsage, {{"run/out.txt", kMissing}}},
        Case{"TwoArguments", {"in.xml", "s.xsl"}, kInputs, {}, 1, kUsage, {}},
        Case{"FourArguments",
             {"in.xml", "s.xsl", "out.txt", "more"},
             With(kInputs, {{"run/out.txt", "old"}}),
             {},
             1,
             kUsage,
             {{"run/out.txt", "old"}}},
        Case{"GoodInputs", {"in.xml", "s.xsl", "out.txt"}, kInputs, {}, 0, "", {{"run/out.txt", "ab"}}},
        Case{"CurrentFolderWinsOverExecutableFolder",
             {"in.xml", "s.xsl", "out.txt"},
             With(kInputs, {{"tools/bin/in.xml", kOtherDoc}}),
             {},
             0,
             "",
             {{"run/out.txt", "ab"}}},
        Case{"MissingInputsComeFromExecutableFolderOutputStaysHere",
             {"in.xml", "s.xsl", "out.txt"},
             {{"tools/bin/in.xml", kDoc}, {"tools/bin/s.xsl", kSortXsl}},
             {},
             0,
             "",
             {{"run/out.txt", "ab"}, {"tools/bin/out.txt", kMissing}}},
        Case{"SecondTryKeepsTheArgumentAsTyped",
             {"../data/in.xml", "s.xsl", "out.txt"},
             With(kInputs, {{"tools/data/in.xml", kOtherDoc}}),
             {},
             0,
             "",
             {{"run/out.txt", "z"}}},
        Case{"SecondTryOfAMissingFileReportsTheJoinedPath",
             {"../nothere.xml", "s.xsl", "out.txt"},
             kInputs,
             {},
             2,
             "Syntax error!\nThe file cannot be read: No such file or directory\n\n"
             "url={bin}/../nothere.xml\nline=0\n",
             {{"run/out.txt", kMissing}}},
        Case{"SecondTryIsTakenForAbsolutePathsToo",
             {"{root}/none.xml", "s.xsl", "out.txt"},
             kInputs,
             {},
             2,
             "Syntax error!\nThe file cannot be read: No such file or directory\n\n"
             "url={bin}/{root}/none.xml\nline=0\n",
             {}},
        Case{"AFolderCountsAsMissing",
             {"in.xml", "s.xsl", "out.txt"},
             {{"run/in.xml/", ""}, {"run/s.xsl", kSortXsl}, {"tools/bin/in.xml", kDoc}},
             {},
             0,
             "",
             {{"run/out.txt", "ab"}}},
        Case{"DotsInTheOutputPathAreFolded",
             {"in.xml", "s.xsl", "./sub/../out.txt"},
             kInputs,
             {},
             0,
             "",
             {{"run/out.txt", "ab"}}}),
    [](const auto& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    Failures, CommandLine,
    testing::Values(
        Case{"DocumentNotWellFormedStopsBeforeTheStylesheet",
             {"in.xml", "missing.xsl", "out.txt"},
             {{"run/in.xml", "<a>\n<b></a>"}},
             {},
             2,
             "Syntax error!\nOpening and ending tag mismatch: b line 2 and a\n\n"
             "url={run}/in.xml\nline=2\n",
             {{"run/out.txt", kMissing}}},
        Case{"StylesheetNotWellFormed",
             {"in.xml", "s.xsl", "out.txt"},
             {{"run/in.xml", kDoc}, {"run/s.xsl", "<xsl:stylesheet xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n\n<oops>\n"}},
             {},
             2,
             "Syntax error!\nPremature end of data in tag oops line 3\n\nurl={run}/s.xsl\nline=4\n",
             {{"run/out.txt", kMissing}}},
        Case{"EmptyResultKeepsTheOldOutput",
             {"in.xml", "s.xsl", "out.txt"},
             {{"run/in.xml", kDoc},
              {"run/s.xsl", Stylesheet("<xsl:template match=\"/\"/>")},
              {"run/out.txt", "old"}},
             {},
             2,
             "Syntax error!\nNothing generated by the transformation\n",
             {{"run/out.txt", "old"}}},
        Case{"RunTimeErrorKeepsTheOldOutput",
             {"in.xml", "s.xsl", "out.txt"},
             {{"run/in.xml", kDoc},
              {"run/s.xsl", Stylesheet("<xsl:template match=\"/\">\n"
                                       "<xsl:value-of select=\"no-such-function()\"/>\n"
                                       "</xsl:template>")},
              {"run/out.txt", "old"}},
             {},
             2,
             "Syntax error!\nxmlXPathCompOpEval: function no-such-function not found\n"
             "Unregistered function\nruntime error: file {run}/s.xsl line 5 element value-of\n"
             "XPath evaluation returned no result\n",
             {{"run/out.txt", "old"}}},
        Case{"TerminatingMessageFailsQuietMessagesDoNot",
             {"in.xml", "s.xsl", "out.txt"},
             {{"run/in.xml", kDoc},
              {"run/s.xsl", Stylesheet("<xsl:template match=\"/\"><xsl:message>quiet</xsl:message>"
                                       "<xsl:message terminate=\"yes\">stop at <xsl:value-of "
                                       "select=\"name(*)\"/></xsl:message></xsl:template>")}},
             {},
             2,
             "Syntax error!\nstop at doc\n",
             {{"run/out.txt", kMissing}}},
        Case{"NotAStylesheet",
             {"in.xml", "in.xml", "out.txt"},
             kInputs,
             {},
             2,
             "Syntax error!\ncompilation error: file {run}/in.xml line 2 element doc\n"
             "xsltParseStylesheetProcess : document is not a stylesheet\n",
             {{"run/out.txt", kMissing}}},
        Case{"MissingOutputFolder",
             {"in.xml", "s.xsl", "nodir/out.txt"},
             kInputs,
             {},
             2,
             "Syntax error!\nCannot create file \"{run}/nodir/out.txt\". No such file or directory\n",
             {}},
        Case{"OutputPathIsAFolder",
             {"in.xml", "s.xsl", "."},
             kInputs,
             {},
             2,
             "Syntax error!\nCannot create file \"{run}\". Is a directory\n",
             {}},
        Case{"FullDevice",
             {"in.xml", "s.xsl", "/dev/full"},
             kInputs,
             {},
             2,
             "Syntax error!\nStream write error\n",
             {}}),
    [](const auto& info) { return info.param.name; });

const std::string kTextDoc = "<doc>\xC3\xA9\xE2\x82\xAC\xE4\xB8\xAD\xE2\x80\xA6</doc>";  // é€中…
const std::string kUtf8Text = "\xC3\xA9\xE2\x82\xAC\xE4\xB8\xAD\xE2\x80\xA6";
const std::string kCopyTextXsl = Stylesheet("<xsl:template match=\"/\"><xsl:value-of select=\"doc\"/></xsl:template>");

INSTANTIATE_TEST_SUITE_P(
    Output, CommandLine,
    testing::Values(
        Case{"StartsFromTheDocumentNode",
             {"in.xml", "s.xsl", "out.txt"},
             {{"run/in.xml", kDoc},
              {"run/s.xsl", Stylesheet("<xsl:template match=\"/\"><xsl:value-of select=\"count(..)\"/>-"
                                       "<xsl:value-of select=\"name(*)\"/></xsl:template>")}},
             {},
             0,
             "",
             {{"run/out.txt", "0-doc"}}},
        Case{"LongerOldOutputIsReplacedInFull",
             {"in.xml", "s.xsl", "out.txt"},
             With(kInputs, {{"run/out.txt", "an old and longer content"}}),
             {},
             0,
             "",
             {{"run/out.txt", "ab"}}},
        Case{"LocaleCharacterSetWithBestFitAndQuestionMark",
             {"in.xml", "s.xsl", "out.txt"},
             {{"run/in.xml", kTextDoc}, {"run/s.xsl", kCopyTextXsl}},
             {{"LANG", "en_US.ISO-8859-1"}, {"LOCPATH", "{locales}"}},
             0,
             "",
             {{"run/out.txt", "\xE9" "EUR?..."}}},
        Case{"LcAllComesBeforeLang",
             {"in.xml", "s.xsl", "out.txt"},
             {{"run/in.xml", kTextDoc}, {"run/s.xsl", kCopyTextXsl}},
             {{"LANG", "en_US.ISO-8859-1"}, {"LC_ALL", "C.UTF-8"}, {"LOCPATH", "{locales}"}},
             0,
             "",
             {{"run/out.txt", kUtf8Text}}},
        Case{"PlainCLocaleWritesUtf8",
             {"in.xml", "s.xsl", "out.txt"},
             {{"run/in.xml", kTextDoc}, {"run/s.xsl", kCopyTextXsl}},
             {{"LC_ALL", "C"}},
             0,
             "",
             {{"run/out.txt", kUtf8Text}}},
        Case{"LocaleTheSystemLacksWritesUtf8",
             {"in.xml", "s.xsl", "out.txt"},
             {{"run/in.xml", kTextDoc}, {"run/s.xsl", kCopyTextXsl}},
             {{"LANG", "xx_YY.ISO-8859-1"}},
             0,
             "",
             {{"run/out.txt", kUtf8Text}}},
        Case{"NoByteOrderMarkAndTheLabelNamesUtf8",
             {"in.xml", "s.xsl", "out.txt"},
             {{"run/in.xml", "<r>\xC3\xA9</r>"},
              {"run/s.xsl", Stylesheet("<xsl:template match=\"/\"><xsl:copy-of select=\"*\"/></xsl:template>",
                                       "method=\"xml\" encoding=\"UTF-16\"")}},
             {},
             0,
             "",
             {{"run/out.txt", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>\xC3\xA9</r>\n"}}},
        Case{"WarningsAreNotFailures",
             {"in.xml", "s.xsl", "out.txt"},
             {{"run/in.xml", kDoc},
              {"run/s.xsl", "<xsl:stylesheet version=\"2.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                            "<xsl:output method=\"text\"/><xsl:template match=\"/\">ok<xsl:message>"
                            "note</xsl:message></xsl:template></xsl:stylesheet>"}},
             {},
             0,
             "",
             {{"run/out.txt", "ok"}}},
        Case{"IncludesResolveAgainstTheStylesheetsFolder",
             {"in.xml", "s.xsl", "out.txt"},
             {{"run/in.xml", kDoc},
              {"tools/bin/s.xsl", Stylesheet("<xsl:include href=\"part.xsl\"/>"
                                             "<xsl:template match=\"/\"><xsl:call-template name=\"part\"/>"
                                             "<xsl:value-of select=\"count(document('')/*/*)\"/></xsl:template>")},
              {"tools/bin/part.xsl", Stylesheet("<xsl:template name=\"part\">part</xsl:template>")}},
             {},
             0,
             "",
             {{"run/out.txt", "part3"}}}),
    [](const auto& info) { return info.param.name; });

// What a stylesheet may not do: write files or make folders outside the
// output file's folder, reach the network.
INSTANTIATE_TEST_SUITE_P(
    Security, CommandLine,
    testing::Values(
        Case{"NoFileWrittenOutsideTheOutputsFolder",
             {"in.xml", "s.xsl", "out.txt"},
             {{"run/in.xml", kDoc},
              {"run/s.xsl", Stylesheet("<xsl:template match=\"/\"><exsl:document href=\"../dir/evil.txt\" "
                                       "method=\"text\">bad</exsl:document>done</xsl:template>")}},
             {},
             2,
             "Syntax error!\nruntime error: file {run}/s.xsl line 4 element document\n"
             "Further document \"../dir/evil.txt\" refused: a stylesheet may write only inside the output "
             "file's folder {run}, and this name leads out of it\n",
             {{"dir", kMissing}, {"run/out.txt", kMissing}}},
        Case{"NoNetworkRead",
             {"in.xml", "s.xsl", "out.txt"},
             {{"run/in.xml", kDoc},
              {"run/s.xsl", Stylesheet("<xsl:template match=\"/\"><xsl:copy-of "
                                       "select=\"document('http://127.0.0.1:9/x.xml')\"/></xsl:template>")}},
             {},
             2,
             "Syntax error!\nruntime error: file {run}/s.xsl line 4 element copy-of\n"
             "Network file read for http://127.0.0.1:9/x.xml refused\n"
             "runtime error: file {run}/s.xsl line 4 element copy-of\n"
             "xsltLoadDocument: read rights for http://127.0.0.1:9/x.xml denied\n",
             {}},
        Case{"NetworkDtdIsSkipped",
             {"in.xml", "s.xsl", "out.txt"},
             {{"run/in.xml", "<!DOCTYPE doc SYSTEM \"http://127.0.0.1:9/doc.dtd\">" + kDoc.substr(22)},
              {"run/s.xsl", kSortXsl}},
             {},
             0,
             "",
             {{"run/out.txt", "ab"}}}),
    [](const auto& info) { return info.param.name; });

TEST(OutputFile, LockedByAnotherProcessKeepsItsContent) {
  TempDir root;
  WriteFile(root / "in.xml", kDoc);
  WriteFile(root / "s.xsl", kSortXsl);
  WriteFile(root / "out.txt", "old");
  const int fd = open((root / "out.txt").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  const RunResult result = RunProgram(TAVREL_EXE, {"in.xml", "s.xsl", "out.txt"}, root.path());
  close(fd);
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "Syntax error!\nCannot create file \"" + (root / "out.txt") +
                            "\". Resource temporarily unavailable\n");
  EXPECT_EQ(ReadFile(root / "out.txt"), "old");
}

TEST(OutputFile, StandardOutputAndNullDevice) {
  TempDir root;
  WriteFile(root / "in.xml", kDoc);
  WriteFile(root / "s.xsl", kSortXsl);
  RunResult result = RunProgram(TAVREL_EXE, {"in.xml", "s.xsl", "/dev/stdout"}, root.path());
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "ab");
  result = RunProgram(TAVREL_EXE, {"in.xml", "s.xsl", "/dev/null"}, root.path());
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ListDir(root.path()), (std::vector<std::string>{"in.xml", "s.xsl"}));
}

TEST(OutputFile, StandardOutputOpenForAppendingKeepsWhatItHeld) {
  TempDir root;
  WriteFile(root / "in.xml", kDoc);
  WriteFile(root / "s.xsl", kSortXsl);
  WriteFile(root / "log", "before:");
  const std::string command = "cd '" + root.path() + "' && '" TAVREL_EXE "' in.xml s.xsl /dev/stdout >> log";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(ReadFile(root / "log"), "before:ab");
}

// The document objects cannot be created: only the test build can make that
// happen, for the first object and (with a success code) for the second.
TEST(EngineStart, CouldNotCreateTheDom) {
  for (const std::string setting : {"1:80040154", "2:00000001"}) {
    Case c{"", {"in.xml", "s.xsl", "out.txt"}, kInputs, {{"TAVREL_TEST_CREATE_STATUS", setting}}, 2,
           "Syntax error!\nCouldn't create the DOM\n", {{"run/out.txt", kMissing}}};
    SCOPED_TRACE(setting);
    RunCase(c, TAVREL_SEAMS_EXE);
  }
}

TEST(EngineStart, ShippedProgramIgnoresTheTestSetting) {
  Case c{"", {"in.xml", "s.xsl", "out.txt"}, kInputs, {{"TAVREL_TEST_CREATE_STATUS", "1:80040154"}}, 0,
         "", {{"run/out.txt", "ab"}}};
  RunCase(c);
}

}  // namespace

namespace {

INSTANTIATE_TEST_SUITE_P(
    OutputFaults, CommandLine,
    testing::Values(
        Case{"OutputPathLongerThanTheSystemAllows",
             {"in.xml", "s.xsl", std::string(5000, 'n')},
             kInputs,
             {},
             2,
             "Syntax error!\nCannot create file \"{run}/" + std::string(5000, 'n') + "\". File name too long\n",
             {}},
        Case{"NamesThatAreNotUtf8",
             {"\xFF.xml", "s\xE9.xsl", "caf\xE9.txt"},
             {{"run/\xFF.xml", kDoc}, {"run/s\xE9.xsl", kSortXsl}},
             {},
             0,
             "",
             {{"run/caf\xE9.txt", "ab"}}},
        Case{"OutputReplacesAnInput",
             {"in.xml", "s.xsl", "in.xml"},
             kInputs,
             {},
             0,
             "",
             {{"run/in.xml", "ab"}}}),
    [](const auto& info) { return info.param.name; });

// A run killed at any moment leaves every file as it was but the output.
TEST(OutputFile, KilledAtAnyPointChangesNothingButTheOutput) {
  TempDir root;
  std::string doc = "<doc>";
  for (int i = 0; i < 200000; ++i) doc += "<item>" + std::to_string(i % 977) + "</item>";
  doc += "</doc>";
  WriteFile(root / "in.xml", doc);
  WriteFile(root / "s.xsl", Stylesheet("<xsl:template match=\"/\"><xsl:for-each select=\"doc/item\">"
                                       "<xsl:sort data-type=\"number\"/><xsl:value-of select=\".\"/>,"
                                       "</xsl:for-each></xsl:template>"));
  WriteFile(root / "out.txt", "old");
  const RunResult whole = RunProgram(TAVREL_EXE, {"in.xml", "s.xsl", "out.txt"}, root.path());
  ASSERT_EQ(whole.status, 0) << whole.err;
  const std::string full = ReadFile(root / "out.txt");

  const std::vector<std::string> names = ListDir(root.path());
  for (int step = 0; step < 20; ++step) {
    WriteFile(root / "out.txt", "old");
    const RunResult killed =
        RunProgram(TAVREL_EXE, {"in.xml", "s.xsl", "out.txt"}, root.path(), {}, whole.seconds * step / 20);
    SCOPED_TRACE("killed after " + std::to_string(killed.seconds) + " s");
    EXPECT_EQ(ListDir(root.path()), names);
    EXPECT_EQ(ReadFile(root / "in.xml"), doc);
    const std::string out = ReadFile(root / "out.txt");
    EXPECT_TRUE(out == "old" || full.compare(0, out.size(), out) == 0) << out.substr(0, 100);
  }
}

}  // namespace

namespace {

// Large documents are built with another allocator: the result must not
// change, and a stylesheet still sees every node.
TEST(LargeDocument, TransformsLikeASmallOne) {
  TempDir root;
  std::string doc = "<doc>";
  for (int i = 0; i < 150000; ++i) doc += "<item>" + std::to_string(i) + "</item>";
  WriteFile(root / "in.xml", doc + "</doc>");
  WriteFile(root / "s.xsl", Stylesheet("<xsl:template match=\"/\"><xsl:value-of select=\"count(doc/item)\"/>,"
                                       "<xsl:value-of select=\"sum(doc/item[. &lt; 1000])\"/>,<xsl:value-of "
                                       "select=\"doc/item[last()]\"/></xsl:template>"));
  const RunResult result = RunProgram(TAVREL_EXE, {"in.xml", "s.xsl", "out.txt"}, root.path());
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ReadFile(root / "out.txt"), "150000,499500,149999");
}

}  // namespace
