// The engine's fast paths against libxslt's own path: every stylesheet runs
// on generated order lists twice through the test build, once with the fast
// paths and once without (TAVREL_TEST_NO_FAST_PATHS), and both outputs must
// be the same bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

namespace {

// The same list every time for a given size: a small linear congruential
// generator, not <random>, whose distributions differ between libraries.
std::string Orders(int count, uint32_t seed) {
  // Draws the next number in the range 0 to below - 1, so `below` must not be zero. It works on
  // the function's own copy of `seed`, so two calls of Orders with equal arguments start from the
  // same state, whatever the caller did in between.
  auto next = [&seed](uint32_t below) {
    // Unsigned arithmetic wraps at 32 bits, which the language defines, so the sequence is the
    // same on each platform.
    seed = seed * 1664525u + 1013904223u;
    // The low bits of such a generator repeat quickly: with an odd factor and an odd increment the
    // lowest one simply alternates. Dropping eight bits first keeps next(2) from giving Y, N, Y, N
    // in strict turn.
    return (seed >> 8) % below;
  };
  // The empty region is a real attribute with an empty value, which makes it a key value of its
  // own: key('r', '') must find those orders, and they form one more group beside the four named
  // ones.
  const char* regions[] = {"North", "South", "East", "West", ""};
  // Names that differ in case alone, and names with letters outside ASCII, make the result of a
  // text sort depend on how the strings are compared. Equal names are frequent too, so ties have
  // to be broken by a second sort key or by document order.
  const char* customers[] = {"Zoë", "adam", "Adam", "émile", "Bob", "bob", "Ålborg", "zed"};
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<orders>\n";
  // What comes before an order is optional, so the place of an order among its siblings drifts
  // away from `i`. A count over preceding-sibling::* and one over preceding-sibling::order
  // therefore give different numbers, and a path that mixed them up would show.
  for (int i = 0; i < count; ++i) {
    // Each draw moves the state on, so adding, removing or reordering one changes everything
    // generated after it. That leaves the comparisons valid, because both runs read the same file,
    // but it may take a rare case out of a small list.
    if (next(7) == 0) out += "<!-- note " + std::to_string(i) + " -->";
    if (next(11) == 0) out += "<?mark " + std::to_string(i) + "?>";
    if (next(9) == 0) out += "<memo n=\"" + std::to_string(i) + "\">text</memo>\n";
    // This order is in the namespace urn:p. An unprefixed name in XPath 1.0 means no namespace, so
    // `order` must pass it over, while `*` and `p:order` must count it. Its id begins with n,
    // which keeps it apart from the ids of the plain orders.
    if (next(13) == 0) out += "<order xmlns=\"urn:p\" id=\"n" + std::to_string(i) + "\"/>\n";
    // Ids count up without gaps and are unique, so an id in the output names one order. As text
    // they do not sort by number: o10 comes before o2, which lets a sort on @id visit the orders
    // out of document order.
    out += "<order id=\"o" + std::to_string(i) + "\" flag=\"" + "YN"[next(2)] + "\" region=\"" + regions[next(5)] +
           "\" country=\"C" + std::to_string(next(50)) + "\"";
    // About one order in six has no customer at all. Its sort key is then the empty string, and
    // the test @customer = 'Bob' is false for it because there is no node to compare.
    if (next(6) != 0) out += std::string(" customer=\"") + customers[next(8)] + "\"";
    // Decimals that binary fractions cannot hold: their sums depend on the
    // order they are added in.
    const char* weights[] = {"0.1", "0.2", "0.3", "0.7", " 1.1 ", "-0"};
    // The attribute is missing on about one order in five, and sum() then has no node to add for
    // it. The spaces around 1.1 are allowed when XPath turns text into a number, so that value has
    // to be parsed as XPath does it.
    if (next(5) != 0) out += std::string(" w=\"") + weights[next(6)] + "\"";
    out += ">";
    // Of the eight draws, three give a total that is missing, not a number or negative zero, and
    // the other five an ordinary amount. One "abc" among the nodes turns a whole sum into NaN,
    // whereas a missing total leaves the sum as it was.
    switch (next(8)) {
      case 0: break;  // no total: NaN as a number, "" as text
      case 1: out += "<total>abc</total>"; break;
      case 2: out += "<total>-0</total>"; break;
      // Quarters are exact in binary, so these totals add up without rounding. A draw of 500 is
      // written as 125.000000, and string(number(total)) makes it "125", the value that key('n',
      // 500 div 4) looks for. The largest amount is 1999 / 4 = 499.75.
      default: out += "<total>" + std::to_string(next(2000) / 4.0) + "</total>";
    }
    // The draw is made once, when the loop starts, and gives an order zero, one or two lines. With
    // only four different skus, one sku turns up in many orders, and both lines of an order may
    // share it.
    for (uint32_t line = next(3); line > 0; --line)
      out += "<line sku=\"S" + std::to_string(next(4)) + "\">" + std::to_string(next(9)) + "</line>";
    // No white space is put between the children of an order, so its string value is the total
    // followed directly by the line quantities. The line break after it is a text node of the
    // parent, which node() selects as well.
    out += "</order>\n";
  }
  // A count of zero still gives a well-formed document, whose root element holds nothing but a
  // line break. The stylesheets then have to cope with empty node-sets.
  return out + "</orders>\n";
}

// The file that document() reads in the cases below.
const std::string kOtherDoc =
    "<orders><order id=\"x1\" region=\"North\"/><order id=\"x2\" region=\"East\"/>"
    "<order id=\"x3\" region=\"North\"/></orders>";

// `more` goes into the root element's start tag.
std::string Stylesheet(const std::string& body, const std::string& more = "") {
  // The body follows the start tag directly because xsl:import must come before the other children
  // of the root element, and xsl:output is therefore put at the end. `more` is pasted right behind
  // a closing quote, so a value that is not empty has to begin with a space.
  return "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"\n"
         "    xmlns:exsl=\"http://exslt.org/common\" xmlns:p=\"urn:p\" exclude-result-prefixes=\"p\"" + more +
         ">\n" + body + "\n<xsl:output method=\"xml\" indent=\"no\"/>\n</xsl:stylesheet>\n";
}

// Begins with a space, as Stylesheet needs of its second argument. The tables below are built from
// this string at start-up, and constants in one source file are initialised in the order of their
// definitions, so it has to stay above them.
const std::string kDynamic = " xmlns:dyn=\"http://exslt.org/dynamic\"";

// One case for the tests: a main module and what it needs beside it. The field `files` has a
// default so that an entry with a single module can leave it out.
struct Idiom {
  // Used as the last part of the test's name, where GoogleTest accepts only letters, digits and
  // underscores and wants no name twice in a table.
  std::string name;
  // Written to the directory as style.xsl. A stylesheet may rely on that name, as the one that
  // calls document('style.xsl') does.
  std::string stylesheet;
  // Further files beside it, by name: the modules it imports or includes.
  std::vector<std::pair<std::string, std::string>> files = {};
};

// GoogleTest finds this function through the namespace of Idiom, so the two must stay in the same
// one. Without it a failing test would print the raw bytes of the object instead of a readable
// name.
void PrintTo(const Idiom& idiom, std::ostream* out) { *out << idiom.name; }

// No entry states the output it expects: the run without the fast paths supplies it. An entry must
// therefore succeed on that path for each list size, the empty list included. Many use one
// grouping idiom: an order is kept when it is the first node that the key gives for its own value.
// With regions East, North, East for o0, o1 and o2, that keeps o0 and o1. count(. | first) = 1
// asks the same, since the union of a node with itself holds one node.
const std::vector<Idiom> kIdioms = {
    {"MuenchianByGenerateId", Stylesheet(R"xsl(
<xsl:key name="r" match="order" use="@region"/>
<xsl:template match="/">
  <out><xsl:for-each select="orders/order[generate-id() = generate-id(key('r', @region)[1])]">
    <g r="{@region}" n="{count(key('r', @region))}" sum="{sum(key('r', @region)/line)}"
       first="{key('r', @region)[1]/@id}"><xsl:copy-of select="key ( 'r' , @region ) [ 1 ]"/></g>
  </xsl:for-each></out>
</xsl:template>)xsl")},
    {"MuenchianWithGeneratedIdsShown", Stylesheet(R"xsl(
<xsl:key name="r" match="order" use="@region"/>
<xsl:template match="/">
  <out><xsl:for-each select="orders/order[generate-id(key('r', @region)[1]) = generate-id()]">
    <g r="{@region}" id="{generate-id()}" last="{generate-id(key('r', @region)[last()])}"/>
  </xsl:for-each></out>
</xsl:template>)xsl")},
    {"MuenchianByCountOfUnion", Stylesheet(R"xsl(
<xsl:key name="c" match="order" use="@country"/>
<xsl:template match="/">
  <out><xsl:for-each select="orders/order[count(. | key('c', @country)[1]) = 1]">
    <xsl:sort select="@country"/>
    <g c="{@country}"><xsl:value-of select="count(key('c', @country))"/></g>
  </xsl:for-each></out>
</xsl:template>)xsl")},
    {"SeveralKeysWithOneName", Stylesheet(R"xsl(
<xsl:key name="k" match="line" use="@sku"/>
<xsl:key name="k" match="order" use="line/@sku"/>
<xsl:template match="/">
  <out><xsl:for-each select="//line">
    <i><xsl:value-of select="generate-id(key('k', @sku)[1]) = generate-id(.)"/>
       <xsl:value-of select="name(key('k', @sku)[1])"/></i>
  </xsl:for-each></out>
</xsl:template>)xsl")},
    {"KeyOfNodeSetsNumbersAndBooleans", Stylesheet(R"xsl(
<xsl:key name="r" match="order" use="@region"/>
<xsl:key name="n" match="order" use="string(number(total))"/>
<xsl:key name="b" match="order" use="string(boolean(line))"/>
<xsl:template match="/">
  <out>
    <a><xsl:value-of select="key('r', //order/@region)[1]/@id"/></a>
    <b><xsl:value-of select="key('r', /orders/order[last()]/@region | /orders/order[1]/@region)[1]/@id"/></b>
    <c><xsl:value-of select="count(key('r', /nothing)[1])"/></c>
    <d><xsl:value-of select="key('n', 500 div 4)[1]/@id"/>|<xsl:value-of select="key('n', number('x'))[1]/@id"/></d>
    <e><xsl:value-of select="key('b', true())[1]/@id"/>|<xsl:value-of select="key('b', 1 = 0)[1]/@id"/></e>
    <f><xsl:value-of select="key('r', '')[1]/@id"/>|<xsl:value-of select="key('r', 'Nowhere')[1]/@id"/></f>
    <g><xsl:value-of select="key('nokey', 'North')[1]/@id"/></g>
    <h><xsl:value-of select="key('r', key('r', 'East')[1]/@region)[1]/@id"/></h>
    <i><xsl:value-of select="key('r','South')[2]/@id"/>|<xsl:value-of select="key('r','South')[1][1]/@id"/></i>
    <j><xsl:value-of select="concat('[', &quot;key('r', @region)[1]&quot;, ']')"/></j>
  </out>
</xsl:template>)xsl")},
    {"KeyOnOtherDocuments", Stylesheet(R"xsl(
<xsl:key name="r" match="order" use="@region"/>
<xsl:variable name="copy"><xsl:copy-of select="/orders/order[position() &lt; 30]"/></xsl:variable>
<xsl:template match="/">
  <out>
    <xsl:for-each select="document('other.xml')/orders/order">
      <d id="{@id}" first="{key('r', @region)[1]/@id}" n="{count(key('r', @region))}"/>
    </xsl:for-each>
    <xsl:for-each select="exsl:node-set($copy)/order[generate-id() = generate-id(key('r', @region)[1])]">
      <t id="{@id}" n="{count(key('r', @region))}"/>
    </xsl:for-each>
  </out>
</xsl:template>)xsl")},
    {"KeyInPatternsAndPrefixedNames", Stylesheet(R"xsl(
<xsl:key name="r" match="order" use="@region"/>
<xsl:key name="p:r" match="order" use="@country"/>
<xsl:template match="/"><out><xsl:apply-templates select="orders/order"/></out></xsl:template>
<xsl:template match="key('r', 'North')">
  <n id="{@id}" first="{key('r', @region)[1]/@id}" c="{key('p:r', @country)[1]/@id}"/>
</xsl:template>
<xsl:template match="order"/>)xsl")},
    {"NumberAnyAndSingle", Stylesheet(R"xsl(
<xsl:template match="/"><out>
  <xsl:for-each select="orders/order">
    <o><xsl:number level="any"/>.<xsl:number format="a"/>.<xsl:number level="any" format="i"/>.<xsl:number format="01"/></o>
  </xsl:for-each>
  <xsl:for-each select="//line"><l><xsl:number/>/<xsl:number level="any"/></l></xsl:for-each>
</out></xsl:template>)xsl")},
    {"NumberOutOfDocumentOrder", Stylesheet(R"xsl(
<xsl:template match="/"><out>
  <xsl:for-each select="orders/order">
    <xsl:sort select="@id" order="descending"/>
    <o><xsl:number level="any"/>.<xsl:number/></o>
  </xsl:for-each>
  <xsl:for-each select="//line[3] | //line[1] | //order[last()]"><x><xsl:number/>-<xsl:number level="any"/></x></xsl:for-each>
</out></xsl:template>)xsl")},
    {"NumberOfMixedNodes", Stylesheet(R"xsl(
<xsl:template match="/"><out><xsl:apply-templates select="orders/node() | //line/text() | //@id[. = 'o3']"/></out></xsl:template>
<xsl:template match="node() | @*"><n k="{name()}"><xsl:number level="any"/>,<xsl:number/></n></xsl:template>)xsl")},
    {"NumberWithCountFromValueMultipleGrouping", Stylesheet(R"xsl(
<xsl:variable name="rtf"><a/><a/><b/><a/></xsl:variable>
<xsl:template match="/"><out>
  <xsl:for-each select="//line">
    <l><xsl:number count="order|line" level="multiple" format="1.a"/>;<xsl:number level="any" from="order"/>;<xsl:number level="any" count="line[@sku='S1']"/>;<xsl:number value="position() * 1000" grouping-separator="," grouping-size="3"/>;<xsl:number level="any" grouping-separator="." grouping-size="1"/></l>
  </xsl:for-each>
  <xsl:for-each select="exsl:node-set($rtf)/*"><r><xsl:number/>:<xsl:number level="any"/></r></xsl:for-each>
  <xsl:for-each select="document('other.xml')//order"><d><xsl:number/>:<xsl:number level="any"/></d></xsl:for-each>
</out></xsl:template>)xsl")},
    {"NumberAnyWithCountAndFrom", Stylesheet(R"xsl(
<xsl:template match="/"><out>
  <xsl:for-each select="//order | //line | //memo">
    <n><xsl:number level="any" count="order|memo" from="memo"/>;<xsl:number level="any" count="line[. &gt; 4]" from="order[@region = 'East']" format="i"/>;<xsl:number level="any" from="order"/>;<xsl:number level="any" count="*[not(self::line)]"/></n>
  </xsl:for-each>
  <xsl:for-each select="//line"><xsl:sort select="." data-type="number"/><s><xsl:number level="any" count="line" from="order"/></s></xsl:for-each>
  <xsl:apply-templates select="//order"/>
</out></xsl:template>
<xsl:template match="order">
  <xsl:variable name="sku" select="line[1]/@sku"/>
  <v><xsl:number level="any" count="line[@sku = $sku] | order[line/@sku = $sku]"/>.<xsl:number level="any" from="order[line/@sku = $sku]"/></v>
</xsl:template>)xsl")},
    {"NumberSingleWithCountAndGrouping", Stylesheet(R"xsl(
<xsl:template match="/"><out>
  <xsl:for-each select="//order | //line | //memo | //line/text()">
    <n><xsl:number count="order"/>;<xsl:number count="line[@sku = 'S1'] | memo"/>;<xsl:number count="nothing"/>;<xsl:number count="*" format="a"/>;<xsl:number count="order[@flag = 'Y']" grouping-separator="," grouping-size="1"/>;<xsl:number level="any" grouping-separator="." grouping-size="2"/></n>
  </xsl:for-each>
  <xsl:for-each select="//line | //order"><xsl:sort select="count(preceding::*)" data-type="number" order="descending"/>
    <r><xsl:number count="order"/>,<xsl:number/>,<xsl:number level="any" count="line"/>,<xsl:number level="any" from="order[@region = 'East']"/></r>
  </xsl:for-each>
</out></xsl:template>)xsl")},
    {"NumberAtSeveralLevelsAndFrom", Stylesheet(R"xsl(
<xsl:template match="/"><out>
  <xsl:for-each select="//line | //order | //memo | //line/text()">
    <n><xsl:number level="multiple" count="order|line" format="1.a"/>;<xsl:number level="multiple" count="*" format="(i) - A:01]"/>;<xsl:number level="multiple" count="line" format="1st"/>;<xsl:number level="multiple" format="..."/>;<xsl:number level="multiple" count="orders|order|line" format="a"/>;<xsl:number level="multiple" count="nothing" format="1"/>;<xsl:number level="multiple" count="order|line" from="order[@flag = 'Y']" format="1.1"/>;<xsl:number count="line" from="order[@region = 'East']"/>;<xsl:number level="multiple" count="order|line" format="1" grouping-separator="," grouping-size="1"/>;<xsl:number level="multiple" count="order|line" format="a&#233;1"/></n>
  </xsl:for-each>
  <xsl:for-each select="//line"><xsl:sort select="count(preceding::*)" data-type="number" order="descending"/><r><xsl:number level="multiple" count="order|line"/></r></xsl:for-each>
</out></xsl:template>)xsl")},
    {"PrecedingSiblingCounts", Stylesheet(R"xsl(
<xsl:variable name="rtf"><a/><b/><a/><a/></xsl:variable>
<xsl:template match="/"><out>
  <xsl:for-each select="orders/* | //line | //@id[. = 'o2'] | /orders/comment()">
    <n><xsl:value-of select="count(preceding-sibling::order) + 1"/>,<xsl:value-of select="count( preceding-sibling :: * )"/>,<xsl:value-of select="count(preceding-sibling::line)"/>,<xsl:value-of select="count(preceding-sibling::memo)"/></n>
  </xsl:for-each>
  <xsl:for-each select="orders/order"><xsl:sort select="@id" order="descending"/><r><xsl:value-of select="count(preceding-sibling::order)"/></r></xsl:for-each>
  <xsl:for-each select="orders/order[count(preceding-sibling::order) mod 3 = 0]"><t><xsl:value-of select="@id"/></t></xsl:for-each>
  <xsl:for-each select="exsl:node-set($rtf)/*"><f><xsl:value-of select="count(preceding-sibling::a)"/></f></xsl:for-each>
  <x><xsl:value-of select="count(preceding-sibling::order)"/>,<xsl:value-of select="count(/orders/order[3]/preceding-sibling::order)"/></x>
</out></xsl:template>)xsl")},
    {"PrecedingSiblingSums", Stylesheet(R"xsl(
<xsl:variable name="rtf"><a v="0.1"/><b v="5"/><a v="0.2"/><a v="0.3"/></xsl:variable>
<xsl:template match="/"><out>
  <!-- First, while no sum is known: siblings far and near, asked for out of order. -->
  <xsl:for-each select="orders/order"><xsl:sort select="@id" order="descending"/><r><xsl:value-of select="sum(preceding-sibling::order/@w)"/>,<xsl:value-of select="sum(preceding-sibling::order/line)"/>,<xsl:value-of select="sum(preceding-sibling::order/@w) = sum(preceding-sibling::order/@w/self::node())"/></r></xsl:for-each>
  <xsl:for-each select="orders/* | //line | //@id[. = 'o2'] | /orders/comment() | /">
    <!-- Numbers are written to 15 digits: only a comparison shows the last bits. -->
    <s><xsl:value-of select="sum(preceding-sibling::order/@w)"/>,<xsl:value-of select="sum( preceding-sibling :: order / total )"/>,<xsl:value-of select="sum(preceding-sibling::line)"/>,<xsl:value-of select="sum(preceding-sibling::*/*)"/>,<xsl:value-of select="sum(preceding-sibling::order/@id)"/>,<xsl:value-of select="sum(preceding-sibling::memo/@n) + 1"/>,<xsl:value-of select="sum(preceding-sibling::*/line)"/>,<xsl:value-of select="sum(preceding-sibling::order/@ w)"/>,<xsl:value-of select="sum(preceding-sibling::order/@w) = sum(preceding-sibling::order/@w/self::node())"/></s>
  </xsl:for-each>
  <xsl:for-each select="orders/order[sum(preceding-sibling::order/line) mod 3 = 0]"><t><xsl:value-of select="@id"/></t></xsl:for-each>
  <xsl:for-each select="exsl:node-set($rtf)/*"><f><xsl:value-of select="sum(preceding-sibling::a/@v)"/>,<xsl:value-of select="sum(preceding-sibling::*/@v)"/></f></xsl:for-each>
  <x><xsl:value-of select="sum(preceding-sibling::order)"/>,<xsl:value-of select="sum(/orders/order[3]/preceding-sibling::order/@w)"/></x>
</out></xsl:template>)xsl")},
    {"PathsFromTheRoot", Stylesheet(R"xsl(
<xsl:key name="r" match="order" use="@region"/>
<xsl:variable name="rtf"><orders><order id="t1" region="North"/><order id="t2" region="East"/></orders></xsl:variable>
<xsl:template match="/"><out>
  <xsl:for-each select="orders/* | //line | //@id[. = 'o2'] | /orders/comment() | /orders/order[3]/namespace::* | /">
    <n><xsl:value-of select="count(//order[@region = 'North'])"/>,<xsl:value-of select="(//order[@region = 'East'])[last()]/@id"/>,<xsl:value-of select="sum(//order[line]/total)"/>,<xsl:value-of select="count(//line | //order[not(line)])"/>,<xsl:value-of select="count(/orders/order[position() mod 7 = 0])"/>,<xsl:value-of select="count(//order[key('r', 'West')[1]/@country = @country])"/>,<xsl:value-of select="count(//p:order[@id])"/>,<xsl:value-of select="//order[last()]/@id"/></n>
  </xsl:for-each>
  <xsl:apply-templates select="//order[@flag = 'Y'][line]" mode="m"/>
  <w><xsl:value-of select="count(orders/*[@id = //order[total &gt; 100]/@id])"/></w>
  <xsl:for-each select="orders/order[position() &lt; 9]"><xsl:variable name="s" select="string(line/@sku)"/>
    <v><xsl:value-of select="count(//order[line[@sku = $s]])"/>,<xsl:value-of select="count(//order[line[@sku = current()/line/@sku]])"/></v>
  </xsl:for-each>
  <xsl:for-each select="document('other.xml')//order | exsl:node-set($rtf)//order">
    <d id="{@id}"><xsl:value-of select="count(//order[@region = 'North'])"/>,<xsl:value-of select="(//order[@region = 'North'])[1]/@id"/></d>
  </xsl:for-each>
  <q xmlns:p="urn:other"><xsl:value-of select="count(//p:order[@id])"/>|<xsl:value-of select="count(//order[@region = current()/@region])"/>|<xsl:value-of select="count(//order[generate-id() = generate-id(current())])"/></q>
</out></xsl:template>
<xsl:template match="order" mode="m"><m><xsl:value-of select="@id"/>:<xsl:value-of select="count(//order[@customer = 'Bob'])"/></m></xsl:template>)xsl")},
    {"SortTextNumberAndTies", Stylesheet(R"xsl(
<xsl:template match="/"><out>
  <a><xsl:for-each select="orders/order"><xsl:sort select="@customer"/><xsl:sort select="total" data-type="number" order="descending"/><xsl:value-of select="@id"/>,</xsl:for-each></a>
  <b><xsl:for-each select="orders/order"><xsl:sort select="total" data-type="number"/><xsl:value-of select="@id"/>,</xsl:for-each></b>
  <c><xsl:for-each select="orders/order"><xsl:sort select="@region" order="descending"/><xsl:value-of select="@id"/>,</xsl:for-each></c>
  <d><xsl:for-each select="orders/order"><xsl:sort select="count(line)"/><xsl:sort select="@region"/><xsl:sort select="@country"/><xsl:value-of select="@id"/>,</xsl:for-each></d>
  <e><xsl:apply-templates select="orders/order"><xsl:sort select="position() mod 3"/><xsl:sort select="-position()" data-type="number"/></xsl:apply-templates></e>
  <f><xsl:for-each select="orders/order"><xsl:sort/><xsl:value-of select="@id"/>,</xsl:for-each></f>
</out></xsl:template>
<xsl:template match="order"><xsl:value-of select="@id"/>,</xsl:template>)xsl")},
    {"SortLeftToLibxslt", Stylesheet(R"xsl(
<xsl:param name="type" select="'number'"/>
<xsl:param name="order" select="'descending'"/>
<xsl:template match="/"><out>
  <a><xsl:for-each select="orders/order"><xsl:sort select="total" data-type="{$type}" order="{$order}"/><xsl:value-of select="@id"/>,</xsl:for-each></a>
  <b><xsl:for-each select="orders/order"><xsl:sort select="@customer" lang="en"/><xsl:value-of select="@id"/>,</xsl:for-each></b>
  <c><xsl:for-each select="orders/order"><xsl:sort select="@customer" case-order="upper-first"/><xsl:value-of select="@id"/>,</xsl:for-each></c>
  <d><xsl:for-each select="orders/order"><xsl:sort select="@region"/><xsl:sort select="position()" data-type="number"/><xsl:value-of select="@id"/>,</xsl:for-each></d>
</out></xsl:template>)xsl")},
    {"OneCharacterAttributeValues", Stylesheet(R"xsl(
<xsl:key name="f" match="order" use="@flag"/>
<xsl:template match="/"><out>
  <a><xsl:value-of select="count(//order[@flag = 'Y'])"/>,<xsl:value-of select="count(//order[@flag != 'Y'])"/></a>
  <b><xsl:value-of select="count(//order[@flag = /orders/order[1]/@flag])"/>,<xsl:value-of select="count(//order[@flag != //order/@flag])"/></b>
  <c><xsl:value-of select="count(//@flag[. = 'N'])"/>,<xsl:value-of select="count(key('f', 'Y'))"/>,<xsl:value-of select="key('f', 'N')[1]/@id"/></c>
</out></xsl:template>)xsl")},
    {"KeyPatternWithKeyInAGlobalVariable", Stylesheet(R"xsl(
<xsl:key name="r" match="order" use="@region"/>
<xsl:param name="first-north" select="key('r', 'North')[1]"/>
<xsl:template match="/"><out f="{$first-north/@id}"><xsl:apply-templates select="orders/order"/></out></xsl:template>
<xsl:template match="key('r', 'North')">N</xsl:template>
<xsl:template match="order">o</xsl:template>)xsl")},
    {"SortOnLaterKeysThatSeeTheOrder", Stylesheet(R"xsl(
<func:function name="p:place"><func:result select="position()"/></func:function>
<xsl:template match="/"><out>
  <a><xsl:for-each select="orders/order"><xsl:sort select="@region"/><xsl:sort select="generate-id()"/><xsl:value-of select="@id"/>,</xsl:for-each></a>
  <b><xsl:for-each select="orders/order"><xsl:sort select="@flag"/><xsl:sort select="dyn:evaluate(concat('-posi', 'tion()'))" data-type="number"/><xsl:value-of select="@id"/>,</xsl:for-each></b>
  <c><xsl:for-each select="orders/order"><xsl:sort select="@region"/><xsl:sort select="p:place()" data-type="number" order="descending"/><xsl:value-of select="@id"/>,</xsl:for-each></c>
  <d><xsl:for-each select="orders/order"><xsl:sort select="@flag"/><xsl:sort select="count(following::order) - last()" data-type="number"/><xsl:value-of select="@id"/>,</xsl:for-each></d>
</out></xsl:template>)xsl", kDynamic + " xmlns:func=\"http://exslt.org/functions\" extension-element-prefixes=\"func\"")},
    {"GeneratedIdsMadeVisibleAtRunTime", Stylesheet(R"xsl(
<xsl:key name="r" match="order" use="@region"/>
<xsl:template match="/"><out>
  <xsl:for-each select="orders/order[generate-id() = generate-id(key('r', @region)[1])]"><g r="{@region}"/></xsl:for-each>
  <xsl:for-each select="dyn:map((orders/order)[last()] | orders/order[3], concat('generate', '-id()'))"><i v="{.}"/></xsl:for-each>
</out></xsl:template>)xsl", kDynamic)},
    {"FirstOfKeyInOtherSpellings", Stylesheet(R"xsl(
<xsl:key name="r" match="order" use="@region"/>
<xsl:key name="p:r" match="order" use="@country"/>
<xsl:key name="q:r" match="line" use="@sku"/>
<xsl:template match="/"><out xmlns:q="urn:p">
  <xsl:for-each select="orders/order[generate-id() = generate-id(key('r', @region)[position() = 1])]"><a><xsl:value-of select="@id"/></a></xsl:for-each>
  <xsl:for-each select="orders/order[count(. | (key('r', @region))[1]) = 1]"><b><xsl:value-of select="@id"/></b></xsl:for-each>
  <xsl:for-each select="orders/order[generate-id( ( key ( &quot;r&quot; , @region ) ) [ position ( ) = 1 ] ) = generate-id(.)]"><c><xsl:value-of select="@id"/></c></xsl:for-each>
  <xsl:for-each select="orders/order[count(.|key('p:r', @country)[1]) = 1]"><d><xsl:value-of select="@id"/></d></xsl:for-each>
  <xsl:for-each select="orders/order"><e f="{@id}"><xsl:value-of select="key('q:r', line/@sku)[position()=1]/../@id"/>,<xsl:value-of select="(key('r', @region))[position() = 1]/@id"/>,<xsl:value-of select="key('r', @region)[position() = 10]/@id"/>,<xsl:value-of select="count((key('r', @region)[1]))"/>,<xsl:value-of select="concat(key('r', @region), (key('r', @region)))"/></e></xsl:for-each>
</out></xsl:template>)xsl")},
    {"IdiomsInImportedAndIncludedModules", Stylesheet(R"xsl(
<xsl:import href="imported.xsl"/>
<xsl:include href="included.xsl"/>
<xsl:key name="r" match="order" use="@region"/>
<xsl:template match="/"><out><xsl:apply-templates select="orders" mode="imported"/><xsl:apply-templates select="orders" mode="included"/></out></xsl:template>)xsl"),
     {{"imported.xsl", Stylesheet(R"xsl(
<xsl:key name="c" match="order" use="@country"/>
<xsl:template match="orders" mode="imported">
  <xsl:for-each select="order[generate-id() = generate-id(key('r', @region)[1])]"><g r="{@region}" n="{count(key('r', @region))}"><xsl:value-of select="count(preceding-sibling::order)"/></g></xsl:for-each>
  <xsl:for-each select="order[count(. | key('c', @country)[1]) = 1]"><c id="{generate-id()}"><xsl:number/>,<xsl:number level="any"/></c></xsl:for-each>
</xsl:template>)xsl")},
      {"included.xsl", Stylesheet(R"xsl(
<xsl:template match="orders" mode="included">
  <xsl:for-each select="order[key('c', @country)[1] = .]"><i><xsl:value-of select="key('c', @country)[1]/@id"/>:<xsl:value-of select="count(preceding-sibling::*)"/></i></xsl:for-each>
</xsl:template>)xsl")}}},
    {"EvaluateOnEveryNode", Stylesheet(R"xsl(
<xsl:param name="test" select="'@region = $r or p:f = 1 or count(line) &gt; 1'"/>
<xsl:variable name="r" select="'North'"/>
<xsl:template match="/"><out>
  <a><xsl:copy-of select="orders/order[dyn:evaluate($test)]/@id"/></a>
  <b xmlns:p="urn:q"><xsl:value-of select="count(orders/order[dyn:evaluate($test)])"/></b>
  <c><xsl:for-each select="orders/order"><xsl:variable name="r" select="@country"/>
    <xsl:value-of select="dyn:evaluate('concat($r, &quot;:&quot;, count(line))')"/>,<xsl:value-of
      select="count(dyn:evaluate(''))"/>,<xsl:value-of select="dyn:evaluate(@id = 'o3')"/>;</xsl:for-each></c>
  <e><xsl:for-each select="orders/order"><xsl:value-of
      select="dyn:evaluate(concat('string-length(@id) * ', position() mod 3))"/>,</xsl:for-each></e>
  <d><xsl:value-of select="count(orders/order[dyn:evaluate('@id +')])"/></d>
</out></xsl:template>)xsl", kDynamic)},
    // libxslt makes the namespaces of an xsl:element name afresh for each
    // evaluation: the same text under another binding of its prefix, whose
    // list may lie where the last one did, names another function.
    {"EvaluateUnderOtherBindingsOfAPrefix", Stylesheet(R"xsl(
<func:function name="one:f"><func:result select="'one'"/></func:function>
<func:function name="two:f"><func:result select="'two'"/></func:function>
<xsl:template match="/"><out>
  <xsl:for-each select="orders/order">
    <xsl:element name="{dyn:evaluate('q:f()')}" xmlns:q="urn:one"/>
    <xsl:element name="{dyn:evaluate('q:f()')}" xmlns:q="urn:two"/>
    <xsl:element name="{dyn:evaluate('q:f()')}" xmlns:q="urn:two" xmlns:r="urn:one"/>
    <xsl:element name="{dyn:evaluate('q:f()')}" xmlns:q="urn:one" xmlns:r="urn:two"/>
  </xsl:for-each>
</out></xsl:template>)xsl", kDynamic + " xmlns:func=\"http://exslt.org/functions\" xmlns:one=\"urn:one\""
                                        " xmlns:two=\"urn:two\" extension-element-prefixes=\"func\"")},
    {"StylesheetThatReadsItself", Stylesheet(R"xsl(
<xsl:key name="r" match="order" use="@region"/>
<p:regions><p:r code="North">N</p:r><p:r code="South">S</p:r><p:r code="East">E</p:r></p:regions>
<xsl:variable name="self" select="document('')"/>
<xsl:template match="/"><out>
  <xsl:for-each select="orders/order[generate-id() = generate-id(key('r', @region)[1])]">
    <xsl:variable name="code" select="@region"/>
    <g r="{$self/*/p:regions/p:r[@code = $code]}" n="{count(key('r', @region))}"/>
  </xsl:for-each>
  <xsl:for-each select="document('')//xsl:for-each/@select | document('style.xsl')//xsl:for-each/@select"><s><xsl:value-of select="."/></s></xsl:for-each>
  <ns><xsl:for-each select="document('')/*/namespace::*"><xsl:sort select="name()"/><xsl:value-of select="name()"/>,</xsl:for-each></ns>
</out></xsl:template>)xsl")},
};

// Empty, but needed: GoogleTest ties a table of parameters to a fixture class. The failing
// stylesheets are held to other checks, so they have a class of their own further down.
class FastPathsTest : public testing::TestWithParam<Idiom> {};

// The same orders past the size from which the engine loads a document as
// a large one: a comment before the root element takes up the room.
std::string Padded(const std::string& orders) {
  // The text must contain the root's start tag, as the output of Orders does. If it were not
  // found, substr would be given npos as its start and throw.
  const size_t root = orders.find("<orders>");
  // The XML declaration has to stay the first thing in the file, so the comment goes between it
  // and the root element. 300 << 10 is 307,200 characters. The comment is a child of the document
  // node and not of the root element, so no sibling count or position among the orders changes.
  return orders.substr(0, root) + "<!-- " + std::string(300 << 10, 'x') + " -->\n" +
         orders.substr(root);
}

// Runs one stylesheet from the table on several lists, and compares the files the two runs wrote
// byte by byte rather than as parsed XML, so a difference in white space or in the escaping of a
// character counts as well.
TEST_P(FastPathsTest, GivesLibxsltsOwnOutput) {
  // Zero orders give empty node-sets, one order has no neighbours of its own kind, and seven keep
  // the output short enough to read when a case fails. Three hundred orders share fifty countries,
  // so at least one country has six orders or more and the key groups get long.
  const struct {
    int orders;
    bool padded;
  } sizes[] = {{0, false}, {1, false}, {7, false}, {300, false}, {300, true}};
  for (const auto& size : sizes) {
    // Added to the message of each failure in this pass of the loop, which would otherwise not
    // tell which list was in use.
    SCOPED_TRACE(std::to_string(size.orders) + (size.padded ? " orders, padded" : " orders"));
    // Declared inside the loop so that each size works in its own directory, and an output left by
    // the size before cannot be taken for this one's.
    TempDir dir;
    // The seed depends on the count alone. The two passes with 300 orders therefore hold the same
    // orders, and a failure in the padded one only points at the way the larger document is
    // loaded.
    const std::string orders = Orders(size.orders, 12345u + size.orders);
    WriteFile(dir / "in.xml", size.padded ? Padded(orders) : orders);
    WriteFile(dir / "other.xml", kOtherDoc);
    WriteFile(dir / "style.xsl", GetParam().stylesheet);
    // The names are relative to the main module, which is how xsl:import and xsl:include refer to
    // them.
    for (const auto& [name, bytes] : GetParam().files) WriteFile(dir / name, bytes);
    // The results are bound by position, the fast run first. The outputs of the two runs are read
    // below from fast.out and own.out in the same directory.
    const auto [fast, own] = RunBothPaths(dir, TAVREL_SEAMS_EXE);
    // This has to be checked first: if the reference run failed there is nothing to compare with,
    // and ASSERT leaves the test. The checks on the fast run use EXPECT, so that a wrong status
    // and a wrong output are reported together.
    ASSERT_EQ(own.status, 0) << own.err;
    EXPECT_EQ(fast.status, 0) << fast.err;
    // Success is not enough, the fast run must also be silent. This check looks at that run alone,
    // so a stylesheet that draws a warning from the engine cannot be put in the table, even if
    // both runs would print the same one.
    EXPECT_EQ(fast.err, "");
    const std::string expected = ReadFile(dir / "own.out");
    // Two files that are both missing would compare as equal, so the reference must be there
    // before the comparison means anything.
    ASSERT_NE(expected, "<missing>");
    EXPECT_EQ(ReadFile(dir / "fast.out"), expected);
  }
}

// The second argument names each test after its entry instead of its index, as in
// Idioms/FastPathsTest.GivesLibxsltsOwnOutput/NumberAnyAndSingle. A filter on such a name goes on
// working when entries are added or moved.
INSTANTIATE_TEST_SUITE_P(Idioms, FastPathsTest, testing::ValuesIn(kIdioms),
                         [](const auto& info) { return info.param.name; });

// Stylesheets made at random from the idioms' parts, spelled in their
// several ways and put in the main module, an imported one or beside a
// lookup table that the stylesheet reads with document('').
class RandomStylesheet {
 public:
  // Equal seeds give equal sequences of draws, so a stylesheet that fails can be made again from
  // its seed alone.
  explicit RandomStylesheet(uint32_t seed) : seed_(seed) {}

  // The main module and, by name, the files beside it.
  Idiom Make() {
    // Read in parallel with `uses`: an index picks a key's name and the expression it is declared
    // with in key_defs, and the three places must agree. The names r and p:r have the same
    // expression, so they differ only in needing a prefix resolved.
    const char* keys[] = {"r", "c", "p:r"};
    const char* uses[] = {"@region", "@country", "@region"};
    std::string templates;
    // Below runs once, for the starting value. The fragments stand side by side in one template,
    // so expressions from different fragments meet on the same nodes during one run.
    for (int n = 1 + Below(4); n > 0; --n) templates += Fragment(keys, uses);
    // In about a quarter of the stylesheets a generated id is itself part of the output. Then it
    // is no longer enough that ids compare alike: both runs must give the node the same text.
    if (Below(4) == 0) templates += "<ids><xsl:value-of select=\"generate-id(orders/order[last()])\"/></ids>";
    // The keys are always declared in the main module. Keys belong to the whole stylesheet and not
    // to one module, so the template in an imported module can still use them.
    const std::string key_defs =
        "<xsl:key name=\"r\" match=\"order\" use=\"@region\"/><xsl:key name=\"c\" match=\"order\" use=\"@country\"/>"
        "<xsl:key name=\"p:r\" match=\"order\" use=\"@region\"/>\n";
    // The template matches the orders element, which makes `order` and `order | memo` in the
    // fragments relative to it. Its mode keeps it apart from the built-in rules and from the
    // template for the root.
    const std::string body = "<xsl:template match=\"orders\" mode=\"m\">" + templates + "</xsl:template>\n";
    // Left open on purpose: each layout adds its own ending, and the lookup one puts another
    // instruction before the end tag of `out`.
    const std::string root = "<xsl:template match=\"/\"><out><xsl:apply-templates select=\"orders\" mode=\"m\"/>";
    switch (Below(3)) {
      case 0:
        return {"main", Stylesheet(key_defs + root + "</out></xsl:template>\n" + body)};
      // The import stands before the keys because it must be the first child of the root element.
      // The expressions are then all in module.xsl, so a rewrite that looked at the main module
      // only would leave them alone.
      case 1:
        return {"imported", Stylesheet("<xsl:import href=\"module.xsl\"/>" + key_defs + root + "</out></xsl:template>"),
                {{"module.xsl", Stylesheet(body)}}};
      // An element in a foreign namespace may stand at the top level of a stylesheet, where the
      // processor ignores it. The stylesheet then fetches it through document('') and prints "e"
      // for East, which works only if its own document can still be read as data.
      default:
        return {"lookup", Stylesheet(key_defs + "<p:t><p:e k=\"North\">n</p:e><p:e k=\"East\">e</p:e></p:t>" + root +
                                     "<xsl:value-of select=\"document('')/*/p:t/p:e[@k = 'East']\"/></out>"
                                     "</xsl:template>\n" + body)};
    }
  }

 private:
  // The same generator as in Orders, with its state kept in the object. The result is less than
  // `n`, which must not be zero.
  uint32_t Below(uint32_t n) {
    seed_ = seed_ * 1664525u + 1013904223u;
    return (seed_ >> 8) % n;
  }
  // The length is deduced from the array's type, so the bound of the draw follows the list when an
  // entry is added or removed. A plain pointer does not compile here.
  template <size_t N>
  const char* Pick(const char* const (&choices)[N]) {
    return choices[Below(N)];
  }

  // `key('name', use)[1]` in one of its spellings.
  std::string FirstOfKey(const std::string& name, const std::string& use) {
    const std::string call = "key('" + name + "', " + use + ")";
    switch (Below(4)) {
      case 0: return call + "[1]";
      case 1: return call + "[position() = 1]";
      case 2: return "(" + call + ")[1]";
      default: return "( " + call + " ) [ position ( ) = 1 ]";
    }
  }

  // Returns one xsl:for-each, to be placed where orders is the current node. The expressions end
  // up inside attributes written with double quotes, so the parts may use only single quotes for
  // strings, and no bare < or &.
  std::string Fragment(const char* const (&keys)[3], const char* const (&uses)[3]) {
    // One index for both arrays: the key and the expression looked up in it belong together. Were
    // they drawn apart, a region might be looked up among countries, and most groups would be
    // empty.
    const int k = static_cast<int>(Below(3));
    // Spelled once and then reused, so the test and the variable in the last shape below contain
    // the same text.
    const std::string first = FirstOfKey(keys[k], uses[k]);
    const std::string group = std::string("key('") + keys[k] + "', " + uses[k] + ")";
    // Each entry must contain the word FIRST once. With key c and the plain spelling, the third
    // one becomes count(. | key('c', @country)[1]) = 1.
    const char* tests[] = {"generate-id() = generate-id(FIRST)", "generate-id(FIRST) = generate-id(.)",
                           "count(. | FIRST) = 1", "count(FIRST | .) = 1"};
    std::string test = Pick(tests);
    // The 5 is the length of FIRST. An entry without that word would make find return npos, and
    // replace would throw.
    test.replace(test.find("FIRST"), 5, first);
    // Several ways of numbering a node by what precedes it. They overlap on purpose: on a plain
    // order the default xsl:number is one more than count(preceding-sibling::order), yet the two
    // are reached through different instructions. The sums over @w also depend on the order of the
    // additions.
    const char* numbers[] = {"<xsl:number/>", "<xsl:number level=\"any\"/>", "<xsl:number count=\"order\" format=\"a\"/>",
                             "<xsl:number level=\"any\" count=\"order[@flag = 'Y']\" from=\"memo\"/>",
                             "<xsl:number grouping-separator=\",\" grouping-size=\"1\"/>",
                             "<xsl:number level=\"multiple\" count=\"orders|order\" format=\"I-a\"/>",
                             "<xsl:number count=\"order\" from=\"order[@region = 'East']\"/>",
                             "<xsl:value-of select=\"count(preceding-sibling::order)\"/>",
                             "<xsl:value-of select=\"count(preceding-sibling::*)\"/>",
                             "<xsl:value-of select=\"sum(preceding-sibling::order/@w)\"/>",
                             "<xsl:value-of select=\"sum(preceding-sibling::*/line)\"/>"};
    // The empty entry leaves document order. The others make the loop jump about, so a count
    // carried on from the node before would go wrong if it took each node to lie after the last.
    // In the final two, the first key leaves many ties, and the second asks for a generated id or
    // a position while the sort is still going on.
    const char* sorts[] = {"", "<xsl:sort select=\"@id\" order=\"descending\"/>",
                           "<xsl:sort select=\"@customer\"/><xsl:sort select=\"total\" data-type=\"number\"/>",
                           "<xsl:sort select=\"@flag\"/><xsl:sort select=\"generate-id()\"/>",
                           "<xsl:sort select=\"@region\"/><xsl:sort select=\"position()\" data-type=\"number\" order=\"descending\"/>"};
    // Three shapes for three uses of a key: grouping, plain numbering, and a condition on each
    // order.
    switch (Below(3)) {
      // The test keeps one order for each key value, and the attributes then ask for the whole
      // group of that value. The sort is put first because xsl:sort must come before the other
      // content of xsl:for-each.
      case 0:
        return "<xsl:for-each select=\"order[" + test + "]\">" + Pick(sorts) + "<g k=\"{" + uses[k] + "}\" n=\"{count(" +
               group + ")}\" s=\"{sum(" + group + "/total)}\">" + Pick(numbers) + "</g></xsl:for-each>";
      // Includes the memo elements, so the numbering has to keep separate counts for two element
      // names while it walks a mixed list.
      case 1:
        return "<xsl:for-each select=\"order | memo\">" + std::string(Pick(sorts)) + "<n>" + Pick(numbers) + "|" +
               Pick(numbers) + "</n></xsl:for-each>";
      // Here the comparison is an xsl:if inside the loop and not a predicate, and the first node
      // of the group also goes into a variable whose attribute is read later. The extra condition
      // lets through each member of the group that begins with o3, so $f and the current order are
      // not always the same node.
      default:
        return "<xsl:for-each select=\"order\"><xsl:variable name=\"f\" select=\"" + first + "\"/><xsl:if test=\"" +
               test + " or $f/@id = 'o3'\"><f i=\"{$f/@id}\"/></xsl:if></xsl:for-each>";
    }
  }

  // Advanced by each call of Below, and so shared by all choices made for one stylesheet. A draw
  // added anywhere changes the stylesheets that the later draws produce.
  uint32_t seed_;
};

// How many random stylesheets a run tries: TAVREL_TEST_RANDOM_STYLESHEETS,
// else a few dozen.
int RandomStylesheets() {
  // A value of 500 tries the seeds 1000 to 1499. The default of 40 keeps an ordinary test run
  // short.
  const char* count = getenv("TAVREL_TEST_RANDOM_STYLESHEETS");
  return count ? atoi(count) : 40;
}

// Looks for combinations that the table above does not spell out. Each stylesheet runs on a small
// document and on a padded one, with both paths each time.
TEST(FastPaths, RandomStylesheetsGiveLibxsltsOwnOutput) {
  // Both documents are made once and serve all stylesheets, so one failure can be compared with
  // another on the same data.
  const std::string small = Orders(40, 99u);
  const std::string large = Padded(Orders(120, 7u));
  // The seed comes from the loop counter and not from the stylesheet before it. Number 17 is thus
  // the same whether 40 or 4,000 are tried, and it can be made alone.
  for (int n = 0; n < RandomStylesheets(); ++n) {
    const Idiom sheet = RandomStylesheet(1000u + n).Make();
    TempDir dir;
    WriteFile(dir / "style.xsl", sheet.stylesheet);
    for (const auto& [name, bytes] : sheet.files) WriteFile(dir / name, bytes);
    // Loops over addresses to avoid copying the large text. The trace below compares the address
    // to tell which document was in use.
    for (const std::string* orders : {&small, &large}) {
      // The text of the main module goes into the message, since a random stylesheet cannot be
      // looked up in the source by its name.
      SCOPED_TRACE("stylesheet " + std::to_string(n) + " (" + sheet.name + "), " +
                   (orders == &small ? "small" : "large") + " document:\n" + sheet.stylesheet);
      WriteFile(dir / "in.xml", *orders);
      const auto [fast, own] = RunBothPaths(dir, TAVREL_SEAMS_EXE);
      // These checks stop the whole test at the first failure. One wrong rewrite tends to break
      // many random stylesheets, and a single report with its full text is easier to work from
      // than dozens.
      ASSERT_EQ(own.status, 0) << own.err;
      ASSERT_EQ(fast.status, 0) << fast.err;
      ASSERT_EQ(ReadFile(dir / "fast.out"), ReadFile(dir / "own.out"));
    }
  }
}

// Text nodes past line 65,535 keep their line in a field of the node that a
// key table must leave alone.
TEST(FastPaths, KeyedTextKeepsItsLineNumber) {
  TempDir dir;
  WriteFile(dir / "in.xml", "<r>" + std::string(70000, '\n') + "<i>a</i>\n<i>b</i>\n<i>a</i></r>\n");
  // The key matches text nodes themselves, so they are what its table holds. The lookup comes
  // before the line numbers are read, because the numbers have to survive the building of that
  // table.
  WriteFile(dir / "style.xsl", Stylesheet(R"xsl(
<xsl:key name="t" match="i/text()" use="."/>
<xsl:template match="/"><out><f><xsl:value-of select="key('t', 'a')[1]"/></f>
  <xsl:for-each select="//i/text()"><l><xsl:value-of select="saxon:line-number()"/></l></xsl:for-each>
</out></xsl:template>)xsl", " xmlns:saxon=\"http://icl.com/saxon\""));
  const auto [fast, own] = RunBothPaths(dir, TAVREL_SEAMS_EXE);
  ASSERT_EQ(own.status, 0) << own.err;
  ASSERT_EQ(fast.status, 0) << fast.err;
  EXPECT_EQ(ReadFile(dir / "fast.out"), ReadFile(dir / "own.out"));
  // Equal outputs would also result if both runs lost the numbers in the same way, so the values
  // themselves are checked: 1 + 70,000 = 70,001, then 70,002 and 70,003.
  EXPECT_NE(ReadFile(dir / "fast.out").find("<l>70001</l><l>70002</l><l>70003</l>"), std::string::npos)
      << ReadFile(dir / "fast.out");
}

// A stylesheet read from a pipe cannot be read again for document(''):
// what it reads of itself is still what was written, not the rewrite.
TEST(FastPaths, StylesheetFromAPipeReadsItselfAsWritten) {
  TempDir dir;
  WriteFile(dir / "in.xml", Orders(30, 5u));
  // The second loop prints the select attribute of each xsl:for-each in the stylesheet, its own
  // included. A rewritten expression would appear here as text in the output.
  WriteFile(dir / "style.xsl", Stylesheet(R"xsl(
<xsl:key name="r" match="order" use="@region"/>
<xsl:template match="/"><out>
  <xsl:for-each select="orders/order[generate-id() = generate-id(key('r', @region)[1])]"><g r="{@region}"/></xsl:for-each>
  <xsl:for-each select="document('')//xsl:for-each/@select"><s><xsl:value-of select="."/></s></xsl:for-each>
</out></xsl:template>)xsl"));
  // The shell connects the stylesheet to the engine's standard input, which can be read only once.
  // The string ends with a space so that the name of the output file can be added. The status of a
  // pipeline is that of its last command, so the checks below see the engine's status and not that
  // of cat.
  const std::string piped = std::string("cat style.xsl | ") + TAVREL_SEAMS_EXE + " in.xml /dev/stdin ";
  const RunResult fast = RunProgram("/bin/sh", {"-c", piped + "fast.out"}, dir.path());
  // The variable is set for the shell, and the engine inherits it from there.
  const RunResult own = RunProgram("/bin/sh", {"-c", piped + "own.out"}, dir.path(), {{"TAVREL_TEST_NO_FAST_PATHS", "1"}});
  ASSERT_EQ(own.status, 0) << own.err;
  ASSERT_EQ(fast.status, 0) << fast.err;
  // Makes sure that the reference really shows the expression as it was written. Otherwise the
  // comparison after it could succeed on two outputs that both lack it.
  EXPECT_NE(ReadFile(dir / "own.out").find("<s>orders/order[generate-id() = generate-id(key('r', @region)[1])]</s>"),
            std::string::npos)
      << ReadFile(dir / "own.out");
  EXPECT_EQ(ReadFile(dir / "fast.out"), ReadFile(dir / "own.out"));
}

// A failure reads the same: the rewritten expressions show in no message.
const std::vector<Idiom> kFailures = {
    {"CompileError", Stylesheet(R"xsl(
<xsl:key name="r" match="order" use="@region"/>
<xsl:template match="/"><xsl:value-of select="key('r', 'East')[1]/@id +"/></xsl:template>)xsl")},
    {"RuntimeError", Stylesheet(R"xsl(
<xsl:key name="r" match="order" use="@region"/>
<xsl:template match="/">
  <xsl:for-each select="orders/order[generate-id() = generate-id(key('r', @region)[1])]">
    <xsl:value-of select="key('r', @region)[1]/@id | $missing"/>
  </xsl:for-each>
</xsl:template>)xsl")},
    {"EvaluateRuntimeError", Stylesheet(R"xsl(
<xsl:template match="/"><xsl:value-of select="count(orders/order[dyn:evaluate('@id | $missing')])"/></xsl:template>)xsl",
                                        kDynamic)},
    {"EvaluateWithTwoArguments", Stylesheet(R"xsl(
<xsl:template match="/"><xsl:value-of select="dyn:evaluate('1', 2)"/></xsl:template>)xsl", kDynamic)},
};

// A fixture of its own, because the stylesheets in kFailures must fail, while those in kIdioms
// must succeed.
class FastPathsFailureTest : public testing::TestWithParam<Idiom> {};

// Covers errors found at different times: a syntax error when the stylesheet is compiled, an
// unknown variable when the expression is evaluated, and faults inside dyn:evaluate, whose text is
// compiled only during the run.
TEST_P(FastPathsFailureTest, ReportsLibxsltsOwnMessage) {
  TempDir dir;
  // The list must not be empty. Two of the stylesheets refer to $missing in an expression that is
  // evaluated for an order, and without orders they would finish without an error.
  WriteFile(dir / "in.xml", Orders(20, 7u));
  WriteFile(dir / "style.xsl", GetParam().stylesheet);
  // Both runs get the same arguments and the same directory, down to the name of the output. A
  // message that mentions a file then reads the same in both, and any difference comes from the
  // paths taken.
  const RunResult fast = RunProgram(TAVREL_SEAMS_EXE, {"in.xml", "style.xsl", "out"}, dir.path());
  const RunResult own = RunProgram(TAVREL_SEAMS_EXE, {"in.xml", "style.xsl", "out"}, dir.path(),
                                   {{"TAVREL_TEST_NO_FAST_PATHS", "1"}});
  // The exact status is checked, not just that it is other than zero, so a crash does not pass for
  // a reported error.
  EXPECT_EQ(own.status, 2);
  // Two empty messages would compare as equal, so the reference must have said something.
  EXPECT_NE(own.err, "");
  EXPECT_EQ(fast.status, own.status);
  // The whole text is compared. A message that quotes an expression therefore has to quote it as
  // the stylesheet spells it.
  EXPECT_EQ(fast.err, own.err);
}

// The names of the entries become test names here too, so they follow the same rules as those of
// the first table.
INSTANTIATE_TEST_SUITE_P(Stylesheets, FastPathsFailureTest, testing::ValuesIn(kFailures),
                         [](const auto& info) { return info.param.name; });

}  // namespace
