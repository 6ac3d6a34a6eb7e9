// A real-world check: Debian's DocBook XSL renders a small book through
// tavrel with the same text as xsltproc gives. Each output is decoded by its
// own encoding label; the label and character references are the only
// differences allowed.
#include <gtest/gtest.h>
#include <iconv.h>

#include <stdexcept>

#include <string>

#include "test_support.h"

namespace {

const std::string kDocBookHtml = "/usr/share/xml/docbook/stylesheet/docbook-xsl/html/docbook.xsl";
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

}  // namespace
