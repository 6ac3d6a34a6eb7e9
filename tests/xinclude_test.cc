// XInclude in the source document and in what document() reads, run through
// the built program: what is included gives xsltproc --xinclude's bytes;
// what cannot be included falls back, or fails naming it, its file and line.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

const std::string kXi = "xmlns:xi=\"http://www.w3.org/2001/XInclude\"";
// Copies the whole source tree as it stands after inclusion, so the output shows just what the
// includes turned into, the added xml:base attributes among it.
const std::string kCopy =
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
    "<xsl:output encoding=\"UTF-8\"/>"
    "<xsl:template match=\"/\"><xsl:copy-of select=\".\"/></xsl:template></xsl:stylesheet>";

// The source is in.xml, its root on line 2 and its first child on line 3.
std::string Source(const std::string& body) {
  return "<?xml version=\"1.0\"?>\n<book " + kXi + ">\n" + body + "\n</book>\n";
}

// One row of the tables below. The rows fill it by position, so a new field in the middle would
// shift the values of each row.
struct Include {
  std::string name;
  std::string body;                          // of in.xml's root
  std::map<std::string, std::string> files;  // beside in.xml
  int status = 0;
  // With status 0 a piece is enough, since the whole output is also compared with xsltproc's. With
  // another status this must be all of standard error after the caption, byte for byte.
  std::string expected;  // a piece of the output, or the message after the caption; {root} is the folder
  std::string sheet = kCopy;
};

// googletest finds this through the argument's namespace and uses it to print a failing parameter.
// Without it the struct would be dumped as raw bytes.
void PrintTo(const Include& c, std::ostream* out) { *out << c.name; }

std::string Expand(std::string text, const std::string& root) {
  // Each search starts again at the beginning, so the loop ends only because `root` itself doesn't
  // contain "{root}"; 6 is the length of that marker. With root /tmp/a, "{root}/in.xml:3" becomes
  // "/tmp/a/in.xml:3".
  for (size_t at; (at = text.find("{root}")) != std::string::npos;) text.replace(at, 6, root);
  return text;
}

// The catalog maps http://example.org/docs/ into the folder's mapped/.
const std::string kCatalog =
    "<catalog xmlns=\"urn:oasis:names:tc:entity:xmlns:xml:catalog\">"
    "<rewriteURI uriStartString=\"http://example.org/docs/\" rewritePrefix=\"mapped/\"/>"
    "<rewriteSystem systemIdStartString=\"http://example.org/docs/\" rewritePrefix=\"mapped/\"/></catalog>";

class XIncludes : public testing::TestWithParam<Include> {};

// A case that should fail is judged by its message and by the output file being left alone. One
// that should succeed is judged by its expected piece and then by xsltproc's bytes for the same
// input.
TEST_P(XIncludes, Run) {
  const Include& c = GetParam();
  TempDir root;
  MakeDirs(root / "sub");
  MakeDirs(root / "mapped");
  WriteFile(root / "catalog.xml", kCatalog);
  WriteFile(root / "in.xml", Source(c.body));
  WriteFile(root / "s.xsl", c.sheet);
  for (const auto& [name, bytes] : c.files) WriteFile(root / name, bytes);
  // Stands for the result of an earlier run: a failing run must leave these three bytes in place,
  // and a successful one must replace them.
  WriteFile(root / "out.xml", "old");
  // libxml2 reads its catalogs from this variable. Both programs get the same one, so they resolve
  // the example.org addresses to the same files.
  const std::map<std::string, std::string> env{{"XML_CATALOG_FILES", root / "catalog.xml"}};

  const RunResult ours = RunProgram(TAVREL_EXE, {"in.xml", "s.xsl", "out.xml"}, root.path(), env);
  EXPECT_EQ(ours.status, c.status) << ours.err;
  if (c.status != 0) {
    EXPECT_EQ(ours.err, "Syntax error!\n" + Expand(c.expected, root.path()));
    EXPECT_EQ(ReadFile(root / "out.xml"), "old");
    return;
  }
  EXPECT_EQ(ours.err, "");
  const std::string bytes = ReadFile(root / "out.xml");
  // Checked apart from the comparison with xsltproc, which would also pass if both programs left
  // the include unmade in the same way.
  EXPECT_NE(bytes.find(c.expected), std::string::npos) << bytes;
  // The exception is the case whose stylesheet writes an xi:include as a literal result element:
  // there the element belongs in the output.
  if (c.expected.find("<xi:") == std::string::npos) {
    EXPECT_EQ(bytes.find("<xi:"), std::string::npos) << "no xi:include is left: " << bytes;
  }
  // By full paths, as tavrel names its inputs: xml:base is made relative to them.
  const RunResult theirs = RunProgram(
      "/usr/bin/xsltproc", {"--nonet", "--xinclude", "-o", "theirs.xml", root / "s.xsl", root / "in.xml"}, root.path(),
      env);
  // Stops here on failure, since theirs.xml would then be no fit measure for the output.
  ASSERT_EQ(theirs.status, 0) << theirs.err;
  EXPECT_EQ(bytes, ReadFile(root / "theirs.xml"));
}

// The pointers in the cases count elements, not the newlines between them: element(/1/2) is the
// second child element of the root, after the title, so the para "first", while //para[2] is
// "second".
const std::string kChapter = "<chapter id=\"c1\"><title>One</title>\n<para>first</para>\n<para>second</para></chapter>";

// The last argument makes each case's name part of its test name, so names must be unique within a
// suite and hold only letters, digits and underscores. In the nested case only the part carries
// xml:base: the chapter in it comes from the same folder, so its base is expected to need no
// attribute.
INSTANTIATE_TEST_SUITE_P(
    Included, XIncludes,
    testing::Values(
        Include{"DocumentFromASubfolder", "<xi:include href=\"sub/ch.xml\"/>", {{"sub/ch.xml", kChapter}}, 0,
                "<chapter id=\"c1\" xml:base=\"sub/ch.xml\"><title>One</title>"},
        Include{"NestedRelativeToItsOwnFolder", "<xi:include href=\"sub/outer.xml\"/>",
                {{"sub/outer.xml", "<part " + kXi + "><xi:include href=\"ch.xml\"/></part>"}, {"sub/ch.xml", kChapter}},
                0, "<part xml:base=\"sub/outer.xml\"><chapter id=\"c1\">"},
        Include{"Text", "<pre><xi:include href=\"notes.txt\" parse=\"text\"/></pre>",
                {{"notes.txt", "a < b & \xC3\xA9\n"}}, 0, "<pre>a &lt; b &amp; \xC3\xA9\n</pre>"},
        Include{"XPointerScheme", "<xi:include href=\"sub/ch.xml\" xpointer=\"xpointer(//para[2])\"/>",
                {{"sub/ch.xml", kChapter}}, 0, "<para xml:base=\"sub/ch.xml\">second</para>"},
        Include{"ElementScheme", "<xi:include href=\"sub/ch.xml\" xpointer=\"element(/1/2)\"/>",
                {{"sub/ch.xml", kChapter}}, 0, "<para xml:base=\"sub/ch.xml\">first</para>"},
        Include{"FallbackForAMissingFile",
                "<xi:include href=\"gone.xml\"><xi:fallback><para role=\"f\">fallback</para></xi:fallback></xi:include>",
                {}, 0, "<para role=\"f\">fallback</para>"},
        Include{"FallbackForTheNetwork",
                "<xi:include href=\"http://example.net/ch.xml\"><xi:fallback>offline</xi:fallback></xi:include>", {}, 0,
                "offline"},
        Include{"ThroughTheCatalog", "<xi:include href=\"http://example.org/docs/ch.xml\"/>",
                {{"mapped/ch.xml", kChapter}}, 0, "<title>One</title>"},
        Include{"TextThroughTheCatalog", "<xi:include href=\"http://example.org/docs/n.txt\" parse=\"text\"/>",
                {{"mapped/n.txt", "mapped text"}}, 0, "mapped text"},
        Include{"StylesheetsOwnXIncludesAreLiteralResults", "<p/>", {}, 0,
                "<xi:include xmlns:xi=\"http://www.w3.org/2001/XInclude\" href=\"gone.xml\"/>",
                "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" " + kXi +
                    "><xsl:output encoding=\"UTF-8\"/><xsl:template match=\"/\"><xi:include href=\"gone.xml\"/>"
                    "</xsl:template></xsl:stylesheet>"},
        Include{"InADocumentReadWithDocument", "<p/>",
                {{"d.xml", "<d " + kXi + "><xi:include href=\"sub/ch.xml\" xpointer=\"xpointer(//title)\"/></d>"},
                 {"sub/ch.xml", kChapter}},
                0, "<title xml:base=\"sub/ch.xml\">One</title>",
                "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                "<xsl:output encoding=\"UTF-8\"/><xsl:template match=\"/\"><xsl:copy-of select=\"document('d.xml')\"/>"
                "</xsl:template></xsl:stylesheet>"}),
    [](const auto& info) { return info.param.name; });

// The messages are expected in order from cause to consequence: first what went wrong with the
// included file, then the file and line of the include that wanted it, then for document() the
// instruction that called it. In the last case the include itself works; the run fails because
// ch.xml has thereby become an input, which exsl:document may not overwrite.
INSTANTIATE_TEST_SUITE_P(
    Failing, XIncludes,
    testing::Values(
        Include{"MissingWithoutFallback", "<xi:include href=\"gone.xml\"/>", {}, 2,
                "failed to load external entity \"{root}/gone.xml\"\n"
                "{root}/in.xml:3: could not load {root}/gone.xml, and no fallback was found\n"},
        Include{"NetworkWithoutFallback", "<xi:include href=\"http://example.net/ch.xml\"/>", {}, 2,
                "Attempt to load network entity http://example.net/ch.xml\n"
                "{root}/in.xml:3: could not load http://example.net/ch.xml, and no fallback was found\n"},
        Include{"IncludedTextNotWellFormed", "\n<xi:include href=\"sub/bad.xml\"/>",
                {{"sub/bad.xml", "<chapter>\n<para>x</parx>\n</chapter>"}}, 2,
                "{root}/sub/bad.xml:2: Opening and ending tag mismatch: para line 2 and parx\n"
                "{root}/in.xml:4: could not load {root}/sub/bad.xml, and no fallback was found\n"},
        Include{"InADocumentReadWithDocument", "<p/>", {{"d.xml", "<d " + kXi + ">\n<xi:include href=\"gone.xml\"/></d>"}},
                2,
                "failed to load external entity \"{root}/gone.xml\"\n"
                "{root}/d.xml:2: could not load {root}/gone.xml, and no fallback was found\n"
                "runtime error: file {root}/s.xsl line 1 element copy-of\n"
                "document('{root}/d.xml'): its XIncludes cannot be made\n",
                "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                "<xsl:template match=\"/\"><xsl:copy-of select=\"document('d.xml')\"/></xsl:template>"
                "</xsl:stylesheet>"},
        Include{"FurtherDocumentOverAnIncludedFile", "<xi:include href=\"ch.xml\"/>", {{"ch.xml", kChapter}}, 2,
                "runtime error: file {root}/s.xsl line 1 element document\n"
                "Further document \"ch.xml\" refused: it would write over an input document\n",
                "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" "
                "xmlns:exsl=\"http://exslt.org/common\" extension-element-prefixes=\"exsl\"><xsl:template match=\"/\">"
                "<exsl:document href=\"ch.xml\"><x/></exsl:document><x/></xsl:template></xsl:stylesheet>"}),
    [](const auto& info) { return info.param.name; });

// A source large enough to be parsed into the fast heap: the xi:include
// elements that libxml2 frees, and their fallbacks, go back to it while the
// tree lives (the sanitizer build checks that each is freed once).
TEST(XIncludesInALargeDocument, AsXsltproc) {
  TempDir root;
  std::string body;
  // Runs until the body reaches 307,200 bytes, about 8,700 items of 35 bytes each. Every 500th,
  // from the first on, is followed by one include that succeeds and one that falls back, so 18
  // such pairs are spread through the tree.
  for (int i = 0; body.size() < (300 << 10); ++i) {
    body += "<item kind=\"ch.xml\" n=\"" + std::to_string(i % 7) + "\">x</item>\n";
    if (i % 500 == 0)
      body += "<xi:include href=\"ch.xml\"/><xi:include href=\"gone.xml\"><xi:fallback><item kind=\"ch.xml\" "
              "n=\"3\">fallback</item></xi:fallback></xi:include>\n";
  }
  WriteFile(root / "in.xml", Source(body));
  WriteFile(root / "ch.xml", "<chapter kind=\"ch.xml\" n=\"3\">included</chapter>");
  WriteFile(root / "s.xsl", kCopy);
  const RunResult ours = RunProgram(TAVREL_EXE, {"in.xml", "s.xsl", "ours.xml"}, root.path());
  ASSERT_EQ(ours.status, 0) << ours.err;
  const RunResult theirs =
      RunProgram("/usr/bin/xsltproc", {"--nonet", "--xinclude", "-o", "theirs.xml", "s.xsl", "in.xml"}, root.path());
  ASSERT_EQ(theirs.status, 0) << theirs.err;
  const std::string bytes = ReadFile(root / "ours.xml");
  EXPECT_NE(bytes.find("<chapter kind=\"ch.xml\" n=\"3\">included</chapter>"), std::string::npos);
  // Compared inside EXPECT_TRUE so that a mismatch doesn't print two documents of some 300 KB.
  EXPECT_TRUE(bytes == ReadFile(root / "theirs.xml"));
}

}  // namespace

namespace {

std::string Level(int level) { return std::string("l").append(std::to_string(level)).append(".xml"); }

// Each level includes the next ten times: eight levels make 10^8 copies of
// the last file from a few KB of files. The run is refused at once, before
// anything is copied, also where the includes, or their namespace, come
// from a DTD, and in a folder whose name a URI escapes.
TEST(XIncludeExpansion, BombIsRefused) {
  // Gives each d element the xi namespace as a fixed attribute default, so in that form the files'
  // own text has the prefix but no declaration of it.
  const std::string dtd_namespace = "<!ATTLIST d xmlns:xi CDATA #FIXED \"http://www.w3.org/2001/XInclude\">\n";
  for (const std::string form :
       {"literal", "namespace from the DTD", "includes from a DTD's entity", "in a folder \"my docs%\""}) {
    SCOPED_TRACE(form);
    TempDir top;
    // In a URI the space and the percent sign become %20 and %25, yet the message below is
    // expected to name the folder as it is on disk.
    const std::string root = form.starts_with("in a folder") ? top / "my docs%" : top.path();
    MakeDirs(root);
    const auto at = [&root](const std::string& name) { return root + "/" + name; };
    WriteFile(at("ns.dtd"), dtd_namespace);
    // Writes l0.xml to l7.xml, each with ten includes of the next; l8.xml, written after the loop,
    // is the leaf that ends the chain.
    for (int level = 0; level < 8; ++level) {
      const std::string next = "<xi:include href=\"" + Level(level + 1) + "\"/>\n";
      std::string includes;
      for (int i = 0; i < 10; ++i) includes += next;
      std::string file;
      if (form == "literal" || form.starts_with("in a folder")) {
        file = std::string("<d ").append(kXi).append(">\n").append(includes);
      } else if (form == "namespace from the DTD") {
        file = "<!DOCTYPE d SYSTEM \"ns.dtd\">\n<d>\n" + includes;
      } else {
        const std::string dtd = Level(level) + ".dtd";
        // The entity's value stands in single quotes because the includes and the namespace
        // declaration hold double ones. The document itself then shows only &inc;, with no include
        // in its own text.
        WriteFile(at(dtd), std::string("<!ENTITY inc '<p ").append(kXi).append(">").append(includes).append("</p>'>\n"));
        file = "<!DOCTYPE d SYSTEM \"" + dtd + "\">\n<d>&inc;";
      }
      WriteFile(at(Level(level)), file + "</d>\n");
    }
    WriteFile(at(Level(8)), "<leaf>x</leaf>\n");
    WriteFile(at("s.xsl"), kCopy);
    // A run that did start to expand is killed after 20 seconds and fails on its status, rather
    // than holding up the tests.
    const RunResult result = RunProgram(TAVREL_EXE, {Level(0), "s.xsl", "out.xml"}, root, {}, 20);
    EXPECT_EQ(result.status, 2);
    // Only the start and the end of the message are compared, which leaves the amount named
    // between them open.
    const std::string start = "Syntax error!\nXInclude refused in \"" + at(Level(0)) + "\": its includes would make ";
    EXPECT_EQ(result.err.substr(0, start.size()), start) << result.err;
    EXPECT_NE(result.err.find("more than 10 times as many\n"), std::string::npos) << result.err;
    EXPECT_LT(result.seconds, 5);
    // No out.xml was written beforehand, so a refused run must not even create one.
    EXPECT_FALSE(Exists(at("out.xml")));
  }
}

// Many includes of the same small file, as every page of a help set pulls
// in its license, are far within the bound.
TEST(XIncludeExpansion, ManyIncludesOfASmallFileAreMade) {
  TempDir root;
  std::string body;
  // About 60 KB of includes grow to some 4 MB of output, from a single file of about 2 KB.
  for (int i = 0; i < 2000; ++i) body += "<xi:include href=\"legal.xml\"/>";
  WriteFile(root / "in.xml", Source(body));
  WriteFile(root / "legal.xml", "<legal>" + std::string(2000, 'x') + "</legal>");
  WriteFile(root / "s.xsl", kCopy);
  const RunResult result = RunProgram(TAVREL_EXE, {"in.xml", "s.xsl", "out.xml"}, root.path());
  EXPECT_EQ(result.status, 0) << result.err;
  const std::string bytes = ReadFile(root / "out.xml");
  size_t count = 0;
  // Moves on by one after each match, or the same one would be found forever. The bare tag matches
  // because legal.xml lies beside in.xml and so gets no xml:base.
  for (size_t at = 0; (at = bytes.find("<legal>", at)) != std::string::npos; ++at) ++count;
  EXPECT_EQ(count, 2000u);
}

}  // namespace
