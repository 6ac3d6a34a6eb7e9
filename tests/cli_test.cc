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

// Feeds rows of one table type, Case, through one routine, RunCase, which lays out the files, runs
// the program and compares the results byte for byte. Each INSTANTIATE_TEST_SUITE_P block adds
// rows on one subject to the CommandLine fixture; what a row cannot express, such as captured
// standard output or a kill after a set time, has a TEST of its own. Constants are initialised
// from top to bottom, so one built from others must stand below them. The first 22 characters of
// kDoc are its XML declaration and newline, which a DTD case cuts off with substr(22).
const std::string kDoc = "<?xml version=\"1.0\"?>\n<doc><item>b</item><item>a</item></doc>\n";
// Gives "z" where kDoc gives "ab", so the output alone tells which of two files with the same name
// was read.
const std::string kOtherDoc = "<doc><item>z</item></doc>";

std::string Stylesheet(const std::string& body, const std::string& output = "method=\"text\"") {
  // The extension-element-prefixes attribute makes exsl:document an instruction to run; without it
  // the element would be copied to the result as plain markup.
  return "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"\n"
         "    xmlns:exsl=\"http://exslt.org/common\" extension-element-prefixes=\"exsl\">\n"
         "<xsl:output " + output + "/>\n" + body + "\n</xsl:stylesheet>\n";
}

// Sorts the items: "ab" for kDoc.
const std::string kSortXsl = Stylesheet(
    "<xsl:template match=\"/\"><xsl:for-each select=\"doc/item\"><xsl:sort/>"
    "<xsl:value-of select=\".\"/></xsl:for-each></xsl:template>");

// One run of the program and all that it must leave behind. Rows fill the fields by position, so
// their order here is part of every row. The name becomes part of the test's name, and googletest
// takes only letters, digits and underscores there, with no name twice in one block.
struct Case {
  std::string name;
  // The arguments after the program's own name, in the order they are passed; each is expanded
  // first, so "{root}/none.xsl" becomes an absolute path.
  std::vector<std::string> args;
  // A name that ends in a slash makes an empty folder and its bytes are ignored; bytes that start
  // with kLinkTo make a symbolic link; anything else is a plain file. Parent folders need no entry
  // of their own.
  std::map<std::string, std::string> files;  // below the case's folder
  // Values are expanded, names are not. A LOCPATH entry also makes RunCase fetch the test locales
  // and define {locales}.
  std::map<std::string, std::string> env;
  // The rows expect 0 for a written result, 1 with the usage text for a wrong number of arguments,
  // and 2 for any failure after that.
  int status;
  // The whole of standard error after expansion, not a part of it: an empty string demands that
  // the program stays silent.
  std::string err;
  std::map<std::string, std::string> expected;  // file → bytes, "<missing>" for none
};

// Googletest finds this by argument-dependent lookup, so it must stay in the namespace of Case. A
// failure then shows the row's name in place of a dump of the object's bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// As a file's bytes: the file is a symbolic link to what follows ({root} and
// the like expanded).
const std::string kLinkTo = "<link>";
// The target is stored as given, so a relative one counts from the link's own folder: run/L with
// "../real/a/b" leads to real/a/b below the case's root.
std::string LinkTo(const std::string& target) { return kLinkTo + target; }

// {root}, {run}, {bin} and {locales} stand for the case's folders, in
// arguments, file names, standard error and the environment.
std::string Expand(std::string text, const std::map<std::string, std::string>& names) {
  // Names that are not in the map stay in the text as they are, so {locales} is left alone in a
  // case that sets no LOCPATH.
  for (const auto& [name, value] : names) {
    // Each search starts again from the beginning until the name is gone, which replaces repeated
    // uses too. A value must therefore not contain its own name, or the loop would never end.
    for (size_t at; (at = text.find(name)) != std::string::npos;) text.replace(at, name.size(), value);
  }
  return text;
}

// Works in a fixed order: folders and program first, then the case's files, then the run, then the
// checks. The program is a parameter so that a test can put the build with test settings in place
// of the shipped one; either way it runs under the name tavrel.
void RunCase(const Case& c, const std::string& program = TAVREL_EXE) {
  // Holds every file of the case and must outlive the checks at the end, which read the output
  // from it.
  TempDir root;
  const std::string run = root / "run";
  const std::string bin = root / "tools/bin";
  MakeDirs(run);
  MakeDirs(bin);
  // The copy gives the program a folder of its own. Cases put inputs into tools/bin to see the
  // second lookup beside the executable, which would otherwise have to happen in the build folder.
  std::filesystem::copy_file(program, bin + "/tavrel");
  // Sets read, write and execute for the owner, whatever mode the source file had, so that the
  // copy can be started.
  std::filesystem::permissions(bin + "/tavrel", std::filesystem::perms::owner_all);
  // These paths exist only once the temporary folder does, which is why the rows hold placeholders
  // and are expanded here rather than where they are written.
  std::map<std::string, std::string> names{{"{root}", root.path()}, {"{run}", run}, {"{bin}", bin}};
  // The locales are asked for only when the case needs them; the other cases do without that step.
  if (c.env.count("LOCPATH")) names["{locales}"] = TestLocales();

  for (const auto& [name, bytes] : c.files) {
    // The name is expanded before the slash test below, so a placeholder may stand anywhere in it,
    // even in the middle as in "tools/bin/{root}/none.xsl", the place where a wrongly joined
    // absolute path would be looked for.
    const std::string path = root / Expand(name, names);
    // A folder may carry a file's name: "run/in.xml/" creates a folder in.xml, which the lookup
    // must pass over as if nothing were there.
    if (path.back() == '/') {
      MakeDirs(path);
      continue;
    }
    // Lets a row name a deep file such as "tools/data/in.xml" without listing its folders; the
    // same step serves links, whose parent must exist too.
    MakeDirs(std::filesystem::path(path).parent_path());
    if (bytes.starts_with(kLinkTo)) {
      // The link's target need not exist yet, so files and links can be created in the map's order
      // of names. Expansion allows an absolute target such as "{root}/real/a/b".
      std::filesystem::create_symlink(Expand(bytes.substr(kLinkTo.size()), names), path);
      continue;
    }
    WriteFile(path, bytes);
  }
  std::vector<std::string> args;
  // Arguments are expanded but never normalised: "L/../in.xml" and "{root}//none.xml" must reach
  // the program exactly as typed, since the way it treats them is what those cases check.
  for (const std::string& arg : c.args) args.push_back(Expand(arg, names));
  std::map<std::string, std::string> env;
  for (const auto& [name, value] : c.env) env[name] = Expand(value, names);

  // The current folder is run, not the folder of the executable, so that the two places where an
  // input may be found stay apart.
  const RunResult result = RunProgram(bin + "/tavrel", args, run, env);
  // Standard error is printed with a wrong status because it usually names the cause. The checks
  // go on after a mismatch, so one run shows everything that differs.
  EXPECT_EQ(result.status, c.status) << result.err;
  EXPECT_EQ(result.err, Expand(c.err, names));
  // Holds for every row: messages belong on standard error and results in the output file. A case
  // that writes to /dev/stdout cannot be a row for that reason.
  EXPECT_EQ(result.out, "");
  // Only the files listed are compared. A row that lists none checks the status and the two
  // streams alone, and one that must leave no output has to say so with kMissing.
  for (const auto& [name, bytes] : c.expected) EXPECT_EQ(ReadFile(root / Expand(name, names)), bytes) << name;
}

// One fixture serves all the blocks of rows; the first argument of each block keeps their test
// names apart, so two blocks may use the same row name.
class CommandLine : public testing::TestWithParam<Case> {};
TEST_P(CommandLine, Run) { RunCase(GetParam()); }

// The pair most rows start from; with these two files a good run writes "ab". It copies kDoc and
// kSortXsl when it is initialised and so must stand below both.
const std::map<std::string, std::string> kInputs{{"run/in.xml", kDoc}, {"run/s.xsl", kSortXsl}};

// Takes the first map by value, so the shared constant passed in stays unchanged. An entry in
// `more` replaces one of the same name: With(kInputs, {{"run/out.txt", "old"}}) gives the two
// inputs and an old output.
std::map<std::string, std::string> With(std::map<std::string, std::string> files,
                                        const std::map<std::string, std::string>& more) {
  for (const auto& [name, bytes] : more) files[name] = bytes;
  return files;
}

// What ReadFile gives for a file that is not there, so that absence can be compared like any other
// content.
const std::string kMissing = "<missing>";

// The lookup these rows pin down: a relative input is tried from the current folder, then joined
// as typed to the executable's folder; an absolute one is tried once; the output never moves to
// the executable's folder. For "../data/in.xml" the first try is data/in.xml below the root, which
// is absent, and the second is tools/data/in.xml, which gives "z". A `..` after a link goes to the
// parent of the link's target, and after a missing folder it leads nowhere rather than being
// folded away.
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
        Case{"AbsolutePathIsTriedOnceAsTyped",
             {"{root}//none.xml", "s.xsl", "out.txt"},
             With(kInputs, {{"tools/bin/{root}//none.xml", kDoc}}),
             {},
             2,
             "Syntax error!\nThe file cannot be read: No such file or directory\n\n"
             "url={root}//none.xml\nline=0\n",
             {{"run/out.txt", kMissing}}},
        Case{"AbsoluteStylesheetIsTriedOnceAsTyped",
             {"in.xml", "{root}/none.xsl", "out.txt"},
             With(kInputs, {{"tools/bin/{root}/none.xsl", kSortXsl}}),
             {},
             2,
             "Syntax error!\nThe file cannot be read: No such file or directory\n\n"
             "url={root}/none.xsl\nline=0\n",
             {{"run/out.txt", kMissing}}},
        Case{"AFolderCountsAsMissing",
             {"in.xml", "s.xsl", "out.txt"},
             {{"run/in.xml/", ""}, {"run/s.xsl", kSortXsl}, {"tools/bin/in.xml", kDoc}},
             {},
             0,
             "",
             {{"run/out.txt", "ab"}}},
        Case{"DotsInTheOutputPathAreFolded",
             {"in.xml", "s.xsl", "./sub/../out.txt"},
             With(kInputs, {{"run/sub/", ""}}),
             {},
             0,
             "",
             {{"run/out.txt", "ab"}}},
        // L -> ../real/a/b: L/.. is real/a, where cat and the shell go.
        Case{"DotDotUnderALinkedFolderReadsWhatTheKernelReads",
             {"L/../in.xml", "L/../s.xsl", "out.txt"},
             With(kInputs, {{"run/L", LinkTo("../real/a/b")}, {"real/a/b/", ""},
                            {"real/a/in.xml", kOtherDoc},
                            {"real/a/s.xsl", Stylesheet("<xsl:template match=\"/\">real:<xsl:value-of "
                                                        "select=\"doc\"/></xsl:template>")}}),
             {},
             0,
             "",
             {{"run/out.txt", "real:z"}}},
        Case{"DotDotUnderALinkedFolderNamesTheRealFileInMessages",
             {"L/../in.xml", "s.xsl", "out.txt"},
             With(kInputs, {{"run/L", LinkTo("../real/a/b")}, {"real/a/b/", ""},
                            {"real/a/in.xml", "<doc>\n<oops></doc>"}}),
             {},
             2,
             "Syntax error!\nOpening and ending tag mismatch: oops line 2 and doc\n\n"
             "url={root}/real/a/in.xml\nline=2\n",
             {{"run/out.txt", kMissing}}},
        Case{"DotDotUnderALinkedFolderWritesWhereTheShellWrites",
             {"in.xml", "s.xsl", "L/../out.txt"},
             With(kInputs, {{"run/L", LinkTo("{root}/real/a/b")}, {"real/a/b/", ""}}),
             {},
             0,
             "",
             {{"real/a/out.txt", "ab"}, {"run/out.txt", kMissing}}},
        Case{"DotDotAfterAMissingFolderFindsNoInput",
             {"nodir/../in.xml", "s.xsl", "out.txt"},
             kInputs,
             {},
             2,
             "Syntax error!\nThe file cannot be read: No such file or directory\n\n"
             "url={bin}/nodir/../in.xml\nline=0\n",
             {{"run/out.txt", kMissing}}},
        Case{"FinalDotAfterAFileFindsNoInput",
             {"in.xml/.", "s.xsl", "out.txt"},
             kInputs,
             {},
             2,
             "Syntax error!\nThe file cannot be read: No such file or directory\n\n"
             "url={bin}/in.xml/.\nline=0\n",
             {{"run/out.txt", kMissing}}},
        Case{"DotDotAfterAMissingFolderCreatesNoOutput",
             {"in.xml", "s.xsl", "nodir/../out.txt"},
             kInputs,
             {},
             2,
             "Syntax error!\nCannot create file \"{run}/nodir/../out.txt\". No such file or directory\n",
             {{"run/out.txt", kMissing}}},
        Case{"DotDotAfterAFileCreatesNoOutput",
             {"in.xml", "s.xsl", "in.xml/../out.txt"},
             kInputs,
             {},
             2,
             "Syntax error!\nCannot create file \"{run}/in.xml/../out.txt\". Not a directory\n",
             {{"run/out.txt", kMissing}}}),
    [](const auto& info) { return info.param.name; });

// Every row ends with status 2 and a text that starts with "Syntax error!", and an output that
// existed before keeps its bytes. The first row names a stylesheet that does not exist, yet only
// the document's error appears, which proves that the document is read first. Opening /dev/full
// succeeds and writing to it fails, so that row reaches the write error, while the rows before it
// fail at creating the file.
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
        Case{"TerminatingMessageFailsEarlierMessagesFollowIt",
             {"in.xml", "s.xsl", "out.txt"},
             {{"run/in.xml", kDoc},
              {"run/s.xsl", Stylesheet("<xsl:template match=\"/\"><xsl:message>quiet</xsl:message>"
                                       "<xsl:message terminate=\"yes\">stop at <xsl:value-of "
                                       "select=\"name(*)\"/></xsl:message></xsl:template>")}},
             {},
             2,
             "Syntax error!\nstop at doc\nquiet\n",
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
        Case{"OutputPathEndsInASlash",
             {"in.xml", "s.xsl", "nodir/"},
             kInputs,
             {},
             2,
             "Syntax error!\nCannot create file \"{run}/nodir/\". Is a directory\n",
             {}},
        Case{"FullDevice",
             {"in.xml", "s.xsl", "/dev/full"},
             kInputs,
             {},
             2,
             "Syntax error!\nStream write error\n",
             {}}),
    [](const auto& info) { return info.param.name; });

// Each of the four characters fares differently in ISO-8859-1: the first exists there as one byte,
// the second becomes EUR, the third has no close fit and becomes `?`, and the last becomes three
// full stops. The expected bytes are therefore E9, then "EUR?...".
const std::string kTextDoc = "<doc>\xC3\xA9\xE2\x82\xAC\xE4\xB8\xAD\xE2\x80\xA6</doc>";  // é€中…
// The text of kTextDoc without its element, which is what the text method writes in a UTF-8
// locale. The two constants must change together.
const std::string kUtf8Text = "\xC3\xA9\xE2\x82\xAC\xE4\xB8\xAD\xE2\x80\xA6";
// Uses the text method, which writes no declaration or markup, so the output holds the converted
// characters and nothing else.
const std::string kCopyTextXsl = Stylesheet("<xsl:template match=\"/\"><xsl:value-of select=\"doc\"/></xsl:template>");

// The character set follows the locale and not the stylesheet: rows that ask for UTF-16 still get
// the locale's set and a label that names it. LC_ALL wins over LANG, and a plain C or unknown
// locale gives UTF-8. In ISO-8859-1 markup keeps what the set lacks as a reference, so U+20AC
// becomes &#8364;, where text output would write EUR. In the include row "part3" is the included
// template's text followed by the three top-level elements: output, include and template.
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
        Case{"TheLabelNamesTheLocaleCharacterSetAndReferencesKeepTheRest",
             {"in.xml", "s.xsl", "out.txt"},
             {{"run/in.xml", "<r a=\"\xE2\x82\xAC\">\xC3\xA9\xE4\xB8\xAD</r>"},
              {"run/s.xsl", Stylesheet("<xsl:template match=\"/\"><xsl:copy-of select=\"*\"/></xsl:template>",
                                       "method=\"xml\" encoding=\"UTF-16\"")}},
             {{"LANG", "en_US.ISO-8859-1"}, {"LOCPATH", "{locales}"}},
             0,
             "",
             {{"run/out.txt", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<r a=\"&#8364;\">\xE9&#20013;</r>\n"}}},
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
        Case{"NetworkDocumentIsAnEmptyNodeSet",
             {"in.xml", "s.xsl", "out.txt"},
             {{"run/in.xml", kDoc},
              {"run/s.xsl", Stylesheet("<xsl:template match=\"/\"><xsl:value-of "
                                       "select=\"count(document('http://127.0.0.1:9/x.xml'))\"/>"
                                       "</xsl:template>")}},
             {},
             0,
             "",
             {{"run/out.txt", "0"}}},
        Case{"NetworkIncludeNamesTheIncludingLine",
             {"in.xml", "s.xsl", "out.txt"},
             {{"run/in.xml", kDoc},
              {"run/s.xsl", Stylesheet("<xsl:include href=\"http://127.0.0.1:9/i.xsl\"/>")}},
             {},
             2,
             "Syntax error!\nAttempt to load network entity http://127.0.0.1:9/i.xsl\n"
             "compilation error: file {run}/s.xsl line 4 element include\n"
             "xsl:include : unable to load http://127.0.0.1:9/i.xsl\n",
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

// A catalog of the test's own maps example.org's URLs to files below lib/.
const std::string kCatalog =
    "<catalog xmlns=\"urn:oasis:names:tc:entity:xmlns:xml:catalog\">\n"
    "<rewriteURI uriStartString=\"http://example.org/xsl/\" rewritePrefix=\"lib/\"/>\n"
    "<uri name=\"http://example.org/data.xml\" uri=\"lib/data.xml\"/>\n"
    "<public publicId=\"-//Tavrel//DTD Test//EN\" uri=\"lib/test.dtd\"/>\n"
    "<system systemId=\"http://example.org/e.ent\" uri=\"lib/e.ent\"/>\n"
    "</catalog>\n";
// XML_CATALOG_FILES is the variable from which libxml2 takes its catalogs. Relative addresses
// inside the catalog count from the catalog's own folder, so "lib/data.xml" is found below the
// root although the program runs in run.
const std::map<std::string, std::string> kOwnCatalog{{"XML_CATALOG_FILES", "{root}/catalog.xml"}};

// Imports base.xsl, which includes part.xsl beside it, and includes inc.xsl,
// all by URL.
const std::string kLayerXsl =
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n"
    "<xsl:import href=\"http://example.org/xsl/base.xsl\"/>\n"
    "<xsl:include href=\"http://example.org/xsl/inc.xsl\"/>\n"
    "<xsl:output method=\"text\"/>\n"
    "<xsl:template match=\"/\"><xsl:call-template name=\"base\"/><xsl:call-template name=\"inc\"/>"
    "</xsl:template>\n</xsl:stylesheet>\n";
const std::map<std::string, std::string> kLibrary{
    {"catalog.xml", kCatalog},
    {"lib/base.xsl", Stylesheet("<xsl:include href=\"part.xsl\"/>"
                                "<xsl:template name=\"base\">base-<xsl:call-template name=\"part\"/>"
                                "</xsl:template>")},
    {"lib/part.xsl", Stylesheet("<xsl:template name=\"part\">part-</xsl:template>")},
    {"lib/inc.xsl", Stylesheet("<xsl:template name=\"inc\">inc</xsl:template>")},
    {"lib/data.xml", "<d>data</d>"},
    {"lib/test.dtd", "<!ENTITY ldquo \"\xE2\x80\x9C\"><!ATTLIST doc kind CDATA \"from-dtd\">"},
    {"lib/e.ent", "entity"}};

// Follows the identifier of a DTD or entity in the expected message and ends its line, so the
// "\nurl=" that comes next leaves the blank line before the address.
const std::string kSkipped = "was skipped: it is on the network, which tavrel never uses; an XML catalog "
                             "entry that maps it to a local file fixes this.\n";
// The counterpart for a local name such as "none.dtd" that could not be opened; the wording
// differs because the network was not what stopped it.
const std::string kUnreadable = "was skipped: it cannot be read, and tavrel never uses the network; an XML "
                                "catalog entry that maps it to a local file fixes this.\n";

INSTANTIATE_TEST_SUITE_P(
    Catalogs, CommandLine,
    testing::Values(
        Case{"ImportAndIncludeByUrlComeFromTheCatalog",
             {"in.xml", "s.xsl", "out.txt"},
             With(kLibrary, {{"run/in.xml", kDoc}, {"run/s.xsl", kLayerXsl}}),
             kOwnCatalog,
             0,
             "",
             {{"run/out.txt", "base-part-inc"}}},
        Case{"DocumentByUrlComesFromTheCatalog",
             {"in.xml", "s.xsl", "out.txt"},
             With(kLibrary, {{"run/in.xml", kDoc},
                             {"run/s.xsl", Stylesheet("<xsl:template match=\"/\"><xsl:value-of "
                                                      "select=\"document('http://example.org/data.xml')/d\"/>"
                                                      "</xsl:template>")}}),
             kOwnCatalog,
             0,
             "",
             {{"run/out.txt", "data"}}},
        Case{"DtdAndEntityByIdentifierComeFromTheCatalog",
             {"in.xml", "s.xsl", "out.txt"},
             With(kLibrary, {{"run/in.xml", "<!DOCTYPE doc PUBLIC \"-//Tavrel//DTD Test//EN\" "
                                            "\"http://127.0.0.1:9/test.dtd\" [<!ENTITY e SYSTEM "
                                            "\"http://example.org/e.ent\">]><doc>&ldquo;&e;</doc>"},
                             {"run/s.xsl", Stylesheet("<xsl:template match=\"/\"><xsl:value-of select=\"doc/@kind\"/>:"
                                                      "<xsl:value-of select=\"doc\"/></xsl:template>")}}),
             kOwnCatalog,
             0,
             "",
             {{"run/out.txt", "from-dtd:\xE2\x80\x9C" "entity"}}},
        Case{"ImportTheCatalogDoesNotMapIsRefusedAtItsLine",
             {"in.xml", "s.xsl", "out.txt"},
             With(kLibrary, {{"run/in.xml", kDoc}, {"run/s.xsl", kLayerXsl}}),
             {},
             2,
             "Syntax error!\nAttempt to load network entity http://example.org/xsl/base.xsl\n"
             "compilation error: file {run}/s.xsl line 2 element import\n"
             "xsl:import : unable to load http://example.org/xsl/base.xsl\n"
             "Attempt to load network entity http://example.org/xsl/inc.xsl\n"
             "compilation error: file {run}/s.xsl line 3 element include\n"
             "xsl:include : unable to load http://example.org/xsl/inc.xsl\n",
             {{"run/out.txt", kMissing}}},
        Case{"RefusalNamesTheDtdOnTheNetwork",
             {"in.xml", "s.xsl", "out.txt"},
             {{"run/in.xml", "<!DOCTYPE doc PUBLIC \"-//Tavrel//DTD Other//EN\" \"http://127.0.0.1:9/other.dtd\">\n"
                             "<doc>&ldquo;</doc>"},
              {"run/s.xsl", kSortXsl}},
             {},
             2,
             "Syntax error!\nEntity 'ldquo' not defined\nThe external DTD \"http://127.0.0.1:9/other.dtd\" "
             "(PUBLIC \"-//Tavrel//DTD Other//EN\") " + kSkipped + "\nurl={run}/in.xml\nline=2\n",
             {}},
        Case{"RefusalNamesTheMissingDtd",
             {"in.xml", "s.xsl", "out.txt"},
             {{"run/in.xml", "<!DOCTYPE doc SYSTEM \"none.dtd\"><doc>&ldquo;</doc>"}, {"run/s.xsl", kSortXsl}},
             {},
             2,
             "Syntax error!\nEntity 'ldquo' not defined\nThe external DTD \"none.dtd\" " + kUnreadable +
                 "\nurl={run}/in.xml\nline=1\n",
             {}},
        Case{"RefusalNamesTheEntityOnTheNetwork",
             {"in.xml", "s.xsl", "out.txt"},
             {{"run/in.xml", "<!DOCTYPE doc [<!ENTITY % defs SYSTEM \"http://127.0.0.1:9/defs.ent\"> %defs;]>\n"
                             "<doc>&ldquo;</doc>"},
              {"run/s.xsl", kSortXsl}},
             {},
             2,
             "Syntax error!\nEntity 'ldquo' not defined\nThe external entity \"http://127.0.0.1:9/defs.ent\" " +
                 kSkipped + "\nurl={run}/in.xml\nline=2\n",
             {}},
        // The line that follows the document's url is the document's; the
        // reason names the other file, with its own line.
        Case{"ErrorInAnExternalEntityNamesItsFileAndLine",
             {"in.xml", "s.xsl", "out.txt"},
             {{"run/in.xml", "<!DOCTYPE doc [<!ENTITY part SYSTEM \"part.ent\">]>\n<doc>&part;\n</doc>"},
              {"run/part.ent", "<a>\n\n<b></a>"},
              {"run/s.xsl", kSortXsl}},
             {},
             2,
             "Syntax error!\n{run}/part.ent:3: Opening and ending tag mismatch: b line 3 and a\n"
             "\nurl={run}/in.xml\nline=2\n",
             {{"run/out.txt", kMissing}}},
        Case{"ErrorInTheExternalDtdNamesItsFileAndLine",
             {"in.xml", "s.xsl", "out.txt"},
             {{"run/in.xml", "<!DOCTYPE doc SYSTEM \"d.dtd\">\n\n\n<doc/>"},
              {"run/d.dtd", "<!ELEMENT doc ANY>\n<!ELEMENT >\n"},
              {"run/s.xsl", kSortXsl}},
             {},
             2,
             "Syntax error!\n{run}/d.dtd:2: xmlParseElementDecl: no name for Element\n"
             "\nurl={run}/in.xml\nline=0\n",
             {{"run/out.txt", kMissing}}}),
    [](const auto& info) { return info.param.name; });

// Only what makes a document not well-formed or not namespace-well-formed
// refuses it; tavrel does not validate.
const std::string kIdXsl = Stylesheet(
    "<xsl:template match=\"/\"><xsl:value-of select=\"count(id('a'))\"/>:<xsl:value-of select=\".\"/>"
    "</xsl:template>");

// Builds a row for a document that must be accepted without a message. The output is the number of
// nodes that id('a') finds, a colon and the document's text, so "1:x" means one node and the text
// x.
Case Loads(const std::string& name, const std::string& doc, const std::string& output) {
  return Case{name, {"in.xml", "s.xsl", "out.txt"}, {{"run/in.xml", doc}, {"run/s.xsl", kIdXsl}}, {}, 0, "",
              {{"run/out.txt", output}}};
}

Case Refuses(const std::string& name, const std::string& doc, const std::string& reason) {
  return Case{name, {"in.xml", "s.xsl", "out.txt"}, {{"run/in.xml", doc}, {"run/s.xsl", kIdXsl}}, {}, 2,
              "Syntax error!\n" + reason + "\n\nurl={run}/in.xml\nline=1\n", {{"run/out.txt", kMissing}}};
}

// Only an attribute declared with type ID is seen by id(); without this declaration kIdXsl would
// count 0 for an attribute that merely happens to be called id.
const std::string kIdDtd = "<!DOCTYPE r [<!ATTLIST i id ID #IMPLIED>]>";

// The Loads rows break rules of validity or advice on namespace names, and the Refuses rows break
// well-formedness or the namespace rules themselves. Two elements with the same ID still load, and
// id() gives one of them, hence "1:x". In the last row 200 nested parentheses go past the parser's
// depth limit, and the expected reason reports the level where it stopped, 129.
INSTANTIATE_TEST_SUITE_P(
    WellFormedness, CommandLine,
    testing::Values(
        Loads("DuplicateIdLoadsAndIdGivesOneNode", kIdDtd + "<r><i id=\"a\"/><i id=\"a\"/>x</r>", "1:x"),
        Loads("NamespaceNameThatIsNotAUriLoads", "<r xmlns:p=\"http:\\\\x\"><p:i/>x</r>", "0:x"),
        Loads("DefaultNamespaceThatIsNotAUriLoads", "<i xmlns=\"http:\\\\x\"/>", "0:"),
        Loads("RelativeNamespaceNameLoads", "<r xmlns:p=\"rel\">x</r>", "0:x"),
        Loads("XmlIdThatIsNotANameLoads", "<r><i xml:id=\"1a\"/>x</r>", "0:x"),
        Loads("ElementDeclaredTwiceLoads", "<!DOCTYPE r [<!ELEMENT r ANY><!ELEMENT r ANY>]><r>x</r>", "0:x"),
        Loads("TwoIdAttributesDeclaredLoads", "<!DOCTYPE r [<!ATTLIST r id ID #IMPLIED b ID #IMPLIED>]><r>x</r>",
              "0:x"),
        Loads("ContentTheDtdForbidsLoads", "<!DOCTYPE r [<!ELEMENT r EMPTY>]><r><i/>x</r>", "0:x"),
        Refuses("UndeclaredPrefixRefuses", "<r><p:i/>x</r>", "Namespace prefix p on i is not defined"),
        Refuses("SameAttributeThroughTwoPrefixesRefuses", "<r xmlns:a=\"u\" xmlns:b=\"u\"><i a:x=\"1\" b:x=\"2\"/></r>",
                "Namespaced Attribute x in 'u' redefined"),
        Refuses("NameWithTwoColonsRefuses", "<r><a:b:c/></r>", "Failed to parse QName 'a:b:'"),
        Refuses("EmptyPrefixedNamespaceRefuses", "<r xmlns:p=\"\">x</r>", "xmlns:p: Empty XML namespace is not allowed"),
        Refuses("XmlPrefixReboundRefuses", "<r xmlns:xml=\"http://other\">x</r>",
                "xml namespace prefix mapped to wrong URI"),
        Refuses("AttributeTwiceRefuses", "<r a=\"1\" a=\"2\">x</r>", "Attribute a redefined"),
        Refuses("EntityNeverDeclaredRefuses", "<r>&ldquo;</r>", "Entity 'ldquo' not defined"),
        // The limit stays on; the reason does not advise an option of the
        // library's that no user of tavrel can set.
        Refuses("DeclarationNestedTooDeepRefuses",
                "<!DOCTYPE r [<!ELEMENT r " + std::string(200, '(') + "a" + std::string(200, ')') + ">]><r/>",
                "xmlParseElementChildrenContentDecl : depth 129 too deep")),
    [](const auto& info) { return info.param.name; });

// A row in the table cannot cover this, because RunCase demands an empty standard output and here
// the result has to arrive there.
TEST(OutputFile, StandardOutputAndNullDevice) {
  TempDir root;
  WriteFile(root / "in.xml", kDoc);
  WriteFile(root / "s.xsl", kSortXsl);
  RunResult result = RunProgram(TAVREL_EXE, {"in.xml", "s.xsl", "/dev/stdout"}, root.path());
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "ab");
  result = RunProgram(TAVREL_EXE, {"in.xml", "s.xsl", "/dev/null"}, root.path());
  EXPECT_EQ(result.status, 0) << result.err;
  // Neither run may create a file in the folder: not one named after the device, and no temporary
  // file left beside the inputs.
  EXPECT_EQ(ListDir(root.path()), (std::vector<std::string>{"in.xml", "s.xsl"}));
}

// On Linux, opening /dev/stdout opens the redirected file anew, so an open that truncates would
// wipe "before:" and a write from offset 0 would cover it. The result has to go after the existing
// bytes.
TEST(OutputFile, StandardOutputOpenForAppendingKeepsWhatItHeld) {
  TempDir root;
  WriteFile(root / "in.xml", kDoc);
  WriteFile(root / "s.xsl", kSortXsl);
  WriteFile(root / "log", "before:");
  // The shell is needed for `>>`, which opens the log for appending. TAVREL_EXE is a string
  // literal that the compiler joins to its neighbours, and the single quotes keep a path with
  // spaces in one piece.
  const std::string command = "cd '" + root.path() + "' && '" TAVREL_EXE "' in.xml s.xsl /dev/stdout >> log";
  // Zero means that both cd and the program succeeded, since `&&` skips the program when cd fails
  // and the shell returns the status of the last command it ran.
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(ReadFile(root / "log"), "before:ab");
}

// The document objects cannot be created: only the test build can make that
// happen, for the first object and (with a success code) for the second.
TEST(EngineStart, CouldNotCreateTheDom) {
  // The number before the colon picks the object whose creation is changed, and the part after it
  // is the status reported. Both settings must end in the same message, so a success code without
  // an object counts as a failure too.
  for (const std::string setting : {"1:80040154", "2:00000001"}) {
    // The name stays empty because this Case is run directly and never registered as a parameter;
    // the trace below identifies the setting in its place.
    Case c{"", {"in.xml", "s.xsl", "out.txt"}, kInputs, {{"TAVREL_TEST_CREATE_STATUS", setting}}, 2,
           "Syntax error!\nCouldn't create the DOM\n", {{"run/out.txt", kMissing}}};
    SCOPED_TRACE(setting);
    // Passes the build that obeys the setting; RunCase's default program would ignore it and write
    // "ab".
    RunCase(c, TAVREL_SEAMS_EXE);
  }
}

TEST(EngineStart, ShippedProgramIgnoresTheTestSetting) {
  // Uses the first setting of the test above with the same inputs, so the executable is the only
  // difference between the failure there and the success here.
  Case c{"", {"in.xml", "s.xsl", "out.txt"}, kInputs, {{"TAVREL_TEST_CREATE_STATUS", "1:80040154"}}, 0,
         "", {{"run/out.txt", "ab"}}};
  // Relies on the default argument, the shipped program; naming another one here would defeat the
  // test.
  RunCase(c);
}

}  // namespace

namespace {

// A name of 5000 characters is beyond the limits of Linux for a single name and for a whole path,
// so creating the file fails with the system's own reason. The bytes FF and a lone E9 are not
// UTF-8, and such names must pass through unchanged because Linux treats file names as plain
// bytes. In the last row the output is the input document, which works only if the document has
// been read before its file is overwritten.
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
  // The count makes the run long enough for the kill times below to fall into different stages of
  // it. Taking i modulo 977 repeats the values 0 to 976 in rising runs, which leaves the numeric
  // sort real work to do.
  for (int i = 0; i < 200000; ++i) doc += "<item>" + std::to_string(i % 977) + "</item>";
  doc += "</doc>";
  WriteFile(root / "in.xml", doc);
  WriteFile(root / "s.xsl", Stylesheet("<xsl:template match=\"/\"><xsl:for-each select=\"doc/item\">"
                                       "<xsl:sort data-type=\"number\"/><xsl:value-of select=\".\"/>,"
                                       "</xsl:for-each></xsl:template>"));
  WriteFile(root / "out.txt", "old");
  // An undisturbed run comes first because the rounds below need two things from it: the complete
  // output to compare with and the time it took, from which the kill times are worked out.
  const RunResult whole = RunProgram(TAVREL_EXE, {"in.xml", "s.xsl", "out.txt"}, root.path());
  ASSERT_EQ(whole.status, 0) << whole.err;
  const std::string full = ReadFile(root / "out.txt");

  // Taken after a complete run, so the list already holds out.txt; a temporary file left by a
  // killed run would make the later lists differ from it.
  const std::vector<std::string> names = ListDir(root.path());
  // Steps 0 to 19 spread the kill times evenly from the start of the run to 95 percent of the
  // measured time; step 5, for example, allows a quarter of it.
  for (int step = 0; step < 20; ++step) {
    // Puts the old content back for each round, since the round before may have written part or
    // all of the new output.
    WriteFile(root / "out.txt", "old");
    const RunResult killed =
        RunProgram(TAVREL_EXE, {"in.xml", "s.xsl", "out.txt"}, root.path(), {}, whole.seconds * step / 20);
    // Shows the time the run really took, which helps to repeat a failure that appears at one
    // moment only.
    SCOPED_TRACE("killed after " + std::to_string(killed.seconds) + " s");
    EXPECT_EQ(ListDir(root.path()), names);
    EXPECT_EQ(ReadFile(root / "in.xml"), doc);
    const std::string out = ReadFile(root / "out.txt");
    // The output may be untouched or hold the first part of the full result, including nothing at
    // all or all of it. The comparison takes as many characters of `full` as `out` has, so an
    // `out` longer than `full` or with any foreign byte does not match. The full result begins
    // with "0,", so "old" needs its own test. Only 100 characters are printed because the output
    // is large.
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
  // The items hold their own position counted from 0, so the expected figures can be worked out:
  // 150000 items, of which the last is 149999.
  for (int i = 0; i < 150000; ++i) doc += "<item>" + std::to_string(i) + "</item>";
  WriteFile(root / "in.xml", doc + "</doc>");
  // Three values look at different parts of the tree: the count at every item, the sum at the low
  // numbers near the start, and last() at the end. The comparison is written &lt; because the
  // stylesheet is itself XML.
  WriteFile(root / "s.xsl", Stylesheet("<xsl:template match=\"/\"><xsl:value-of select=\"count(doc/item)\"/>,"
                                       "<xsl:value-of select=\"sum(doc/item[. &lt; 1000])\"/>,<xsl:value-of "
                                       "select=\"doc/item[last()]\"/></xsl:template>"));
  const RunResult result = RunProgram(TAVREL_EXE, {"in.xml", "s.xsl", "out.txt"}, root.path());
  EXPECT_EQ(result.status, 0) << result.err;
  // The middle figure is 0 + 1 + … + 999, which is 999 × 1000 / 2 = 499500.
  EXPECT_EQ(ReadFile(root / "out.txt"), "150000,499500,149999");
}

}  // namespace

namespace {

// The text of each `<tag>` element in `html`, in order.
std::vector<std::string> Texts(const std::string& html, const std::string& tag) {
  // Works on the raw bytes of the page without parsing it, so references such as &amp; stay as
  // written and an empty element gives an empty string.
  std::vector<std::string> texts;
  // Matches the tag only when it has no attributes: "<td>" is found, "<td class=...>" is not.
  const std::string open = "<" + tag + ">";
  const std::string close = "</" + tag + ">";
  // The loop has no step of its own; the body moves `at` past the opening tag, so the next search
  // starts inside the element just taken and cannot find the same tag again.
  for (size_t at = 0; (at = html.find(open, at)) != std::string::npos;) {
    at += open.size();
    const size_t end = html.find(close, at);
    // Were the closing tag absent, `end` would be npos and substr would take everything up to the
    // end of the page.
    texts.push_back(html.substr(at, end - at));
  }
  return texts;
}

TEST(Example, ReportCountsAndTotalsEachRegionsOrders) {
  TempDir root;
  // The inputs come from the examples folder, but the relative output name puts the report into
  // the temporary folder, which is the current one, so the examples stay unchanged.
  const RunResult result = RunProgram(
      TAVREL_EXE, {TAVREL_EXAMPLES "/orders.xml", TAVREL_EXAMPLES "/report.xsl", "report.html"}, root.path());
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string html = ReadFile(root / "report.html");
  // The regions come in alphabetical order, and the counts cover both wordings: one order has the
  // singular, two have the plural.
  EXPECT_EQ(Texts(html, "h2"), (std::vector<std::string>{"East (1 order)", "North (2 orders)", "South (2 orders)"}));
  // Each order has three cells: number, customer and total. Within a region the rows follow the
  // customer and not the number, so 1003 for Baker stands before 1001 for Müller, while the two
  // orders of one customer keep 1002 before 1005. The literal for Léa is split before its last
  // letter because a hex escape takes every hex digit that follows, and "\xA9a" would be read as a
  // single character.
  const std::vector<std::string> cells{
      "1004", "\xC5\x8Csaka Trading", "42.00",  // East
      "1003", "Baker Ltd", "10.00",  // North
      "1001", "M\xC3\xBCller &amp; S\xC3\xB6hne", "24.00",
      "1002", "Caf\xC3\xA9 L\xC3\xA9" "a", "19.20",  // South
      "1005", "Caf\xC3\xA9 L\xC3\xA9" "a", "10.00"};
  // Compares the whole list at once, so a missing, extra or misplaced cell fails as well as a
  // wrong value: five orders of three cells make fifteen.
  EXPECT_EQ(Texts(html, "td"), cells);
}

}  // namespace
