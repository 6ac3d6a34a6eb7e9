// Filters answered by the fast paths (`row[@a = 'x']`, `$v[id > 3]`, ...)
// against libxslt's own path: every case runs through the test build with
// the fast paths and without them (TAVREL_TEST_NO_FAST_PATHS), on a small
// table and on a large one padded past the size of a large document, and
// the exit status, the message and the output bytes must be the same. The
// tables hold the values where libxml2's comparisons are particular: texts
// that are no numbers to it (' 3 ' is one, '+3' and '3e2' are not), the
// empty text, several key children, keys in another namespace, nested
// markup; the variables hold every type.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

// Texts that compare in every way: as numbers, as strings, as neither.
const char* const kTexts[] = {"3", " 3 ", "3.0", "+3", "3e2", "-0", "0", "", "x", "Bob", "bob", "1.5",
                              "Infinity", "NaN", "-7", ".5", "10", "Bo"};
constexpr int kTextCount = sizeof kTexts / sizeof kTexts[0];

// Rows with an attribute a, a prefixed p:a, zero to two id children, a
// name with markup inside, an id in a default namespace now and then, and
// rows of other names and namespaces beside them.
std::string Table(const std::string& name, int rows, int seed) {
  std::string out = "<table name=\"" + name + "\">text<!-- c -->\n";
  for (int i = 0; i < rows; ++i) {
    const int k = (i * 7 + seed) % kTextCount;
    out += "<row n=\"" + std::to_string(i) + "\"";
    if (i % 5 != 4) out += std::string(" a=\"") + kTexts[k] + "\"";
    if (i % 3 == 0) out += std::string(" p:a=\"") + kTexts[(k + 1) % kTextCount] + "\"";
    out += ">";
    if (i % 4 != 3) out += std::string("<id>") + kTexts[(k + 2) % kTextCount] + "</id>";
    if (i % 4 == 1) out += std::string("<id>") + kTexts[(k + 5) % kTextCount] + "</id>";
    if (i % 6 == 2) out += std::string("<id xmlns=\"urn:d\">") + kTexts[k] + "</id>";
    if (i % 5 == 1) out += std::string("<p:id>") + kTexts[(k + 3) % kTextCount] + "</p:id>";
    if (i % 2 == 0) out += std::string("<name>B<b>o</b>") + (i % 4 ? "b" : "") + "</name>";
    if (i % 7 == 3) out += "<name/>";
    out += "</row>\n";
    if (i % 9 == 5) out += "<row xmlns=\"urn:d\" a=\"3\"><id>3</id></row><other a=\"3\"><id>3</id></other>\n";
  }
  return out + "</table>\n";
}

std::string Document(int rows, bool padded) {
  std::string out = "<?xml version=\"1.0\"?>\n";
  if (padded) out += "<!-- " + std::string(300 << 10, 'x') + " -->\n";
  return out + "<t xmlns:p=\"urn:p\">" + Table("one", rows, 0) + Table("two", rows / 2 + 1, 3) + "</t>\n";
}

// Variables of every type: strings, numbers (NaN and the infinities
// among them), booleans, node-sets (empty, of attributes, of elements with
// markup), a result tree fragment.
const std::string kVariables = R"xsl(
<xsl:variable name="s" select="'3'"/>
<xsl:variable name="sp" select="' 3 '"/>
<xsl:variable name="se" select="''"/>
<xsl:variable name="sb" select="'Bob'"/>
<xsl:variable name="n" select="3"/>
<xsl:variable name="z" select="-0"/>
<xsl:variable name="nan" select="number('x')"/>
<xsl:variable name="inf" select="1 div 0"/>
<xsl:variable name="ninf" select="-1 div 0"/>
<xsl:variable name="yes" select="true()"/>
<xsl:variable name="no" select="false()"/>
<xsl:variable name="none" select="/nothing"/>
<xsl:variable name="attrs" select="//table[1]/row[position() &lt; 5]/@a"/>
<xsl:variable name="names" select="//name"/>
<xsl:variable name="one" select="(//id)[3]"/>
<xsl:variable name="tree">B<b>o</b>b</xsl:variable>
<xsl:variable name="tree3"><x>3</x></xsl:variable>
)xsl";

const char* const kVariableNames[] = {"s", "sp", "se", "sb", "n", "z", "nan", "inf", "ninf", "yes", "no",
                                      "none", "attrs", "names", "one", "tree", "tree3"};
const char* const kLiterals[] = {"'3'", "' 3 '", "''", "'Bob'", "'x'", "3", "3.0", "0", "1.5", ".5", "10"};
const char* const kKeys[] = {"@a", "id", "name", ".", "@missing", "nothing"};
const char* const kOperators[] = {"=", "!=", "&lt;", "&lt;=", "&gt;", "&gt;="};

// Each node of the set by its name, place and text, or the value.
std::string Show(const std::string& expr) {
  return "<e><xsl:for-each select=\"" + expr +
         "\">[<xsl:value-of select=\"concat(name(), ':', count(preceding::node()), ':', .)\"/>]</xsl:for-each>"
         "</e>\n";
}

std::string Sheet(const std::string& body, const std::string& top = "") {
  return "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" "
         "xmlns:p=\"urn:p\" xmlns:exsl=\"http://exslt.org/common\" exclude-result-prefixes=\"p exsl\">\n"
         "<xsl:output method=\"xml\" indent=\"no\"/>\n" +
         kVariables + top + "<xsl:template match=\"/\"><out>" + body + "</out></xsl:template>\n</xsl:stylesheet>\n";
}

// The contexts a filter runs from: each table of the source, one of a
// document that document() reads, one of a result tree fragment, and nodes
// without children (an attribute, a text node, a comment).
std::string FromContexts(const std::string& body) {
  return "<xsl:variable name=\"copy\"><xsl:copy-of select=\"//table[1]\"/></xsl:variable>"
         "<xsl:for-each select=\"//table | document('other.xml')//table | exsl:node-set($copy)/table | "
         "//table/@name | //table/text() | //table/comment()\"><c>" +
         body + "</c></xsl:for-each>";
}

struct Case {
  std::string name;
  std::string stylesheet;
  bool fails = false;  // libxslt's own run ends in an error
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

std::vector<Case> Cases() {
  std::vector<Case> cases;
  // Every key, operator and value, in both orders.
  for (size_t k = 0; k < sizeof kKeys / sizeof kKeys[0]; ++k) {
    for (size_t o = 0; o < sizeof kOperators / sizeof kOperators[0]; ++o) {
      std::string body;
      const std::string key = kKeys[k], op = kOperators[o];
      for (const char* literal : kLiterals) {
        body += Show("row[" + key + " " + op + " " + literal + "]");
        body += Show("row[" + std::string(literal) + " " + op + " " + key + "]");
      }
      for (const char* variable : kVariableNames) {
        body += Show("row[" + key + " " + op + " $" + variable + "]");
        body += Show("*[$" + std::string(variable) + " " + op + " " + key + "]");
      }
      cases.push_back({"Key" + std::to_string(k) + "Op" + std::to_string(o), Sheet(FromContexts(body))});
    }
  }
  // starts-with and contains, with every kind of value.
  {
    std::string body;
    for (const char* function : {"starts-with", "contains"}) {
      for (const char* key : kKeys) {
        for (const char* literal : kLiterals) body += Show(std::string("row[") + function + "(" + key + ", " + literal + ")]");
        for (const char* variable : kVariableNames)
          body += Show(std::string("row[") + function + "(" + key + ", $" + variable + ")]");
      }
    }
    cases.push_back({"StartsWithAndContains", Sheet(FromContexts(body))});
  }
  // Two tests, on the same key and on two, the second's variable looked up
  // only where the first passes.
  cases.push_back({"TwoTests", Sheet(FromContexts(
      Show("row[id &gt; 0 and id &lt; 10]") + Show("row[id &gt;= $n and id &lt;= 10]") +
      Show("row[id &gt; $nan and id &lt; 10]") + Show("row[id &lt; $inf and id &gt; $ninf]") +
      Show("row[id &gt; 3 and id &lt; 3]") + Show("row[@a = 'x' and name = 'Bob']") +
      Show("row[@a != 3 and starts-with(name, 'B')]") + Show("row[contains(@a, '3') and id = $attrs]") +
Show("row[id &gt; $names and id &lt;= $one]") +
      Show("row[. = 'x' and @n &gt;= 5]")))});
  // Variables as the base: nodes of several kinds, an empty set, nodes of
  // another document and of a tree fragment.
  cases.push_back({"VariableBases", Sheet(
      Show("$rows[@a = 3]") + Show("$rows[id != $s]") + Show("$rows[name = $tree]") +
      Show("$mixed[. = '3']") + Show("$mixed[. &gt; 2]") + Show("$mixed[@a = 3]") + Show("$mixed[id = 3]") +
      Show("$mixed[starts-with(., 'B')]") + Show("$none[. = 3]") + Show("$other[@region = 'North']") +
      Show("$fragment[id = 3]") + Show("$fragment[. = '']") + Show("$rows[@a = $attrs]/id") +
      Show("$rows[@a = $attrs]//b") + "<xsl:value-of select=\"count($rows[@a &gt; 1]) + count($mixed[. = 'Bob'])\"/>",
      "<xsl:variable name=\"rows\" select=\"//row\"/>"
      "<xsl:variable name=\"mixed\" select=\"//row/@* | //row/text() | //name | /t/namespace::* | / | //comment()\"/>"
      "<xsl:variable name=\"other\" select=\"document('other.xml')//order\"/>"
      "<xsl:variable name=\"copy\"><xsl:copy-of select=\"//table[1]/row\"/></xsl:variable>"
      "<xsl:variable name=\"fragment\" select=\"exsl:node-set($copy)/row\"/>")});
  // Filters in tests and in every place a select stands; a filter that
  // goes on with further steps; in an imported module.
  cases.push_back({"Places", Sheet(
      "<xsl:apply-templates select=\"//table[@name = 'one']\"/>", R"xsl(
<xsl:template match="table">
  <xsl:if test="row[@a = 3]">a</xsl:if>
  <xsl:choose><xsl:when test="row[id = 'Bob']">b</xsl:when><xsl:otherwise>c</xsl:otherwise></xsl:choose>
  <xsl:variable name="v" select="row[id &gt; 1]/name"/>
  <xsl:value-of select="count($v)"/>
  <xsl:for-each select="row[@n &lt; 20]"><xsl:sort select="id[. != 3]" order="descending"/><xsl:value-of select="@n"/>,</xsl:for-each>
  <xsl:apply-templates select="row[starts-with(@a, 'B')]" mode="m"><xsl:with-param name="p" select="row[@a = 'x']"/></xsl:apply-templates>
  <xsl:copy-of select="row[@a = 'Bob']//b"/>
  <xsl:value-of select="row[@a = 'Bob'] | row[@a = 'x']"/>
</xsl:template>
<xsl:template match="row" mode="m"><xsl:param name="p"/>(<xsl:value-of select="count($p)"/>)</xsl:template>)xsl")});
  // The same children filtered again and again, by many values and from
  // several parents, so that the index answers; numbers, strings,
  // node-sets and ranges.
  cases.push_back({"RepeatedFilters", Sheet(FromContexts(R"xsl(
    <xsl:variable name="table" select="."/>
    <xsl:for-each select="(//row/@a)[position() &lt; 30] | (//id)[position() &lt; 30] | exsl:node-set($tree) |
        exsl:node-set($tree3)/x">
      <xsl:variable name="k" select="."/><xsl:variable name="ks" select="string(.)"/>
      <xsl:variable name="kn" select="number(.)"/>
      <i><xsl:for-each select="$table">)xsl" +
      Show("row[id = $k]") + Show("row[id = $ks]") + Show("row[id = $kn]") + Show("row[@a = $ks]") +
      Show("row[id &gt; $kn and id &lt; 10]") + Show("row[id &gt;= $kn]") + Show("row[$kn &gt; id]") +
      Show("row[@a &lt;= $ks]") + Show("row[id != $ks]") + Show("row[name = $k]") + Show("row[. = $ks]") +
      Show("*[id = $kn]") + "</xsl:for-each></i></xsl:for-each>"))});
  // Tree fragments made and freed one after another, whose nodes may take
  // the same addresses: each is filtered on its own.
  cases.push_back({"FragmentsOneAfterAnother", Sheet(R"xsl(
    <xsl:for-each select="//row">
      <xsl:variable name="f"><table><xsl:copy-of select="."/><xsl:copy-of select="."/></table></xsl:variable>
      <xsl:for-each select="exsl:node-set($f)/table">)xsl" +
      Show("row[@a = 3]") + Show("row[@a = 'x']") + Show("row[id &gt; 1]") + Show("row[id = $n]") +
      Show("//row[@a = $sb]") + Show("//row[id = current()/row/id]") + Show("//row[. = current()/row]") +
      "</xsl:for-each></xsl:for-each>")});
  // The second test's variable, looked up only where a child passes the
  // first, also where an index answers.
  const std::string repeated = "<xsl:for-each select=\"//table[1]/row\"><xsl:for-each select=\"/t/table[1]\">";
  cases.push_back({"SecondVariableWhereNonePasses",
                   Sheet(repeated + Show("row[id &gt; 1000 and id &lt; $undefined]") + "</xsl:for-each></xsl:for-each>")});
  cases.push_back({"SecondVariableWhereSomePass",
                   Sheet(repeated + Show("row[id &gt; 1 and id &lt; $undefined]") + "</xsl:for-each></xsl:for-each>"),
                   true});
  // Paths from the root compared with the current node, from nodes of the
  // source, of a document that document() read and of a tree fragment,
  // and with variables of every type.
  {
    std::string body = Show("//row[@a = current()/@a]") + Show("/t/table/row[id = current()/id]") +
                       Show("//table/row[name = current()/name]") + Show("//*[@a = current()/@a]") +
                       Show("//row[. = current()/id]") + Show("//id[. = current()/@a]") +
                       Show("//row[current()/@a = @a]") + Show("//row[@a = current()/@missing]") +
                       Show("/t/*/row[id = current()/p:id]") + Show("//table[row = current()/id]");
    for (const char* variable : kVariableNames) body += Show(std::string("//row[@a = $") + variable + "]");
    for (const char* variable : {"s", "n", "yes", "attrs", "tree"}) body += Show(std::string("//row[$") + variable + " = id]");
    cases.push_back({"RootPaths", Sheet(
        "<xsl:variable name=\"copy\"><xsl:copy-of select=\"//table[1]\"/></xsl:variable>"
        "<xsl:for-each select=\"//table[1]/row[position() &lt; 16] | //row/@a[. = 'x'] | "
        "document('other.xml')//row | exsl:node-set($copy)//row[position() &lt; 6]\"><c>" + body +
        "</c></xsl:for-each>")});
  }
  // What libxml2 reports where a variable is missing or of the wrong type.
  cases.push_back({"UndefinedValue", Sheet("<xsl:value-of select=\"count(//table[1]/row[@a = $undefined])\"/>"), true});
  cases.push_back({"UndefinedValueNotLookedUp",
                   Sheet("<xsl:value-of select=\"count(//table[1]/row[@a = 'nowhere' and id = $undefined])\"/>")});
  cases.push_back({"UndefinedBase", Sheet("<xsl:value-of select=\"count($undefined[@a = 3])\"/>"), true});
  cases.push_back({"StringBase", Sheet("<xsl:value-of select=\"count($s[@a = 3])\"/>"), true});
  cases.push_back({"TreeBase", Sheet("<xsl:value-of select=\"count($tree[. = 3])\"/>"), true});
  return cases;
}

// Near misses: spellings close to the forms that the recognizer must leave
// to libxslt, each made from a form by one change.
const char* const kNearMisses[] = {
    "child::row[@a = 3]", "self::node()/row[@a = 3]", "./row[@a = 3]", "table/row[@a = 3]", "//row[@a = 3]",
    "row[@a = 3][1]", "row[1][@a = 3]", "row[@a = 3][id = 3]", "row[@a]", "row[@a = @a]", "row[@a = 3 or id = 3]",
    "row[@a = 3 and id = 3 and @n = 1]", "row[not(@a = 3)]", "row[@a = -3]", "row[@a = 3 + 0]", "row[@a = (3)]",
    "row[(@a) = 3]", "row[@* = 3]", "row[@p:a = 3]", "row[p:id = 3]", "row[* = 3]", "row[node() = 3]",
    "row[text() = 3]", "row[id/text() = 3]", "row[../@name = 'one']", "row[.. = 3]",
    "row[@a = current()/@name]", "row[@a = string($n)]", "row[@a = 3 = true()]", "row[@a &lt; 3 &lt; 4]",
    "row[starts-with($sb, @a)]", "row[contains(@a, @a)]",
    "row[substring(@a, 1) = 3]", "row[string(@a) = 3]", "row[number(id) = 3]", "row[id mod 10 = 3]",
    "row[position() = 3]", "row[last() = 3]", "p:row[@a = 3]", "*[@a = 3]/@a", "(row)[@a = 3]",
    "(row[@a = 3])", "row[@a = 3]/..", "$attrs[. = 3]/..", "row[@a = &quot;it's&quot; or @a = 'x']",
    "row[@a = 'x' and id = &quot;3&quot;]", "row [@a=3]", "row[ @a=3 ]//b", "-row[@a = 3]",
    "row[@a = 3] | row[id = 3]", "key('k', 3)[@a = 3]", "row[@a = 3]/id[. = 3]",
    "//row[@a = current()/@a][1]", "//row[@a != current()/@a]", "//row[@a = current()]",
    "//row[@a = current()/..]", "//row[@a = current()/id/b]", "//row/id[. = current()/@a]/..",
    "//row[@a = current()/@a]//b", "/t/p:table/row[@a = current()/@a]", "//row[@a = current()/@a and id = 3]",
    "row[@a = current()/@a]", "//row[@a = 'x']", "//row[@a &gt; current()/@a]", "/*/table[1]/row[@a = $s]",
    "//row[@a = current()/@*]", "//row[@a = current()/.]", "//child::row[@a = $s]", "/row[@a = $s]/../x"};

std::vector<Case> NearMisses() {
  std::vector<Case> cases;
  for (size_t i = 0; i < sizeof kNearMisses / sizeof kNearMisses[0]; i += 8) {
    std::string body;
    for (size_t j = i; j < i + 8 && j < sizeof kNearMisses / sizeof kNearMisses[0]; ++j) {
      const std::string miss = kNearMisses[j];
      body += miss.front() == '-' ? "<e><xsl:value-of select=\"" + miss + "\"/></e>" : Show(miss);
    }
    cases.push_back({"NearMisses" + std::to_string(i / 8),
                     Sheet(FromContexts(body), "<xsl:key name=\"k\" match=\"row\" use=\"id\"/>")});
  }
  // Near misses that libxslt stops at.
  cases.push_back({"PrefixedVariable", Sheet(FromContexts(Show("row[@a = $p:v]"))), true});
  cases.push_back({"OneArgument", Sheet(FromContexts(Show("row[starts-with(@a)]"))), true});
  cases.push_back({"ThreeArguments", Sheet(FromContexts(Show("row[starts-with(@a, $sb, 1)]"))), true});
  return cases;
}

const std::string kOther =
    "<orders><order id=\"x1\" region=\"North\"/><order id=\"x2\" region=\"East\"/>"
    "<table name=\"d\"><row a=\"3\"><id>3</id></row><row a=\"x\"><id>1</id><id>3</id></row></table></orders>";

class FiltersTest : public testing::TestWithParam<Case> {};

TEST_P(FiltersTest, GivesLibxsltsOwnResult) {
  TempDir dir;
  WriteFile(dir / "style.xsl", GetParam().stylesheet);
  WriteFile(dir / "other.xml", kOther);
  for (const bool padded : {false, true}) {
    SCOPED_TRACE(padded ? "120 rows, padded" : "30 rows");
    WriteFile(dir / "in.xml", Document(padded ? 120 : 30, padded));
    const auto [fast, own] = RunBothPaths(dir, TAVREL_SEAMS_EXE);
    EXPECT_EQ(own.status, GetParam().fails ? 2 : 0) << own.err;
    EXPECT_EQ(fast.status, own.status) << own.err;
    EXPECT_EQ(fast.err, own.err);
    EXPECT_EQ(ReadFile(dir / "fast.out"), ReadFile(dir / "own.out"));
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, FiltersTest, testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(Generated, FiltersTest, testing::ValuesIn(NearMisses()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
