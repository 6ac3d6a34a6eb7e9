// The output file in the user's character set: in every locale, xml and html
// output reads back to the text that a UTF-8 locale gives, under a label that
// names its bytes; text output takes the closest fit, then `?`.
#include <gtest/gtest.h>
#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "test_support.h"

namespace {

// é € ™ 中 ё “q” 😀: each set below holds a different share of them.
const std::string kText =
    "\xC3\xA9\xE2\x82\xAC\xE2\x84\xA2\xE4\xB8\xAD\xD1\x91\xE2\x80\x9Cq\xE2\x80\x9D\xF0\x9F\x98\x80";
const std::string kDoc = "<r a=\"" + kText + " &lt;&amp;&quot;\">" + kText +
                         " &lt;&amp;<!-- plain --><?pi plain?></r>";

std::string Stylesheet(const std::string& method, const std::string& body, const std::string& more = "") {
  return "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
         "<xsl:output method=\"" + method + "\" " + more + "/><xsl:template match=\"/\">" + body +
         "</xsl:template></xsl:stylesheet>";
}

const std::string kPage =
    "<html><head><title>t</title></head><body><p title=\"{r/@a}\"><xsl:copy-of select=\"r/node()\"/></p>"
    "</body></html>";

struct Locale {
  std::string name;      // LANG
  std::string compiled;  // for TestLocales; empty for the ones it always has
  std::string label;     // what the label must say
  std::string raw;       // a character of kText that the set holds, in its bytes
  std::string text;      // the text method's bytes
};

void PrintTo(const Locale& locale, std::ostream* out) { *out << locale.name; }

const std::string kUtf8Page = "t" + kText + " <&";

const Locale kLocales[] = {
    {"C.UTF-8", "", "UTF-8", "\xE4\xB8\xAD", kUtf8Page},
    {"en_US.ISO-8859-1", "", "ISO-8859-1", "\xE9", "t\xE9" "EUR(TM)??\"q\"? <&"},
    {"en_US.ISO-8859-15", "en_US.ISO-8859-15", "ISO-8859-15", "\xE9\xA4", "t\xE9\xA4(TM)??\"q\"? <&"},
    {"en_US.CP1252", "en_US.CP1252", "windows-1252", "\xE9\x80\x99", "t\xE9\x80\x99??\x93q\x94? <&"},
    {"ja_JP.EUC-JP", "ja_JP.EUC-JP", "EUC-JP", "\xC3\xE6\xA7\xD7",
     "t\x8F\xAB\xB1" "EUR\x8F\xA2\xEF\xC3\xE6\xA7\xD7\xA1\xC8q\xA1\xC9? <&"},
    {"en_US.ANSI_X3.4-1968", "en_US.ANSI_X3.4-1968", "US-ASCII", "q", "teEUR(TM)??\"q\"? <&"},
    {"C", "", "UTF-8", "\xE4\xB8\xAD", kUtf8Page},
};

struct Output {
  int status;
  std::string err;
  std::string bytes;
};

Output RunInLocale(const std::string& locale, const std::string& compiled, const std::string& xsl) {
  TempDir folder;
  WriteFile(folder / "in.xml", kDoc);
  WriteFile(folder / "s.xsl", xsl);
  const std::string locales = compiled.empty() ? TestLocales() : TestLocales({compiled});
  const RunResult result =
      RunProgram(TAVREL_EXE, {"in.xml", "s.xsl", "out"}, folder.path(), {{"LANG", locale}, {"LOCPATH", locales}});
  return {result.status, result.err, ReadFile(folder / "out")};
}

// What the label says: the XML declaration's encoding or the HTML meta's charset.
std::string Label(const std::string& bytes, const std::string& method) {
  const std::string key = method == "xml" ? "encoding=\"" : "charset=";
  const size_t at = bytes.find(key);
  if (at == std::string::npos) return "<none>";
  const size_t start = at + key.size();
  return bytes.substr(start, bytes.find_first_of("\"' >", start) - start);
}

using DocHolder = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;

void Describe(xmlNodePtr node, std::string* out) {
  for (; node; node = node->next) {
    switch (node->type) {
      case XML_ELEMENT_NODE: {
        out->append("<").append(reinterpret_cast<const char*>(node->name));
        for (xmlAttrPtr attr = node->properties; attr; attr = attr->next) {
          xmlChar* value = xmlNodeListGetString(node->doc, attr->children, 1);
          out->append(" ").append(reinterpret_cast<const char*>(attr->name)).append("=[");
          out->append(value ? reinterpret_cast<const char*>(value) : "").append("]");
          xmlFree(value);
        }
        *out += ">";
        Describe(node->children, out);
        *out += "</>";
        break;
      }
      case XML_TEXT_NODE:
        *out += reinterpret_cast<const char*>(node->content);
        break;
      case XML_COMMENT_NODE:
        out->append("<!--").append(reinterpret_cast<const char*>(node->content)).append("-->");
        break;
      case XML_PI_NODE:
        out->append("<?").append(reinterpret_cast<const char*>(node->name)).append(" ");
        out->append(reinterpret_cast<const char*>(node->content)).append("?>");
        break;
      default:
        break;
    }
  }
}

// The document as libxml2 reads it back, decoded by its own label, in UTF-8;
// the label itself reads "LABEL". Empty when it does not parse.
std::string ReadBack(const std::string& bytes, const std::string& method, const std::string& label) {
  DocHolder doc(method == "xml" ? xmlReadMemory(bytes.data(), bytes.size(), "out.xml", nullptr,
                                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING)
                                : htmlReadMemory(bytes.data(), bytes.size(), "out.html", nullptr,
                                                 HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING),
                &xmlFreeDoc);
  if (!doc) return {};
  std::string text;
  Describe(doc->children, &text);
  for (size_t at; (at = text.find("charset=" + label)) != std::string::npos;)
    text.replace(at + 8, label.size(), "LABEL");
  return text;
}

bool IsAscii(const std::string& bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// With omit-xml-declaration="yes" the xml method writes no label, and a
// reader takes the bytes as UTF-8: outside UTF-8 they are all ASCII, every
// other character a reference. The html method's label is its meta element,
// which stays; text has none either way.
class InEveryLocale : public testing::TestWithParam<std::tuple<Locale, std::string, bool>> {};

TEST_P(InEveryLocale, OutputReadsBackUnderItsLabel) {
  const auto& [locale, method, declared] = GetParam();
  const std::string more = declared ? "" : "omit-xml-declaration=\"yes\"";
  const Output ours = RunInLocale(locale.name, locale.compiled, Stylesheet(method, kPage, more));
  ASSERT_EQ(ours.status, 0) << ours.err;
  EXPECT_EQ(ours.err, "");
  if (method == "text") {
    EXPECT_EQ(ours.bytes, locale.text);
    return;
  }
  const Output utf8 = RunInLocale("C.UTF-8", "", Stylesheet(method, kPage, more));
  ASSERT_EQ(utf8.status, 0) << utf8.err;
  const bool unlabelled = method == "xml" && !declared;
  const std::string label = unlabelled ? "<none>" : locale.label;
  EXPECT_EQ(Label(ours.bytes, method), label);
  if (unlabelled && locale.label != "UTF-8") {
    EXPECT_TRUE(IsAscii(ours.bytes)) << ours.bytes;
  } else {
    EXPECT_NE(ours.bytes.find(locale.raw), std::string::npos) << "what the set holds stays itself";
  }
  if (locale.label == "UTF-8") {
    EXPECT_EQ(ours.bytes, utf8.bytes);
  }
  const std::string expected = ReadBack(utf8.bytes, method, "UTF-8");
  EXPECT_NE(expected.find(kText), std::string::npos) << expected;
  EXPECT_EQ(ReadBack(ours.bytes, method, locale.label), expected) << ours.bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Charset, InEveryLocale,
    testing::Combine(testing::ValuesIn(kLocales), testing::Values("xml", "html", "text"), testing::Bool()),
    [](const testing::TestParamInfo<InEveryLocale::ParamType>& info) {
      std::string name = std::get<0>(info.param).name + "_" + std::get<1>(info.param) +
                         (std::get<2>(info.param) ? "_declared" : "_undeclared");
      for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

// Where markup allows no reference, libxml2 writes the reference's text as
// it is: a reader sees "&#20013;" rather than 中.
TEST(Charset, WithoutReferencesTheReferenceTextIsWritten) {
  const struct {
    std::string method;
    std::string body;
    std::string expected;
    std::string output = "";
  } cases[] = {
      {"xml", "<c>\xE4\xB8\xAD\xC3\xA9</c>", "<c><![CDATA[&#20013;\xE9]]></c>", "cdata-section-elements=\"c\""},
      {"xml", "<r><xsl:comment>\xC3\xA9\xE4\xB8\xAD</xsl:comment></r>", "<r><!--\xE9&#20013;--></r>"},
      {"xml", "<r><xsl:processing-instruction name=\"p\">\xC3\xA9\xE4\xB8\xAD</xsl:processing-instruction></r>",
       "<r><?p \xE9&#20013;?></r>"},
      {"html", "<html><body><script>s=\"\xE4\xB8\xAD\xC3\xA9\"</script></body></html>",
       "<script>s=\"&#20013;\xE9\"</script>"},
      {"html", "<html><body><style>p:after{content:\"\xE4\xB8\xAD\"}</style></body></html>",
       "<style>p:after{content:\"&#20013;\"}</style>"},
  };
  for (const auto& c : cases) {
    const Output ours = RunInLocale("en_US.ISO-8859-1", "", Stylesheet(c.method, c.body, c.output));
    ASSERT_EQ(ours.status, 0) << ours.err;
    EXPECT_NE(ours.bytes.find(c.expected), std::string::npos) << ours.bytes;
  }
}

}  // namespace

namespace {

// Unlabelled xml output outside UTF-8 has references for every character
// beyond ASCII, and a name cannot hold one: the run fails and names it,
// leaving the output as it was. With a declaration, or in UTF-8, the same
// names are written.
TEST(Charset, UnlabelledNamesBeyondAsciiFail) {
  const std::string omit = "omit-xml-declaration=\"yes\"";
  const struct {
    std::string body;
    std::string named;
    std::string output = "omit-xml-declaration=\"yes\"";
  } cases[] = {
      {"<caf\xC3\xA9/>", "the element name \"caf\xC3\xA9\""},
      {"<r caf\xC3\xA9=\"1\"/>", "the attribute name \"caf\xC3\xA9\""},
      {"<\xC3\xA9:r xmlns:\xC3\xA9=\"urn:e\"/>", "the namespace prefix \"\xC3\xA9\""},
      {"<r><xsl:processing-instruction name=\"\xC3\xA9\">x</xsl:processing-instruction></r>",
       "the processing instruction \"\xC3\xA9\""},
      {"<r/>", "the system identifier \"caf\xC3\xA9.dtd\"",
       "omit-xml-declaration=\"yes\" doctype-system=\"caf\xC3\xA9.dtd\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const std::string sheet = Stylesheet("xml", c.body, c.output);
    TempDir folder;
    WriteFile(folder / "in.xml", kDoc);
    WriteFile(folder / "s.xsl", sheet);
    WriteFile(folder / "out", "old");
    const RunResult latin1 = RunProgram(TAVREL_EXE, {"in.xml", "s.xsl", "out"}, folder.path(),
                                        {{"LANG", "en_US.ISO-8859-1"}, {"LOCPATH", TestLocales()}});
    EXPECT_EQ(latin1.status, 2);
    EXPECT_EQ(latin1.err, "Syntax error!\nThe result cannot be written: " + c.named +
                              " holds a character beyond ASCII. Without an XML declaration "
                              "(omit-xml-declaration=\"yes\") only ASCII reads the same in ISO-8859-1 and in "
                              "UTF-8, and a name has no character references; a UTF-8 locale writes it\n");
    EXPECT_EQ(ReadFile(folder / "out"), "old");
    EXPECT_EQ(RunInLocale("C.UTF-8", "", sheet).status, 0);
    std::string declared = sheet;
    declared.replace(declared.find(omit), omit.size(), "");
    EXPECT_EQ(RunInLocale("en_US.ISO-8859-1", "", declared).status, 0);
  }
}

// A further document without a declaration is written the same way, and a
// name it cannot write refuses it.
TEST(Charset, UnlabelledFurtherDocuments) {
  const std::string sheet =
      "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" "
      "xmlns:exsl=\"http://exslt.org/common\" extension-element-prefixes=\"exsl\">"
      "<xsl:output method=\"text\"/><xsl:template match=\"/\">"
      "<exsl:document href=\"a.xml\" omit-xml-declaration=\"yes\"><r a=\"\xC3\xA9\">\xC3\xA9\xE4\xB8\xAD</r>"
      "</exsl:document><exsl:document href=\"b.xml\"><r>\xC3\xA9</r></exsl:document>main"
      "</xsl:template></xsl:stylesheet>";
  TempDir folder;
  WriteFile(folder / "in.xml", kDoc);
  WriteFile(folder / "s.xsl", sheet);
  const std::map<std::string, std::string> latin1{{"LANG", "en_US.ISO-8859-1"}, {"LOCPATH", TestLocales()}};
  RunResult result = RunProgram(TAVREL_EXE, {"in.xml", "s.xsl", "out"}, folder.path(), latin1);
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ReadFile(folder / "a.xml"), "<r a=\"&#233;\">&#233;&#20013;</r>\n");
  EXPECT_EQ(ReadFile(folder / "b.xml"), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<r>\xE9</r>\n");

  std::string named = sheet;
  named.replace(named.find("<r a="), 5, "<\xC3\xA9 a=");
  named.replace(named.find("</r></exsl:document><exsl"), 4, "</\xC3\xA9>");
  WriteFile(folder / "s.xsl", named);
  result = RunProgram(TAVREL_EXE, {"in.xml", "s.xsl", "out2"}, folder.path(), latin1);
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find("Further document \"a.xml\" refused: The result cannot be written: the element name "
                            "\"\xC3\xA9\" holds a character beyond ASCII."),
            std::string::npos)
      << result.err;
  EXPECT_FALSE(Exists(folder / "out2"));
}

}  // namespace
