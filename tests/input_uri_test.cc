// Input documents named by URL, as Makefiles name DocBook's stylesheets: the
// path rules come first; a URL that names no file is read from what the XML
// catalog maps it to, and one that no catalog maps is refused by name.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// Runs tavrel on documents and stylesheets named by path, file URI or http URL, and tells from the
// output which copy it read. The stylesheet prints the document's text, a space and the word from
// the words.xsl it imports by relative name, so the second word shows the folder the import was
// resolved against. Each parameterized case gets a fresh folder tree and catalog; a last test
// compares a DocBook run with xsltproc's.
const std::string kSheet =
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
    "<xsl:import href=\"words.xsl\"/><xsl:output method=\"text\"/>"
    "<xsl:template match=\"/\"><xsl:value-of select=\"concat(/*, ' ', $word)\"/></xsl:template>"
    "</xsl:stylesheet>";
// The inner apostrophes make the select an XPath string; without them the word would be read as an
// element name. A word must therefore hold no quote, `<` or `&`.
std::string Words(const std::string& word) {
  return "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
         "<xsl:variable name=\"word\" select=\"'" + word + "'\"/></xsl:stylesheet>";
}
// Ends in a slash and equals the catalog's first uriStartString, so a file name can be appended
// directly.
const std::string kUrl = "http://example.org/tavrel/";

// One run's two arguments and its expected result. `{root}` in doc, sheet or out stands for the
// temporary folder, whose path exists only once the test runs.
struct UriCase {
  std::string name;
  std::string doc;
  std::string sheet;
  int status;
  std::string out;  // the output file, or the message after the caption
};

void PrintTo(const UriCase& c, std::ostream* out) { *out << c.name; }

std::string Unmapped(const std::string& argument) {
  return "Cannot read \"" + argument + "\": no file has that name, and no XML catalog maps the URI to a local "
         "file; tavrel never uses the network. An entry for it in the XML catalog (XML_CATALOG_FILES, else "
         "/etc/xml/catalog) fixes this\n";
}

class InputUri : public testing::TestWithParam<UriCase> {};

// root/local holds what the catalog maps the URLs to; the current folder,
// root/work, holds a file under a URL's name too, and the program's copy in
// root/bin another beside it.
TEST_P(InputUri, Run) {
  const UriCase& c = GetParam();
  TempDir root;
  MakeDirs(root / "local/here");
  MakeDirs(root / "work/http:/example.org/here");
  MakeDirs(root / "bin/http:/example.org/beside");
  WriteFile(root / "local/in.xml", "<d>mapped</d>");
  WriteFile(root / "local/s.xsl", kSheet);
  WriteFile(root / "local/words.xsl", Words("imported"));
  WriteFile(root / "local/here/s.xsl", kSheet);
  // The catalog sends both here/ and beside/ to this folder. Were it asked before the path rules,
  // those cases would print "mapped mapped" instead of "mapped current" and "mapped beside".
  WriteFile(root / "local/here/words.xsl", Words("mapped"));
  WriteFile(root / "work/http:/example.org/here/s.xsl", kSheet);
  WriteFile(root / "work/http:/example.org/here/words.xsl", Words("current"));
  WriteFile(root / "bin/http:/example.org/beside/s.xsl", kSheet);
  WriteFile(root / "bin/http:/example.org/beside/words.xsl", Words("beside"));
  WriteFile(root / "work/out.txt", "old");
  WriteFile(root / "catalog.xml",
            "<catalog xmlns=\"urn:oasis:names:tc:entity:xmlns:xml:catalog\">"
            "<rewriteURI uriStartString=\"http://example.org/tavrel/\" rewritePrefix=\"local/\"/>"
            "<rewriteURI uriStartString=\"http://example.org/here/\" rewritePrefix=\"local/here/\"/>"
            "<rewriteURI uriStartString=\"http://example.org/beside/\" rewritePrefix=\"local/here/\"/>"
            "</catalog>");
  // Running a copy puts the folder beside the executable under the test's control.
  std::filesystem::copy_file(TAVREL_EXE, root / "bin/tavrel");
  const auto expand = [&](std::string text) {
    // 6 is the length of `{root}`. The search restarts from the beginning after each replacement,
    // so it ends only because the folder's path doesn't contain that marker.
    for (size_t at; (at = text.find("{root}")) != std::string::npos;) text.replace(at, 6, root.path());
    return text;
  };

  const RunResult result = RunProgram(root / "bin/tavrel", {expand(c.doc), expand(c.sheet), "out.txt"},
                                      root / "work", {{"XML_CATALOG_FILES", root / "catalog.xml"}});
  EXPECT_EQ(result.status, c.status) << result.err;
  if (c.status == 0) {
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(ReadFile(root / "work/out.txt"), c.out);
  } else {
    EXPECT_EQ(result.err, "Syntax error!\n" + expand(c.out));
    // A refused run must leave the earlier output untouched.
    EXPECT_EQ(ReadFile(root / "work/out.txt"), "old");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, InputUri,
    testing::Values(
        UriCase{"StylesheetByMappedUrl", "{root}/local/in.xml", kUrl + "s.xsl", 0, "mapped imported"},
        UriCase{"DocumentByMappedUrl", kUrl + "in.xml", "{root}/local/s.xsl", 0, "mapped imported"},
        UriCase{"UnmappedStylesheetRefused", "{root}/local/in.xml", "http://example.com/s.xsl", 2,
                Unmapped("http://example.com/s.xsl")},
        UriCase{"MappedToAMissingFile", "{root}/local/in.xml", kUrl + "none.xsl", 2,
                "The file cannot be read: No such file or directory\n\nurl={root}/local/none.xsl\nline=0\n"},
        UriCase{"UnmappedDocumentRefused", "http://example.net/in.xml", kUrl + "s.xsl", 2,
                Unmapped("http://example.net/in.xml")},
        UriCase{"FileUriReadsItsFile", "file://{root}/local/in.xml", "file://localhost{root}/local/s.xsl", 0,
                "mapped imported"},
        UriCase{"FileInTheCurrentFolderFirst", "{root}/local/in.xml", "http://example.org/here/s.xsl", 0,
                "mapped current"},
        UriCase{"FileBesideTheExecutableSecond", "{root}/local/in.xml", "http://example.org/beside/s.xsl", 0,
                "mapped beside"}),
    [](const auto& info) { return info.param.name; });

// DocBook's man page stylesheet by its canonical URL, through the system's
// catalog, writes xsltproc's man page.
TEST(InputUriWithDebian, ManPagesByUrlAsXsltproc) {
  const std::string url = "http://docbook.sourceforge.net/release/xsl/current/manpages/docbook.xsl";
  ASSERT_TRUE(Exists("/usr/share/xml/docbook/stylesheet/docbook-xsl/manpages/docbook.xsl"))
      << "DocBook XSL is missing: install docbook-xsl";
  TempDir root;
  MakeDirs(root / "ours");
  MakeDirs(root / "theirs");
  const std::string entry = std::string(TAVREL_FIXTURES) + "/docbook/refentry.xml";
  // The stylesheet names its own output file, so each program runs in a separate folder. tavrel
  // takes the document first, xsltproc the stylesheet.
  const RunResult ours = RunProgram(TAVREL_EXE, {entry, url, "out"}, root / "ours");
  ASSERT_EQ(ours.status, 0) << ours.err;
  EXPECT_EQ(ours.err, "");
  // With --nonet xsltproc can't download the stylesheet either, so it too depends on the local
  // catalog.
  const RunResult theirs = RunProgram("/usr/bin/xsltproc", {"--nonet", url, entry}, root / "theirs");
  ASSERT_EQ(theirs.status, 0) << theirs.err;
  // The exact listing also requires that no file named `out` is left behind.
  EXPECT_EQ(ListDir(root / "ours"), (std::vector<std::string>{"tavrel-demo.1"}));
  EXPECT_EQ(ReadFile(root / "ours/tavrel-demo.1"), ReadFile(root / "theirs/tavrel-demo.1"));
}

}  // namespace
