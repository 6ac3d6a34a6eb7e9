// Strings and node-sets past the sizes that libxml2 and libxslt keep: the
// run ends with exit status 2 and a message, the output file as it was,
// where the libraries would have gone on with an empty string, a length
// of -1, a truncated node-set or a crash.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

const std::string kOld = "an older content";
const std::string kShortage = "Syntax error!\nNot enough memory\n";

// A stylesheet with `body` as the template for the root; `globals` go
// before it.
std::string Sheet(const std::string& body, const std::string& method = "text", const std::string& globals = "") {
  return "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"\n"
         "    xmlns:str=\"http://exslt.org/strings\" extension-element-prefixes=\"str\">\n"
         "<xsl:output method=\"" + method + "\"/>\n" + globals +
         "<xsl:template match=\"/\">" + body + "</xsl:template>\n</xsl:stylesheet>\n";
}

struct Limit {
  std::string name;
  std::string doc;    // in.xml
  std::string sheet;  // s.xsl
  int status;
  std::string err;
  std::string out;  // out.txt afterwards; kMissing: there is none before or after
};

const std::string kMissing = "<missing>";  // what ReadFile gives for a file that is not there

void PrintTo(const Limit& c, std::ostream* out) { *out << c.name; }

void ExpectRun(const Limit& c) {
  TempDir root;
  WriteFile(root / "in.xml", c.doc);
  WriteFile(root / "s.xsl", c.sheet);
  if (c.out != kMissing) WriteFile(root / "out.txt", kOld);
  const RunResult result = RunProgram(TAVREL_EXE, {"in.xml", "s.xsl", "out.txt"}, root.path(), {}, 120);
  EXPECT_EQ(result.status, c.status) << result.err;
  std::string err = c.err;
  for (size_t at; (at = err.find("{root}")) != std::string::npos;) err.replace(at, 6, root.path());
  EXPECT_EQ(result.err, err);
  EXPECT_TRUE(ReadFile(root / "out.txt") == c.out) << ReadFile(root / "out.txt").substr(0, 100);
  const std::vector<std::string> files =
      c.out == kMissing ? std::vector<std::string>{"in.xml", "s.xsl"} : std::vector<std::string>{"in.xml", "out.txt", "s.xsl"};
  EXPECT_EQ(ListDir(root.path()), files);
}

// One million elements in the scope of ten namespaces: eleven million
// namespace nodes, past XPath's ten million.
std::string ManyNamespaceNodes() {
  std::string doc = "<r";
  for (int i = 0; i < 10; ++i) doc += " xmlns:n" + std::to_string(i) + "=\"urn:" + std::to_string(i) + "\"";
  doc += ">";
  for (int i = 0; i < 1000000; ++i) doc += "<a/>";
  return doc + "</r>";
}

// 1.1 MB that escaping makes longer, past libxml2's 1 MiB for a URI.
std::string LongUriText() {
  std::string doc = "<r>";
  for (int i = 0; i < 550000; ++i) doc += "x ";
  return doc + "</r>";
}

class SizeLimit : public testing::TestWithParam<Limit> {};

TEST_P(SizeLimit, EndsTheRunWithTheOutputAsItWas) { ExpectRun(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Table, SizeLimit,
    testing::Values(
        Limit{"NodeSetPastXPathsLimit", ManyNamespaceNodes(), Sheet("<xsl:value-of select=\"count(//namespace::*)\"/>"),
              2, kShortage, kOld},
        Limit{"EscapedUriPastItsLimit", LongUriText(),
              Sheet("<xsl:value-of select=\"string-length(str:encode-uri(r, true()))\"/>"), 2, kShortage, kMissing},
        Limit{"PaddingPastItsLimit", "<doc/>", Sheet("<xsl:value-of select=\"string-length(str:padding(100001))\"/>"),
              2,
              "Syntax error!\nruntime error: file {root}/s.xsl line 4 element value-of\n"
              "str:padding() makes at most 100000 characters, not 100001\n",
              kOld},
        Limit{"PaddingAtItsLimit", "<doc/>", Sheet("<xsl:value-of select=\"string-length(str:padding(100000.5, 'ab'))\"/>"),
              0, "", "100000"}),
    [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Strings of gigabytes.

// The global $huge: 2^30 bytes, "ab" four-fold fourteen times, then
// doubled. Two of them joined pass INT_MAX.
std::string HugeGlobal() {
  std::string globals = "<xsl:variable name=\"s0\" select=\"'ab'\"/>\n";
  for (int i = 1; i <= 14; ++i) {
    const std::string p = "$s" + std::to_string(i - 1);
    globals += "<xsl:variable name=\"s" + std::to_string(i) + "\" select=\"concat(" + p + "," + p + "," + p + "," + p +
               ")\"/>\n";
  }
  return globals + "<xsl:variable name=\"huge\" select=\"concat($s14,$s14)\"/>\n";
}

std::string HugeSheet(const std::string& body, const std::string& method = "text") {
  return Sheet(body, method, HugeGlobal());
}

// Bytes of memory the system can still give, from /proc/meminfo.
long long AvailableMemory() {
  std::ifstream info("/proc/meminfo");
  for (std::string line; std::getline(info, line);) {
    if (line.compare(0, 13, "MemAvailable:") != 0) continue;
    std::istringstream value(line.substr(13));
    long long kib = 0;
    value >> kib;
    return kib * 1024;
  }
  return 0;
}

// A large document: its run uses the fast heap.
std::string LargeDocument() {
  std::string doc = "<doc>";
  while (doc.size() < (300 << 10)) doc += "<a/>";
  return doc + "</doc>";
}

// Each case takes 4 to 5 GB for a few seconds: ctest runs them one at a
// time (tests/CMakeLists.txt), and none where the memory is not there.
class HugeString : public testing::TestWithParam<Limit> {};

TEST_P(HugeString, EndsTheRunWithTheOutputAsItWas) {
  constexpr long long kNeeded = 6LL << 30;
  if (AvailableMemory() < kNeeded) GTEST_SKIP() << "needs 6 GiB of free memory";
  ExpectRun(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Table, HugeString,
    testing::Values(
        Limit{"StringLengthOfAJoin", "<doc/>",
              HugeSheet("<xsl:value-of select=\"string-length(concat($huge, $huge))\"/>"), 2, kShortage, kOld},
        Limit{"TranslateOfAJoin", "<doc/>",
              HugeSheet("<xsl:value-of select=\"string-length(translate(concat($huge, $huge), 'a', 'b'))\"/>"), 2,
              kShortage, kOld},
        // The variable's text makes libxslt forget which text it was adding
        // to: libxml2 joins the two, or would.
        Limit{"ResultTextJoinedAfterAVariable", "<doc/>",
              HugeSheet("<r><xsl:value-of select=\"$huge\"/><xsl:variable name=\"v\">v</xsl:variable>"
                        "<xsl:value-of select=\"$huge\"/></r>",
                        "xml"),
              2, kShortage, kOld},
        Limit{"ResultTextAddedTo", "<doc/>",
              HugeSheet("<xsl:value-of select=\"$huge\"/><xsl:value-of select=\"$huge\"/>"), 2, kShortage, kOld},
        // 1.5 GiB, under the limit, in the fast heap: the run succeeds.
        Limit{"StringUnderTheLimit", LargeDocument(),
              HugeSheet("<xsl:value-of select=\"string-length(concat($huge, substring($huge, 1, 536870912)))\"/>"), 0,
              "", "1610612736"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
