// A real-world check: Debian's DocBook XSL renders a small book through
// tavrel with the same text as xsltproc gives, as one page and in chunks, and
// a reference entry as a man page. Each output is decoded by its own encoding
// label; the label and character references are the only differences
// allowed.
#include <gtest/gtest.h>
#include <iconv.h>

#include <stdexcept>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

const std::string kDocBookXsl = "/usr/share/xml/docbook/stylesheet/docbook-xsl";
const std::string kDocBookHtml = kDocBookXsl + "/html/docbook.xsl";
const std::string kXsltproc = "/usr/bin/xsltproc";
// X.Org's customization layer imports docbook-xsl by its canonical URL, which
// the system catalog maps to the local copy.
const std::string kXorgLayer = "/usr/share/sgml/X11/xorg-xhtml.xsl";

// The charset that an HTML meta element or an XML declaration names.
std::string Label(const std::string& bytes) {
  for (const std::string key : {"charset=", "encoding=\""}) {
    const size_t at = bytes.find(key);
    if (at == std::string::npos) continue;
    const size_t start = at + key.size();
    const size_t end = bytes.find_first_not_of(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.:-", start);
    return bytes.substr(start, end - start);
  }
  return "UTF-8";
}

std::string ToUtf8(const std::string& bytes, const std::string& charset) {
  iconv_t cd = iconv_open("UTF-8", charset.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("unknown charset " + charset);
  std::string out(bytes.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t in_left = bytes.size();
  char* to = out.data();
  size_t out_left = out.size();
  const size_t done = iconv(cd, &in, &in_left, &to, &out_left);
  iconv_close(cd);
  if (done == static_cast<size_t>(-1)) throw std::runtime_error("not " + charset);
  out.resize(out.size() - out_left);
  return out;
}

std::string EncodeUtf8(unsigned long c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

// The text as a reader sees it: decoded by its label, numeric character
// references replaced by their characters, the label itself left out.
std::string Normalized(const std::string& bytes) {
  const std::string charset = Label(bytes);
  std::string text = ToUtf8(bytes, charset);
  std::string result;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.compare(at, 2, "&#") == 0 ? text.find(';', at) : std::string::npos;
    if (end != std::string::npos) {
      const bool hex = text[at + 2] == 'x';
      const std::string digits = text.substr(at + 2 + hex, end - at - 2 - hex);
      if (!digits.empty() && digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") ==
                                 std::string::npos) {
        result += EncodeUtf8(std::stoul(digits, nullptr, hex ? 16 : 10));
        at = end + 1;
        continue;
      }
    }
    result += text[at++];
  }
  for (size_t at; (at = result.find(charset)) != std::string::npos;) result.replace(at, charset.size(), "LABEL");
  return result;
}

// Runs `stylesheet` on the fixture book through tavrel and xsltproc and
// compares the texts.
void ExpectSameAsXsltproc(const std::string& stylesheet) {
  ASSERT_TRUE(Exists(kXsltproc)) << "xsltproc is missing: install xsltproc";
  TempDir root;
  const std::string book = std::string(TAVREL_FIXTURES) + "/docbook/book.xml";

  const RunResult ours = RunProgram(TAVREL_EXE, {book, stylesheet, "ours.html"}, root.path());
  ASSERT_EQ(ours.status, 0) << ours.err;
  EXPECT_EQ(ours.err, "");
  const RunResult theirs = RunProgram(kXsltproc, {"--nonet", "-o", "theirs.html", stylesheet, book}, root.path());
  ASSERT_EQ(theirs.status, 0) << theirs.err;

  const std::string our_bytes = ReadFile(root / "ours.html");
  EXPECT_EQ(Label(our_bytes), "UTF-8");
  EXPECT_NE(our_bytes.find("\xE4\xB8\xAD"), std::string::npos) << "中 should be written as itself";
  const std::string expected = Normalized(ReadFile(root / "theirs.html"));
  EXPECT_NE(expected.find("Exit statuses"), std::string::npos);
  EXPECT_EQ(Normalized(our_bytes), expected);
}

TEST(DocBook, RendersAsXsltprocDoes) {
  ASSERT_TRUE(Exists(kDocBookHtml)) << "DocBook XSL is missing: install docbook-xsl";
  ExpectSameAsXsltproc(kDocBookHtml);
}

TEST(DocBook, LayerImportingDocBookByUrlRendersAsXsltprocDoes) {
  ASSERT_TRUE(Exists(kXorgLayer)) << "X.Org's layer is missing: install xorg-sgml-doctools";
  ExpectSameAsXsltproc(kXorgLayer);
}

// Without a catalog entry for the DocBook DTD, the book's entities are
// undefined: the message says which DTD was skipped and why.
TEST(DocBook, BookWhoseDtdNoCatalogMapsNamesTheDtd) {
  TempDir root;
  const std::string book = std::string(TAVREL_FIXTURES) + "/docbook/book.xml";
  const RunResult ours = RunProgram(TAVREL_EXE, {book, kDocBookHtml, "ours.html"}, root.path(),
                                    {{"XML_CATALOG_FILES", root / "no-catalog.xml"}});
  EXPECT_EQ(ours.status, 2);
  EXPECT_EQ(ours.err,
            "Syntax error!\nEntity 'mdash' not defined\n"
            "The external DTD \"http://www.oasis-open.org/docbook/xml/4.5/docbookx.dtd\" "
            "(PUBLIC \"-//OASIS//DTD DocBook XML V4.5//EN\") was skipped: it is on the network, which "
            "tavrel never uses; an XML catalog entry that maps it to a local file fixes this.\n\n"
            "url=" + book + "\nline=12\n");
  EXPECT_FALSE(Exists(root / "ours.html"));
}

// In a Latin-1 locale the XHTML reads back as well-formed XML under a label
// that says so, with the text a UTF-8 locale gives.
TEST(DocBook, XhtmlInLatin1ReadsBack) {
  const std::string xhtml = "/usr/share/xml/docbook/stylesheet/docbook-xsl/xhtml/docbook.xsl";
  ASSERT_TRUE(Exists(xhtml)) << "DocBook XSL is missing: install docbook-xsl";
  TempDir root;
  const std::string book = std::string(TAVREL_FIXTURES) + "/docbook/book.xml";

  const RunResult latin1 = RunProgram(TAVREL_EXE, {book, xhtml, "latin1.xhtml"}, root.path(),
                                      {{"LANG", "en_US.ISO-8859-1"}, {"LOCPATH", TestLocales()}});
  ASSERT_EQ(latin1.status, 0) << latin1.err;
  const RunResult utf8 = RunProgram(TAVREL_EXE, {book, xhtml, "utf8.xhtml"}, root.path());
  ASSERT_EQ(utf8.status, 0) << utf8.err;
  const RunResult lint = RunProgram("/usr/bin/xmllint", {"--noout", "--nonet", "latin1.xhtml"}, root.path());
  EXPECT_EQ(lint.status, 0) << lint.err;
  EXPECT_EQ(lint.err, "");

  const std::string bytes = ReadFile(root / "latin1.xhtml");
  EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", 0), 0u);
  EXPECT_NE(bytes.find("charset=ISO-8859-1"), std::string::npos);
  EXPECT_NE(bytes.find("caf\xE9"), std::string::npos) << "what Latin-1 holds stays itself";
  EXPECT_NE(bytes.find("&#20013;"), std::string::npos) << "中 should be a reference";
  EXPECT_EQ(Normalized(bytes), Normalized(ReadFile(root / "utf8.xhtml")));
}

// Renders `doc` with `xsl` into root/ours (tavrel, output file `output`
// there) and root/theirs (xsltproc, -o naming that folder).
void RenderBoth(const TempDir& root, const std::string& doc, const std::string& xsl, const std::string& output) {
  ASSERT_TRUE(Exists(xsl)) << "DocBook XSL is missing: install docbook-xsl";
  ASSERT_TRUE(Exists(kXsltproc)) << "xsltproc is missing: install xsltproc";
  MakeDirs(root / "ours");
  MakeDirs(root / "theirs");
  const RunResult ours = RunProgram(TAVREL_EXE, {doc, xsl, "ours/" + output}, root.path());
  ASSERT_EQ(ours.status, 0) << ours.err;
  EXPECT_EQ(ours.err, "");
  const RunResult theirs = RunProgram(kXsltproc, {"--nonet", "-o", "theirs/", xsl, doc}, root.path());
  ASSERT_EQ(theirs.status, 0) << theirs.err;
}

// The chunks go to the output file's folder, as xsltproc puts them beside
// its -o file; the main result is empty, so the output file is not made.
TEST(DocBook, ChunksAsXsltprocDoes) {
  TempDir root;
  const std::string book = std::string(TAVREL_FIXTURES) + "/docbook/book.xml";
  ASSERT_NO_FATAL_FAILURE(RenderBoth(root, book, kDocBookXsl + "/html/chunk.xsl", "index.html"));

  const std::vector<std::string> names = ListDir(root / "theirs");
  EXPECT_EQ(names, (std::vector<std::string>{"ch01.html", "ch02.html", "index.html", "pr01.html"}));
  EXPECT_EQ(ListDir(root / "ours"), names);
  for (const std::string& name : names) {
    const std::string our_bytes = ReadFile(root / ("ours/" + name));
    EXPECT_EQ(Label(our_bytes), "UTF-8") << name;
    EXPECT_EQ(Normalized(our_bytes), Normalized(ReadFile(root / ("theirs/" + name)))) << name;
  }
  EXPECT_NE(ReadFile(root / "ours/pr01.html").find("\xE4\xB8\xAD"), std::string::npos);
}

// base.dir, set by a customization layer, names a subfolder that is made.
TEST(DocBook, ChunksIntoTheBaseDirFolder) {
  TempDir root;
  WriteFile(root / "custom.xsl",
            "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
            "<xsl:import href=\"" + kDocBookXsl + "/html/chunk.xsl\"/>"
            "<xsl:param name=\"base.dir\" select=\"'html/'\"/></xsl:stylesheet>");
  const std::string book = std::string(TAVREL_FIXTURES) + "/docbook/book.xml";
  const RunResult ours = RunProgram(TAVREL_EXE, {book, "custom.xsl", "book.html"}, root.path());
  ASSERT_EQ(ours.status, 0) << ours.err;
  EXPECT_EQ(ListDir(root.path()), (std::vector<std::string>{"custom.xsl", "html"}));
  EXPECT_EQ(ListDir(root / "html"), (std::vector<std::string>{"ch01.html", "ch02.html", "index.html", "pr01.html"}));
}

// The man page is written as a further document named after the entry; man
// reads it, and it is xsltproc's, byte for byte.
TEST(DocBook, ManPageReadsWithMan) {
  const std::string man = "/usr/bin/man";
  ASSERT_TRUE(Exists(man)) << "man is missing: install man-db";
  TempDir root;
  const std::string entry = std::string(TAVREL_FIXTURES) + "/docbook/refentry.xml";
  ASSERT_NO_FATAL_FAILURE(RenderBoth(root, entry, kDocBookXsl + "/manpages/docbook.xsl", "out"));
  EXPECT_EQ(ListDir(root / "ours"), (std::vector<std::string>{"tavrel-demo.1"}));
  EXPECT_EQ(ReadFile(root / "ours/tavrel-demo.1"), ReadFile(root / "theirs/tavrel-demo.1"));

  const RunResult page = RunProgram(man, {"-l", "-P", "cat", "ours/tavrel-demo.1"}, root.path(),
                                    {{"LANG", "C.UTF-8"}, {"MANWIDTH", "80"}});
  EXPECT_EQ(page.status, 0) << page.err;
  EXPECT_NE(page.out.find("TAVREL-DEMO(1)"), std::string::npos) << page.out;
  EXPECT_NE(page.out.find("tavrel-demo - show a caf\xC3\xA9\xE2\x80\x99s \xE2\x80\x9Cmenu\xE2\x80\x9D"),
            std::string::npos)
      << page.out;
  EXPECT_NE(page.out.find("cr\xC3\xA8me"), std::string::npos) << page.out;
}

}  // namespace

namespace {

// A DocBook 5 book of several files, pulled in with xi:include (chapters, a
// program listing and a license as text, a fallback for what is missing),
// through docbook-xsl-ns as one page and in chunks: xsltproc --xinclude's
// text.
TEST(DocBook, Book5OfSeveralFilesAsXsltproc) {
  const std::string ns = "/usr/share/xml/docbook/stylesheet/docbook-xsl-ns";
  ASSERT_TRUE(Exists(ns)) << "DocBook XSL for DocBook 5 is missing: install docbook-xsl-ns";
  const std::string book = std::string(TAVREL_FIXTURES) + "/docbook5/book.xml";
  for (const std::string sheet : {"/html/docbook.xsl", "/xhtml5/docbook.xsl", "/html/chunk.xsl"}) {
    SCOPED_TRACE(sheet);
    TempDir root;
    MakeDirs(root / "ours");
    MakeDirs(root / "theirs");
    const RunResult ours = RunProgram(TAVREL_EXE, {book, ns + sheet, "ours/index.html"}, root.path());
    ASSERT_EQ(ours.status, 0) << ours.err;
    EXPECT_EQ(ours.err, "");
    const RunResult theirs =
        RunProgram(kXsltproc, {"--nonet", "--xinclude", "-o", "theirs/index.html", ns + sheet, book}, root.path());
    ASSERT_EQ(theirs.status, 0) << theirs.err;
    const std::vector<std::string> names = ListDir(root / "theirs");
    EXPECT_EQ(ListDir(root / "ours"), names);
    std::string all;
    for (const std::string& name : names) {
      const std::string text = Normalized(ReadFile(root / ("ours/" + name)));
      EXPECT_EQ(text, Normalized(ReadFile(root / ("theirs/" + name)))) << name;
      all += text;
    }
    for (const std::string included : {"Introduction", "&lt;status&gt;", "No extras.", "Ana Ruiz &amp; friends"})
      EXPECT_NE(all.find(included), std::string::npos) << included;
  }
}

}  // namespace
