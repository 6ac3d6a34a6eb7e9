// Positional steps on the sibling axes and unions of steps, with the fast
// paths and without them (TAVREL_TEST_NO_FAST_PATHS), from every kind of
// context node: the document node beside a document type, elements in and
// out of namespaces, mixed content, attributes, namespace nodes, the nodes
// of a result tree fragment and of another document. Each table's
// expressions run in one stylesheet, on a small document and on the same
// document padded past the size of a large one, and the exit status, the
// message and the output bytes must be the same; the forms' near misses
// too, which must be left alone or answered alike.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

struct Table {
  std::string name;
  std::vector<std::string> expressions;
  // The expressions are in a module that the main stylesheet imports.
  bool imported = false;
  // The expressions give no node-set, only a value to show.
  bool values = false;
  // Each expression fails, in a run of its own.
  bool errors = false;
  // The source document and the context nodes; empty: kDocument and
  // kContexts.
  std::string document = "";
  std::string contexts = "";
};

void PrintTo(const Table& table, std::ostream* out) { *out << table.name; }

// Mixed content, a default namespace and a prefixed one, attributes in a
// namespace and defaulted by the DTD, processing instructions and comments
// beside the root and the document type.
const char kDocument[] =
    "<?xml version=\"1.0\"?>\n"
    "<?top pi?>\n"
    "<!DOCTYPE r [<!ATTLIST i d CDATA \"dflt\">]>\n"
    "<!-- before -->\n"
    "<r xmlns:p=\"urn:p\" a=\"ra\" p:a=\"rpa\" b=\"rb\">t1<i n=\"1\" a=\"x\" b=\"y\"/>t2<i n=\"2\"/><j n=\"3\">jt<i "
    "n=\"3.1\"/></j><!--c1--><i xmlns=\"urn:d\" n=\"4\"/><p:i n=\"5\" p:a=\"pa\"/><?p1 one?><i n=\"6\">2</i>  <k "
    "n=\"7\"/><i n=\"8\"/>t3<?p2 two?><e/><x><i n=\"9\"/></x><y>only text</y><text n=\"10\"/><node n=\"11\"/></r>\n"
    "<!-- after -->\n";

std::string Escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '"') out += "&quot;";
    else out += c;
  }
  return out;
}

// The template that shows each expression's nodes, their number and its
// truth, or its value, from every context node.
std::string Body(const Table& table) {
  std::string body = "<xsl:template name=\"body\"><xsl:for-each select=\"$contexts\">\n<c n=\"{name()}\">";
  for (const std::string& expression : table.expressions) {
    const std::string e = Escaped(expression);
    if (table.values) {
      body += "<e x=\"" + e + "\"><xsl:value-of select=\"" + e + "\"/></e>\n";
      continue;
    }
    body += "<e x=\"" + e + "\"><xsl:for-each select=\"" + e +
            "\"><xsl:value-of select=\"concat(name(), @n, ':', substring(., 1, 6), ',')\"/></xsl:for-each>"
            "#<xsl:value-of select=\"count(" + e + ")\"/><xsl:if test=\"" + e + "\">+</xsl:if></e>\n";
  }
  return body + "</c></xsl:for-each></xsl:template>\n";
}

const char kXsl[] =
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" "
    "xmlns:exsl=\"http://exslt.org/common\" xmlns:p=\"urn:p\" exclude-result-prefixes=\"exsl p\">\n";

// Bounds of every type, and a fragment with siblings of its own.
const char kVariables[] =
    "<xsl:variable name=\"n\" select=\"2\"/><xsl:variable name=\"s\" select=\"'2'\"/>"
    "<xsl:variable name=\"s2\" select=\"' 2.5 '\"/><xsl:variable name=\"bad\" select=\"'x'\"/>"
    "<xsl:variable name=\"t\" select=\"true()\"/><xsl:variable name=\"f\" select=\"false()\"/>"
    "<xsl:variable name=\"nan\" select=\"number('x')\"/><xsl:variable name=\"neg\" select=\"-1\"/>"
    "<xsl:variable name=\"inf\" select=\"1 div 0\"/><xsl:variable name=\"ninf\" select=\"-1 div 0\"/>"
    "<xsl:variable name=\"frac\" select=\"1.0000001\"/><xsl:variable name=\"big\" select=\"9007199254740993\"/>"
    "<xsl:variable name=\"p:n\" select=\"'3'\"/><xsl:variable name=\"ns\" select=\"//i/@n\"/><xsl:variable name=\"none\" select=\"/nothing\"/>"
    "<xsl:variable name=\"tree\"><v>2</v></xsl:variable>"
    "<xsl:variable name=\"frag\"><i n=\"r1\"/>ft<i n=\"r2\"/><!--fc--><j/><?fp x?></xsl:variable>\n";
const char kContexts[] =
    "/ | //node() | //@* | //namespace::* | exsl:node-set($frag) | exsl:node-set($frag)/node() | "
    "document('')/*/xsl:variable[1] | document('')/*/xsl:variable[1]/@*";

std::string MainStylesheet(const Table& table) {
  std::string out = std::string(kXsl) + (table.imported ? "<xsl:import href=\"module.xsl\"/>\n" : "") + kVariables +
                    "<xsl:variable name=\"contexts\" select=\"" +
                    Escaped(table.contexts.empty() ? kContexts : table.contexts) + "\"/>\n" +
                    "<xsl:template match=\"/\"><out><xsl:call-template name=\"body\"/></out></xsl:template>\n";
  if (!table.imported) out += Body(table);
  return out + "</xsl:stylesheet>\n";
}

// The first line where two outputs part, for a message that names the
// expression.
std::string FirstDifference(const std::string& a, const std::string& b) {
  std::istringstream left(a), right(b);
  std::string l, r;
  while (true) {
    const bool more_left = static_cast<bool>(std::getline(left, l));
    const bool more_right = static_cast<bool>(std::getline(right, r));
    if (!more_left && !more_right) return "";
    if (l != r || more_left != more_right) return "fast: " + l + "\nown:  " + r;
  }
}

class AxesBothWays : public testing::TestWithParam<Table> {};

// The run of `table` with the fast paths and without them, small and padded.
void ExpectSameBothWays(const Table& table) {
  TempDir dir;
  WriteFile(dir / "style.xsl", MainStylesheet(table));
  if (table.imported) WriteFile(dir / "module.xsl", std::string(kXsl) + Body(table) + "</xsl:stylesheet>\n");
  for (const bool padded : {false, true}) {
    SCOPED_TRACE(padded ? "padded" : "small");
    const std::string padding = "<!-- " + std::string(300 << 10, 'x') + " -->\n";
    WriteFile(dir / "in.xml", (table.document.empty() ? kDocument : table.document) + (padded ? padding : ""));
    const auto [fast, own] = RunBothPaths(dir, TAVREL_SEAMS_EXE);
    EXPECT_EQ(fast.status, own.status) << own.err;
    EXPECT_EQ(fast.err, own.err);
    const std::string fast_out = ReadFile(dir / "fast.out"), own_out = ReadFile(dir / "own.out");
    EXPECT_TRUE(fast_out == own_out) << FirstDifference(fast_out, own_out);
    if (table.errors) {
      EXPECT_EQ(own.status, 2);
    } else {
      EXPECT_EQ(own.status, 0) << own.err;
    }
  }
}

TEST_P(AxesBothWays, GivesLibxsltsOwnResult) {
  const Table& table = GetParam();
  if (!table.errors) return ExpectSameBothWays(table);
  for (const std::string& expression : table.expressions) {
    SCOPED_TRACE(expression);
    Table one = table;
    one.expressions = {expression};
    ExpectSameBothWays(one);
  }
}

const char* const kSiblingAxes[] = {"following-sibling", "preceding-sibling"};
const char* const kSiblingTests[] = {"*", "i", "node()", "text()"};
// Bounds: integers, 0, negatives, fractions, NaN, infinities, and variables
// of every type.
const char* const kBounds[] = {"2",  "0",    "1",    "2.5",  ".5",   "100",  "$n",   "$s",    "$s2",  "$bad", "$t",
                               "$f", "$nan", "$neg", "$inf", "$ninf", "$frac", "$big", "$ns", "$none", "$tree"};

std::vector<std::string> SiblingRanges(const char* axis, const char* test) {
  const std::string step = std::string(axis) + "::" + test;
  std::vector<std::string> out = {step + "[last()]", step + "[position() = last()]",
                                  step + "[ position ( ) = last ( ) ]", step + "[last()]/@n",
                                  "self::r | " + step + "[last()]"};
  for (const char* bound : kBounds) {
    const std::string n = bound;
    for (const std::string& predicate :
         {"position() <= " + n, "position()<" + n, n + " >= position()", n + ">position()",
          "position() > last() - " + n, "position() >= last()-" + n})
      out.push_back(step + "[" + predicate + "]");
  }
  return out;
}

// Union operands on the child and attribute axes, in every node test.
const char* const kOperands[] = {"*",      "i",       "node()",  "text()", "comment()", "processing-instruction()",
                                 "processing-instruction('p1')", "@*",   "@a",        "@node()",
                                 "@text()", "attribute::b", "child::i", "e", "text", "node"};

std::vector<std::string> Unions(const std::string& before, const std::string& after) {
  std::vector<std::string> out;
  const size_t n = sizeof kOperands / sizeof *kOperands;
  for (size_t a = 0; a < n; ++a)
    for (size_t b = a; b < n; b += 3) out.push_back(before + kOperands[a] + "|" + kOperands[b] + after);
  for (const char* three : {"*|i|node()", "i|i|i", "@*|node()|@a", "text()|comment()|*", "e|i|k|@b",
                            "node()|@*|processing-instruction()"})
    out.push_back(before + three + after);
  return out;
}

// Spellings that are no form, or a form in a place that changes it.
const char* const kNearMisses[] = {
    "following-sibling::i[last()][1]",
    "following-sibling::i[1][last()]",
    "following-sibling::i[position() < 3][position() = last()]",
    "self::node()/following-sibling::i[last()]",
    "./preceding-sibling::node()[position() <= 2]",
    "..//preceding-sibling::i[last()]",
    "following::i[last()]",
    "preceding::i[position() < 3]",
    "following-sibling::p:i[last()]",
    "following-sibling::p:*[position() <= 2]",
    "following-sibling::comment()[last()]",
    "preceding-sibling::processing-instruction()[last()]",
    "following-sibling::i[position() > 1]",
    "following-sibling::i[position() = 2]",
    "following-sibling::i[position() != last()]",
    "following-sibling::i[last() - 1]",
    "following-sibling::i[position() < last()]",
    "following-sibling::i[position() > last() + 1]",
    "following-sibling::i[position() <= -1]",
    "following-sibling::i[position() <= 1 + 1]",
    "following-sibling::i[position() <= @n]",
    "following-sibling::i[position() <= count(../i)]",
    "preceding-sibling::*[2 <= position()]",
    "following-sibling::*[position() <= 2]/following-sibling::*[last()]",
    "(following-sibling::*)[position() <= 2]",
    "(preceding-sibling::node())[last()]",
    "following-sibling::i[last()] | preceding-sibling::i[last()]",
    "(*|text())/@n",
    "(@*|i)[1]",
    "(@*|i)[last()]",
    "*|text()/..",
    "i|*[1]",
    "i|self::i",
    "i|.",
    "i|..",
    "i|descendant::i",
    "i|p:i",
    "@a|@p:a",
    "@*|namespace::*",
    "i|$ns",
    "i|exsl:node-set($frag)",
    "i|/r",
    "*[i|e]",
};

// Near misses made from a form by changing one part of it: the axis, the
// node test, the predicate, what stands before the step and after it.
std::vector<std::string> SiblingRangeNearMisses() {
  const char* const axes[] = {"following-sibling", "preceding-sibling", "following", "preceding",
                              "child",             "ancestor",          "self",      "descendant-or-self"};
  const char* const tests[] = {"i", "*", "p:i", "p:*", "comment()", "processing-instruction()", "node()", "xml:i"};
  const char* const predicates[] = {"position() <= 2", "position() > 2",  "position() = 2",  "position() != last()",
                                    "2 <= position()", "2 = position()",  "last() - 1",      "position() < last()",
                                    "position() > last() + 1", "position() > 1 - last()", "position() <= 1 + 1",
                                    "position() <= -1", "position() <= @n", "position() <= $p:n", "last() = position()",
                                    "1", "true()", "position() <= count(../i)"};
  const char* const befores[] = {"", "./", "../i/", "self::node()/", "//"};
  const char* const afters[] = {"", "[1]", "[last()]", "/@n", "/..", " | e"};
  std::vector<std::string> out;
  const auto add = [&](const std::string& axis, const std::string& test, const std::string& predicate,
                       const std::string& before, const std::string& after) {
    out.push_back(before + axis + "::" + test + "[" + predicate + "]" + after);
  };
  for (const char* base : {"following-sibling", "preceding-sibling"}) {
    for (const char* axis : axes) add(axis, "i", "position() <= 2", "", "");
    for (const char* test : tests) add(base, test, "last()", "", "");
    for (const char* predicate : predicates) add(base, "i", predicate, "", "");
    for (const char* before : befores) add(base, "i", "last()", before, "");
    for (const char* after : afters) add(base, "i", "position() < 3", "", after);
  }
  return out;
}

std::vector<std::string> UnionNearMisses() {
  const char* const operands[] = {"p:i",      "self::i", ".",   "..",   "i[1]",        "i/@n",        "$ns",
                                  "@p:a",     "namespace::*",   "descendant::i", "/r", "//i", "following-sibling::i",
                                  "e[last()]", "exsl:node-set($frag)", "@*[1]", "(i)", "p:*"};
  const char* const places[][2] = {{"x/", ""}, {"", "/.."}, {"", "[1]"}, {"", "/@n"}, {"", "//i"}, {"../*[", "]"}};
  std::vector<std::string> out;
  for (const char* operand : operands) {
    out.push_back(std::string("i|") + operand);
    out.push_back(std::string(operand) + "|@a");
  }
  for (const auto& place : places) out.push_back(std::string(place[0]) + "*|text()" + place[1]);
  return out;
}

// Near misses that give a value.
const char* const kValueNearMisses[] = {
    "string(text()|i)", "count(@*|node()) = count(node()|@*)", "i|e = '2'", "-i|e", "2 * following-sibling::i[last()]",
    "sum(following-sibling::i[position() <= 2]/@n)",
};

// Siblings past the length of a long walk between the ends of a parent's
// children and the nodes that a test passes, and none at all.
std::string LongSiblingLists() {
  const std::string ks(260, 'k'), run = [&] {
    std::string out;
    for (char c : ks) out += std::string("<") + c + "/>";
    return out;
  }();
  return "<r><s>" + run + "<i n=\"a\"/>t1<i n=\"b\"/>" + run + "<i n=\"c\"/>" + run + "</s><s>" + run + "t2" + run +
         "</s><s>" + run + "</s></r>\n";
}

std::vector<Table> Tables() {
  std::vector<Table> tables;
  for (const char* axis : kSiblingAxes) {
    for (const char* test : kSiblingTests) {
      std::string name = std::string(axis) + "_" + test;
      for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      tables.push_back({name, SiblingRanges(axis, test)});
    }
  }
  tables.push_back({"unions", Unions("", "")});
  tables.push_back({"unions_counted", Unions("count(", ")"), false, true});
  tables.push_back({"unions_first", Unions("(", ")[1]")});
  tables.push_back({"unions_last", Unions("(", ")[last()]")});
  tables.push_back({"unions_as_strings", Unions("string(", ")"), false, true});
  tables.push_back({"unions_in_predicates", Unions("../*[", "]")});
  tables.push_back({"filtered_ranges",
                    {"following-sibling::*[position() <= 2][self::i]", "preceding-sibling::node()[position() < 4][self::text()]",
                     "preceding-sibling::*[position() <= 3][@n]", "following-sibling::i[position() <= $n][@n = '2' or @a]",
                     "preceding-sibling::*[position() < 3][self::i][@b]", "following-sibling::*[last()][self::node]",
                     "following-sibling::*[1][self::i]", "preceding-sibling::node()[1][self::text()]",
                     "preceding-sibling::i[1][@b]/@n", "following-sibling::*[2][self::i]", "following-sibling::*[1][1]",
                     "following-sibling::*[position() <= 2][(@a | @b)]/@n", "preceding-sibling::*[position() <= 2][. = 'jt']",
                     // Predicates that see the position: left to libxml2.
                     "following-sibling::*[position() <= 2][1]", "following-sibling::*[position() <= 3][last()]",
                     "preceding-sibling::*[position() < 4][@n + 0]", "preceding-sibling::*[position() < 4][$n]",
                     "following-sibling::*[position() <= 3][count(@*)]", "preceding-sibling::*[position() < 4][-@n]",
                     "preceding-sibling::*[position() < 4][2]", "preceding-sibling::*[position() < 4][position() = 2]"}});
  tables.push_back({"near_misses", {std::begin(kNearMisses), std::end(kNearMisses)}});
  tables.push_back({"sibling_range_near_misses", SiblingRangeNearMisses()});
  tables.push_back({"union_near_misses", UnionNearMisses()});
  tables.push_back({"errors",
                    {"following-sibling::i[position() <= $nosuch]", "preceding-sibling::i[position() > last() - $nosuch]",
                     "following-sibling::x:i[last()]", "i|x:i", "@x:a|@a", "preceding-sibling::i[last()] | $n",
                     "(*|text())[nosuch()]", "following-sibling::i[position() < 2][nosuch()]"},
                    false, false, true});
  tables.push_back({"near_misses_of_values", {std::begin(kValueNearMisses), std::end(kValueNearMisses)}, false, true});
  std::vector<std::string> tails;
  for (const char* axis : kSiblingAxes)
    for (const char* test : {"i", "*", "text()", "node()", "j"})
      for (const char* predicate : {"last()", "position() > last() - 2", "position() >= last() - 1",
                                    "position() > last() - $inf", "position() >= last() - 2.5"})
        tails.push_back(std::string(axis) + "::" + test + "[" + predicate + "]");
  tables.push_back({"long_sibling_lists", tails, false, false, false, LongSiblingLists(),
                    "/r/s | //i | //text() | //k[position() mod 40 = 1]"});
  tables.push_back({"imported", {"following-sibling::*[position() <= $n]", "preceding-sibling::i[last()]",
                                 "preceding-sibling::node()[position() > last() - 2]", "@*|node()", "*|text()"},
                    true});
  return tables;
}

INSTANTIATE_TEST_SUITE_P(Forms, AxesBothWays, testing::ValuesIn(Tables()),
                         [](const auto& info) { return info.param.name; });

// Sibling ranges and unions of steps inside the predicates of match
// patterns, where the pattern's own steps and unions stay as they are.
TEST(AxesInPatterns, GiveLibxsltsOwnResult) {
  const std::string stylesheet = std::string(kXsl) + R"xsl(
<xsl:template match="/"><out><xsl:apply-templates select="//node() | //@*"/></out></xsl:template>
<xsl:template match="i[following-sibling::*[position() &lt;= 2][self::i]]">[a<xsl:value-of select="@n"/>]</xsl:template>
<xsl:template match="*[preceding-sibling::node()[last()][self::text()]]" priority="-0.25">[b<xsl:value-of select="name()"/>]</xsl:template>
<xsl:template match="i[preceding-sibling::i[position() &lt; 3] | following-sibling::j]/@n">[c<xsl:value-of select="."/>]</xsl:template>
<xsl:template match="p:i|k[preceding-sibling::*[position() &lt;= 1][@n &gt; 6]]">[d<xsl:value-of select="@n"/>]</xsl:template>
<xsl:template match="text()[following-sibling::*[position() &lt; 2][1]]">[e<xsl:value-of select="."/>]</xsl:template>
<xsl:template match="r/i[@n|@a][preceding-sibling::*[position() &lt;= 2][self::i][@b]]">[f<xsl:value-of select="@n"/>]</xsl:template>
<xsl:template match="@*|node()" priority="-1">.</xsl:template>
</xsl:stylesheet>
)xsl";
  TempDir dir;
  WriteFile(dir / "style.xsl", stylesheet);
  for (const bool padded : {false, true}) {
    SCOPED_TRACE(padded ? "padded" : "small");
    WriteFile(dir / "in.xml", kDocument + (padded ? "<!-- " + std::string(300 << 10, 'x') + " -->\n" : ""));
    const auto [fast, own] = RunBothPaths(dir, TAVREL_SEAMS_EXE);
    ASSERT_EQ(own.status, 0) << own.err;
    EXPECT_EQ(fast.status, 0) << fast.err;
    EXPECT_EQ(fast.err, own.err);
    EXPECT_EQ(ReadFile(dir / "fast.out"), ReadFile(dir / "own.out"));
  }
}

}  // namespace
