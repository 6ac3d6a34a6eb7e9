// GNOME's help and API documentation as their tools make it with xsltproc
// --xinclude, made by tavrel: yelp-build's Mallard cache and its layer over
// yelp-xsl's mal2xhtml.xsl, and gtk-doc's gtk-doc.xsl on a book that still
// pulls in its parts with xi:include. The same files, with the same text.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

const std::string kXsltproc = "/usr/bin/xsltproc";
const std::string kMalCache = "/usr/share/yelp-xsl/xslt/mallard/cache/mal-cache.xsl";
const std::string kYelpPages = "/usr/share/help/C/yelp-tools";
const std::string kGtkDoc = "/usr/share/gtk-doc/data/gtk-doc.xsl";

// The bytes after the first line: the XML declaration, whose label tavrel
// always writes in the locale's set.
std::string AfterDeclaration(const std::string& bytes) {
  if (bytes.rfind("<?xml ", 0) != 0) return bytes;
  return bytes.substr(bytes.find('\n') + 1);
}

void ExpectSameFiles(const std::string& ours, const std::string& theirs,
                     const std::vector<std::string>& only_theirs = {}) {
  std::vector<std::string> names = ListDir(theirs);
  for (const std::string& name : only_theirs) std::erase(names, name);
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(ListDir(ours), names);
  for (const std::string& name : names)
    EXPECT_EQ(AfterDeclaration(ReadFile(ours + "/" + name)), AfterDeclaration(ReadFile(theirs + "/" + name)))
        << name;
}

// The canonical form of an XML file, as xmllint reads it (by its label, or
// as UTF-8 without one); empty when it does not parse.
std::string Canonical(const std::string& folder, const std::string& name) {
  const RunResult lint = RunProgram("/usr/bin/xmllint", {"--nonet", "--c14n", name}, folder);
  return lint.status == 0 ? lint.out : std::string();
}

// yelp-tools' own help pages, each with a license pulled in by xi:include as
// gnome-user-docs pulls in legal.xml.
void WritePages(const TempDir& root) {
  MakeDirs(root / "pages");
  WriteFile(root / "pages/legal.xml",
            "<license xmlns=\"http://projectmallard.org/1.0/\" href=\"http://creativecommons.org/licenses/by-sa/3.0/\">"
            "<p>Creative Commons Attribution-Share Alike 3.0 \xE2\x80\x94 caf\xC3\xA9 \xC2\xA9</p></license>\n");
  for (const std::string& name : ListDir(kYelpPages)) {
    std::string page = ReadFile(kYelpPages + "/" + name);
    const size_t info = page.find("</info>");
    ASSERT_NE(info, std::string::npos) << name;
    page.insert(info, "<xi:include href=\"legal.xml\" xmlns:xi=\"http://www.w3.org/2001/XInclude\"/>");
    WriteFile(root / ("pages/" + name), page);
  }
}

// The list of pages that yelp-build hands mal-cache.xsl.
std::string CacheInput(const TempDir& root) {
  std::string input =
      "<cache:cache xmlns:cache=\"http://projectmallard.org/cache/1.0/\" "
      "xmlns=\"http://projectmallard.org/1.0/\">\n";
  for (const std::string& name : ListDir(root / "pages"))
    if (name.ends_with(".page")) input += "<page cache:href=\"file://" + root.path() + "/pages/" + name + "\"/>\n";
  return input + "</cache:cache>\n";
}

// mal-cache.xsl writes no XML declaration: in a Latin-1 locale the cache
// still reads back as the UTF-8 one, which is xsltproc's.
TEST(Yelp, CacheInEveryLocaleAsXsltproc) {
  ASSERT_TRUE(Exists(kMalCache)) << "yelp-xsl is missing: install yelp-xsl";
  ASSERT_TRUE(Exists(kYelpPages)) << "yelp-tools is missing: install yelp-tools";
  TempDir root;
  WritePages(root);
  WriteFile(root / "cache.in", CacheInput(root));
  const RunResult theirs =
      RunProgram(kXsltproc, {"--nonet", "--xinclude", "-o", "theirs.cache", kMalCache, "cache.in"}, root.path());
  ASSERT_EQ(theirs.status, 0) << theirs.err;
  const RunResult utf8 = RunProgram(TAVREL_EXE, {"cache.in", kMalCache, "utf8.cache"}, root.path());
  ASSERT_EQ(utf8.status, 0) << utf8.err;
  EXPECT_EQ(ReadFile(root / "utf8.cache"), ReadFile(root / "theirs.cache"));
  const RunResult latin1 = RunProgram(TAVREL_EXE, {"cache.in", kMalCache, "latin1.cache"}, root.path(),
                                      {{"LANG", "en_US.ISO-8859-1"}, {"LOCPATH", TestLocales()}});
  ASSERT_EQ(latin1.status, 0) << latin1.err;
  const std::string expected = Canonical(root.path(), "theirs.cache");
  EXPECT_NE(expected.find("caf\xC3\xA9 \xC2\xA9"), std::string::npos) << "the license is included";
  EXPECT_EQ(Canonical(root.path(), "latin1.cache"), expected);
}

// yelp-build xhtml runs xsltproc on a layer of its own that writes C.css and
// yelp.js from every page; a stand-in for xsltproc keeps that layer and its
// input, and tavrel then runs them.
TEST(Yelp, BuildLayerOverMal2xhtmlAsXsltproc) {
  ASSERT_TRUE(Exists("/usr/bin/yelp-build")) << "yelp-tools is missing: install yelp-tools";
  TempDir root;
  WritePages(root);
  WriteFile(root / "cache.in", CacheInput(root));
  ASSERT_EQ(RunProgram(TAVREL_EXE, {"cache.in", kMalCache, "index.cache"}, root.path()).status, 0);
  MakeDirs(root / "bin");
  MakeDirs(root / "kept");
  MakeDirs(root / "theirs");
  MakeDirs(root / "ours");
  WriteFile(root / "bin/xsltproc",
            "#!/bin/bash\ncp \"${@: -2:1}\" \"${@: -1}\" \"" + root.path() + "/kept/\"\nexec " + kXsltproc +
                " \"$@\"\n");
  chmod((root / "bin/xsltproc").c_str(), 0755);
  std::vector<std::string> args{"xhtml", "-c", "index.cache", "-o", "theirs/"};
  for (const std::string& name : ListDir(root / "pages"))
    if (name.ends_with(".page")) args.push_back("pages/" + name);
  const RunResult theirs = RunProgram("/usr/bin/yelp-build", args, root.path(),
                                      {{"PATH", root.path() + "/bin:/usr/bin:/bin"}});
  ASSERT_EQ(theirs.status, 0) << theirs.err;
  ASSERT_TRUE(Exists(root / "kept/mal2html.xsl"));

  const RunResult ours = RunProgram(TAVREL_EXE, {"kept/index.cache.in", "kept/mal2html.xsl", "ours/index.xhtml"},
                                    root.path());
  ASSERT_EQ(ours.status, 0) << ours.err;
  EXPECT_EQ(ours.err, "");
  // yelp-build copies the highlighter itself.
  ExpectSameFiles(root / "ours", root / "theirs", {"highlight.pack.js"});
  EXPECT_TRUE(Exists(root / "ours/C.css"));
  EXPECT_NE(ReadFile(root / "ours/index.xhtml").find("caf\xC3\xA9 \xC2\xA9"), std::string::npos);
}

// gtkdoc-mkhtml's run: the chunks, the index that falls back to nothing
// where its part is missing, and the devhelp2 file.
TEST(GtkDoc, UnexpandedBookAsXsltproc) {
  ASSERT_TRUE(Exists(kGtkDoc)) << "gtk-doc is missing: install gtk-doc-tools";
  TempDir root;
  MakeDirs(root / "ours");
  MakeDirs(root / "theirs");
  const std::string book = std::string(TAVREL_FIXTURES) + "/gtk-doc/demo-docs.xml";
  const RunResult ours = RunProgram(TAVREL_EXE, {book, kGtkDoc, "index.html"}, root / "ours");
  ASSERT_EQ(ours.status, 0) << ours.err;
  EXPECT_EQ(ours.err, "");
  const RunResult theirs = RunProgram(kXsltproc, {"--nonet", "--xinclude", kGtkDoc, book}, root / "theirs");
  ASSERT_EQ(theirs.status, 0) << theirs.err;
  ExpectSameFiles(root / "ours", root / "theirs");
  EXPECT_NE(ReadFile(root / "ours/DemoWidget.html").find("demo_widget_new"), std::string::npos);
}

}  // namespace
