// Near misses of every form the fast paths answer, generated from the
// forms' parts: each stylesheet runs through the test build with the fast
// paths and without them (TAVREL_TEST_NO_FAST_PATHS), on small documents
// and on the same documents padded past the size of a large one, and the
// exit status, the message and the output bytes must be the same. A
// recognizer that takes a form it does not list answers it wrongly here.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

namespace {

// Generates stylesheets that differ slightly from the forms the fast paths recognize, and checks
// that a run with the fast paths gives what a run without them gives. IdentityNearMisses varies
// the parts of an identity stylesheet; OtherNearMisses puts listed expressions, numbers, sorts and
// keys into a common sheet over order lists. Each result is a NearMiss, which becomes one
// parameterized test: its files are written to a fresh folder and run on a small and on a padded
// document. No expected output is written down anywhere, so a stylesheet that both runs refuse
// alike also passes. The last suite does the same comparison with DocBook's stylesheets.
struct NearMiss {
  // Used as the GoogleTest parameter name, so it must be unique in its suite and hold only
  // letters, digits and underscores; TestName sees to both.
  std::string name;
  // The complete text, written as style.xsl. It may be invalid on purpose: then the refusal is
  // what is compared.
  std::string stylesheet;
  // Further files beside it, by name.
  std::vector<std::pair<std::string, std::string>> files = {};
};

// GoogleTest finds this by argument-dependent lookup and uses it to print a parameter. Without it,
// it would fall back on a generic print of the struct.
void PrintTo(const NearMiss& miss, std::ostream* out) { *out << miss.name; }

// A test name of `label`'s letters and digits, numbered to keep it apart.
std::string TestName(size_t number, const std::string& label) {
  // Starting with the number and an underscore keeps name non-empty, so back() below is always
  // valid.
  std::string name = std::to_string(number) + "_";
  for (const char c : label) {
    // The cast matters: isalnum is undefined for negative values, and labels can hold bytes above
    // 0x7F, such as the é in one of the number formats.
    if (isalnum(static_cast<unsigned char>(c))) {
      name += c;
    } else if (name.back() != '_') {
      // A run of other characters becomes one underscore: number 2 with the label "xml:space
      // preserve on stylesheet" gives 2_xml_space_preserve_on_stylesheet.
      name += '_';
    }
  }
  while (name.back() == '_') name.pop_back();
  // The digits at the front stop the trimming, so a label without a letter or digit, such as "@*",
  // leaves just the number.
  return name;
}

// Shared by the sheet builders here. The tables that spell the namespace out themselves have to
// use the same text.
const std::string kXsltNamespace = "http://www.w3.org/1999/XSL/Transform";

// ---------------------------------------------------------------------------
// The identity stylesheet, part by part.

enum Element { kStylesheet, kTemplate, kCopy, kApply };
// Indexed by Element, so the order must be that of the enum. The names serve only for labels;
// Text() spells out the tags itself.
const char* const kElementNames[] = {"stylesheet", "template", "copy", "apply-templates"};

// The identity stylesheet cut into replaceable strings. A default object gives the plain identity,
// so a near miss sets just the part it is about. Nothing is escaped or checked: the strings go
// into the text as they are.
struct Identity {
  // Goes in front of the root element, so it must bring its own line end.
  std::string doctype;
  // Used for the start tag and the end tag alike, so changing it keeps the text well-formed.
  std::string root = "xsl:stylesheet";
  // Attributes (and namespace declarations) of the four elements.
  std::string attributes[4] = {" version=\"1.0\"", " match=\"@*|node()\"", "", " select=\"@*|node()\""};
  // Stands directly after the root's start tag, which is where an xsl:import has to be, before
  // other top-level elements.
  std::string top;             // top-level elements before the template
  // Inside the template but outside the copy, so output made here comes before or after the copied
  // node.
  std::string template_before, template_after;  // around xsl:copy
  // Inside the copy, so output made here becomes content of the copied element, before or after
  // that of its children.
  std::string copy_before, copy_after;          // around xsl:apply-templates
  // When empty, Text() writes the element as an empty tag; otherwise it writes a start and an end
  // tag around this.
  std::string apply_content;

  // Puts the parts together. Attribute strings must start with a space, because none is added
  // between them and the element name.
  std::string Text() const {
    const std::string apply = "<xsl:apply-templates" + attributes[kApply] +
                              (apply_content.empty() ? "/>" : ">" + apply_content + "</xsl:apply-templates>");
    // The line breaks and indentation are part of the test. They are normally stripped from a
    // stylesheet, but under xml:space="preserve" the white space around xsl:copy becomes text that
    // the template writes out.
    return doctype + "<" + root + " xmlns:xsl=\"" + kXsltNamespace + "\"" + attributes[kStylesheet] + ">\n" + top +
           "  <xsl:template" + attributes[kTemplate] + ">\n    " + template_before + "<xsl:copy" +
           attributes[kCopy] + ">" + copy_before + apply + copy_after + "</xsl:copy>" + template_after +
           "\n  </xsl:template>\n</" + root + ">\n";
  }
};

// The attributes XSLT 1.0 gives the four elements, and some it does not.
const char* const kAttributes[] = {
    " mode=\"m\"", " priority=\"2\"", " name=\"n\"", " use-attribute-sets=\"s\"",
    " exclude-result-prefixes=\"p\"", " extension-element-prefixes=\"p\"", " version=\"1.0\"", " id=\"i\"",
    " foo=\"1\"", " p:foo=\"1\"", " xsl:use-attribute-sets=\"s\"", " xml:lang=\"en\"", " xml:base=\"sub/\""};

// Namespace declarations on one element.
const char* const kDeclarations[] = {" xmlns:q=\"urn:q\"", " xmlns=\"urn:default\"",
                                     " xmlns:x2=\"http://www.w3.org/1999/XSL/Transform\""};

// What may stand beside xsl:copy or xsl:apply-templates.
const char* const kBeside[] = {"<!-- c -->", "<?pi x?>", " \n\t", "x", "<xsl:text/>", "<xsl:text> </xsl:text>",
                               "<![CDATA[ ]]>", "&#32;", "<xsl:comment>c</xsl:comment>"};

// What xsl:apply-templates may hold.
const char* const kApplyContent[] = {"<xsl:sort/>",
                                     "<xsl:sort select=\"name()\" order=\"descending\"/>",
                                     "<xsl:with-param name=\"w\" select=\"1\"/>",
                                     " ",
                                     "<!-- c -->",
                                     "<xsl:sort select=\"local-name()\" xml:space=\"preserve\"/>"};

// Top-level elements beside the template.
const char* const kTop[] = {
    "<xsl:strip-space elements=\"*\"/>",
    "<xsl:preserve-space elements=\"*\"/>",
    "<xsl:strip-space elements=\"*\"/><xsl:preserve-space elements=\"a\"/>",
    "<xsl:strip-space elements=\"b\"/>",
    "<xsl:template match=\"comment()\"/>",
    "<xsl:template match=\"@*|node()\" mode=\"m\"><xsl:copy/></xsl:template>",
    "<xsl:param name=\"x\"/>",
    "<xsl:variable name=\"x\" select=\"1\"/>",
    "<xsl:key name=\"k\" match=\"*\" use=\"name()\"/>",
    "<xsl:attribute-set name=\"s\"><xsl:attribute name=\"z\">1</xsl:attribute></xsl:attribute-set>",
    "<xsl:decimal-format name=\"d\"/>",
    "<xsl:namespace-alias stylesheet-prefix=\"#default\" result-prefix=\"#default\"/>",
    "<p:data xmlns:p=\"urn:p\"/>",
    "<xsl:output/><xsl:output method=\"xml\"/>",
    "<xsl:output method=\"xml\"></xsl:output>",
    "<xsl:output method=\"xml\"> </xsl:output>",
    "<xsl:output method=\"xml\"><!-- c --></xsl:output>",
    "text",
    "<!-- c --><?pi x?>",
};

// Attributes of xsl:output.
const char* const kOutputs[] = {
    " method=\"xml\"", " method=\"html\"", " method=\"text\"", " method=\"xhtml\"", " method=\"p:m\"",
    " method=\" xml\"", " indent=\"yes\"", " indent=\"no\"", " omit-xml-declaration=\"yes\"",
    " omit-xml-declaration=\"no\"", " standalone=\"yes\"", " standalone=\"no\"", " doctype-system=\"a.dtd\"",
    " doctype-public=\"-//A//DTD A//EN\" doctype-system=\"a.dtd\"", " doctype-public=\"-//A//DTD A//EN\"",
    " doctype-public=\"-//W3C//DTD XHTML 1.0 Strict//EN\" "
    "doctype-system=\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\"",
    " cdata-section-elements=\"a\"", " cdata-section-elements=\"\"", " version=\"1.0\"", " version=\"1.1\"",
    " media-type=\"text/plain\"", " encoding=\"UTF-8\"", " encoding=\"utf-8\"", " encoding=\"ISO-8859-1\"",
    " encoding=\"US-ASCII\"", " encoding=\"UTF-16\"", " xml:space=\"preserve\"", " p:x=\"1\"", " foo=\"1\"",
    " xmlns:q=\"urn:q\""};

// Spellings of `@*|node()`, in the match and in the select.
const char* const kSpellings[] = {
    "node()|@*", " @* | node ( ) ", "\t@*\n|\r\nnode()", "@ * | node()", "@*|node()|text()", "@*|node()|comment()",
    "node()", "@*", "*|@*|text()", "attribute::*|child::node()", "@*|node()[true()]", "(@*|node())",
    "@*|node() ", "node()|@*|node()", "@*|no de()", "@*|processing-instruction()|node()"};

// Documents that show what a wrong copy would get wrong: attributes,
// white space text, mixed content.
const char* const kIdentityDocuments[] = {
    "<doc><a x=\"1\">t</a><b/></doc>",
    "<doc>\n  <a>t</a>\n  <b/>\n</doc>\n",
    "<?xml version=\"1.0\"?>\n<!-- c -->\n<p class=\"x\">Some <b>bold</b> and <i lang=\"en\">it</i>. <?pi x?>\n"
    "  <q y=\"2\"> </q>\n</p>\n",
    "<doc a=\"\xC3\xA9\">Zo\xC3\xAB \xE2\x82\xAC<b/></doc>",
};

// Each variant starts from a new Identity, so changes do not add up, and a failing test points to
// one part. Beyond single changes, a few cases add a declaration of the prefix p that the change
// itself needs.
std::vector<NearMiss> IdentityNearMisses() {
  std::vector<NearMiss> misses;
  // The number in the name is the size of the list before the push, which makes it the test's
  // index and keeps names apart even where labels reduce to the same letters.
  const auto add = [&](const std::string& label, const Identity& identity,
                       std::vector<std::pair<std::string, std::string>> files = {}) {
    misses.push_back({TestName(misses.size(), label), identity.Text(), std::move(files)});
  };
  // The unchanged form comes first, as the base case: here the shortcut's own answer is compared,
  // not its refusal to take a form.
  add("identity", Identity());
  Identity transform;
  transform.root = "xsl:transform";
  add("identity as xsl:transform", transform);
  // The counter is an int because a plain enum has no ++. It indexes both attributes and
  // kElementNames.
  for (int element = kStylesheet; element <= kApply; ++element) {
    const std::string where = std::string(" on ") + kElementNames[element];
    for (const char* value : {"preserve", "default"}) {
      Identity identity;
      // Appended, not assigned, so the version, match or select the element already has stays in
      // place.
      identity.attributes[element] += std::string(" xml:space=\"") + value + "\"";
      add(std::string("xml:space ") + value + where, identity);
    }
    for (const char* attribute : kAttributes) {
      Identity identity;
      // Declares p for every attribute, since several of them name the prefix. Undeclared, they
      // would test a namespace error instead of the attribute.
      identity.attributes[kStylesheet] += " xmlns:p=\"urn:p\"";
      // The stylesheet element has a version already, and a second one would make the XML
      // ill-formed. This one combination is therefore turned into a stylesheet of version 2.0.
      const bool second_version = element == kStylesheet && std::string(attribute).find("version") != std::string::npos;
      identity.attributes[element] += second_version ? "" : attribute;
      // This assignment replaces the whole string, including the declaration of p added above, so
      // it has to be repeated here.
      if (second_version) identity.attributes[kStylesheet] = " version=\"2.0\" xmlns:p=\"urn:p\"";
      add(std::string(second_version ? " version=\"2.0\"" : attribute) + where, identity);
    }
    for (const char* declaration : kDeclarations) {
      Identity identity;
      // On the root the declaration is in scope for the whole stylesheet, on the other elements
      // only for that element and what it holds.
      identity.attributes[element] += declaration;
      add(std::string(declaration) + where, identity);
    }
  }
  // The last value is empty: a stylesheet with no version attribute at all. The one with a leading
  // space tests that the version is not compared more loosely than it is without the fast paths.
  for (const char* version : {" version=\"1.1\"", " version=\"2.0\"", " version=\" 1.0\"", ""}) {
    Identity identity;
    identity.attributes[kStylesheet] = version;
    add(std::string("stylesheet version ") + version, identity);
  }
  for (const char* beside : kBeside) {
    // Tries each piece in four places, since the same text can matter in one and not in another: a
    // comment has no effect, while "x" adds output inside or outside the copied element.
    for (int place = 0; place < 4; ++place) {
      Identity identity;
      // Parallel to places below: the index must mean the same spot in both, or the labels would
      // name the wrong one.
      std::string* parts[] = {&identity.template_before, &identity.template_after, &identity.copy_before,
                              &identity.copy_after};
      *parts[place] = beside;
      const char* places[] = {"before copy", "after copy", "before apply", "after apply"};
      add(std::string(beside) + " " + places[place], identity);
    }
  }
  for (const char* content : kApplyContent) {
    Identity identity;
    // Sorting or passing a parameter changes what apply-templates does, while a comment or blank
    // inside it changes nothing; both kinds are listed so that neither is taken for the other.
    identity.apply_content = content;
    add(std::string("apply-templates holds ") + content, identity);
  }
  for (const char* top : kTop) {
    Identity identity;
    // The variant is put on a line of its own before the template.
    identity.top = std::string("  ") + top + "\n";
    add(std::string("top ") + top, identity);
  }
  for (const char* output : kOutputs) {
    Identity identity;
    // Some of the output attributes use the prefix p, as in method="p:m" and p:x, so it is
    // declared for all of them.
    identity.attributes[kStylesheet] += " xmlns:p=\"urn:p\"";
    identity.top = std::string("  <xsl:output") + output + "/>\n";
    add(std::string("output") + output, identity);
  }
  // Holds spellings that mean the same as the usual pattern, others that select other nodes, and
  // some that are errors, such as "@*|no de()".
  for (const char* spelling : kSpellings) {
    for (const Element element : {kTemplate, kApply}) {
      Identity identity;
      // Replaces the attribute, as a second match or select would be ill-formed. Only one side
      // changes at a time: with the spelling node()|@* on the template, apply-templates still
      // selects @*|node().
      identity.attributes[element] = std::string(element == kTemplate ? " match=\"" : " select=\"") + spelling + "\"";
      add(std::string(kElementNames[element]) + " " + spelling, identity);
    }
  }
  // Attribute defaults in an internal DTD add attributes that no tag shows. The second one gives
  // xsl:copy a use-attribute-sets, so a check of the written attributes alone would miss it.
  for (const char* doctype :
       {"<!DOCTYPE xsl:stylesheet [<!ATTLIST xsl:template xml:space (default|preserve) \"preserve\">]>\n",
        "<!DOCTYPE xsl:stylesheet [<!ATTLIST xsl:copy use-attribute-sets CDATA \"s\">]>\n",
        "<!DOCTYPE xsl:stylesheet [<!ENTITY e \"\">]>\n"}) {
    Identity identity;
    identity.doctype = doctype;
    add(std::string("doctype ") + doctype, identity);
  }
  // The identity in a module of its own.
  const std::string module = Identity().Text();
  // Tries import and include separately because they rank differently: an imported template has
  // lower precedence than the main one, while an included one has the same.
  for (const char* instruction : {"import", "include"}) {
    Identity main;
    // The main module keeps its own identity template, so two equal templates compete for each
    // node.
    main.top = std::string("  <xsl:") + instruction + " href=\"identity.xsl\"/>\n";
    add(std::string("identity that also ") + instruction + "s one", main, {{"identity.xsl", module}});
    // Written out by hand because Text() always emits a template, and here the main module must
    // have none.
    const std::string alone = "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"" + kXsltNamespace + "\"><xsl:" +
                              instruction + " href=\"identity.xsl\"/></xsl:stylesheet>\n";
    // Bypasses add, which takes an Identity, but numbers the name in the same way so that it stays
    // unique.
    misses.push_back({TestName(misses.size(), std::string("only ") + instruction + " of the identity"), alone,
                      {{"identity.xsl", module}}});
  }
  return misses;
}

// ---------------------------------------------------------------------------
// The other forms: key()[1], the generate-id() group test, sibling counts,
// xsl:number, xsl:sort and key tables, each in near misses on order lists.

// Orders with attributes, white space and mixed content; a default
// namespace in one of them, so that unprefixed names miss.
std::string Orders(int count) {
  // The fifth region is empty, so every fifth order has an empty string as its key value.
  const char* regions[] = {"North", "South", "East", "West", ""};
  std::string out = "<?xml version=\"1.0\"?>\n<orders xmlns:p=\"urn:p\">\n";
  // The differing strides scatter the extra nodes among the orders. Even 20 orders hold them all:
  // comments before orders 3, 10 and 17, memos before 4 and 13, p:order before 5 and 16, and
  // orders of another namespace before 6 and 19.
  for (int i = 0; i < count; ++i) {
    if (i % 7 == 3) out += "  <!-- note " + std::to_string(i) + " -->\n";
    if (i % 9 == 4) out += "  <memo n=\"" + std::to_string(i) + "\">text <b>bold</b> more</memo>\n";
    // Has the local name order but is in the namespace urn:p, so a step or count that looks at
    // local names alone gets a wrong result.
    if (i % 11 == 5) out += "  <p:order id=\"q" + std::to_string(i) + "\" region=\"North\"/>\n";
    // Looks like an ordinary order, but its default namespace puts it out of reach of the
    // unprefixed name in a pattern.
    if (i % 13 == 6) out += "  <order xmlns=\"urn:d\" id=\"d" + std::to_string(i) + "\" region=\"East\"/>\n";
    // For i = 1 this gives id o1, region South, country C7, customer Z and flag N. The customers
    // are letters of both cases, so sorts with different case orders or languages can be told
    // apart.
    out += "  <order id=\"o" + std::to_string(i) + "\" region=\"" + regions[i % 5] + "\" country=\"C" +
           std::to_string(i * 7 % 11) + "\" customer=\"" + "aBbAzZ"[i * 5 % 6] + "\" flag=\"" + "YN"[i % 2] + "\">";
    // Every fourth order has no total, which makes sums, numeric sorts and keys meet a missing
    // value. For i = 1 the value is 37 / 4.0, written as 9.250000.
    if (i % 4 != 0) out += "<total>" + std::to_string(i * 37 % 50 / 4.0) + "</total>";
    // An order has none, one or two lines. The blank in front of each gives the order white space
    // text nodes among its children.
    for (int line = 0; line < i % 3; ++line) out += " <line sku=\"S" + std::to_string((i + line) % 4) + "\">x</line>";
    out += "</order>\n";
  }
  return out + "</orders>\n";
}

// `more` goes into the root element's start tag.
std::string OrdersSheet(const std::string& top, const std::string& body, const std::string& more = "",
                        const std::string& excluded = "p q o exsl") {
  // top comes first in the root, so an xsl:import passed in it is still allowed. The prefixes p
  // and q share one namespace while o has another, so 'q:r' names the key declared as p:r and
  // 'o:r' does not. The keys r and p:r are in every sheet, and a caller may define r again.
  return "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"" + kXsltNamespace +
         "\" xmlns:p=\"urn:p\" xmlns:q=\"urn:p\" xmlns:o=\"urn:other\"\n"
         "    xmlns:exsl=\"http://exslt.org/common\" exclude-result-prefixes=\"" + excluded + "\"" + more + ">\n" +
         top + "\n<xsl:key name=\"r\" match=\"order\" use=\"@region\"/>\n"
         "<xsl:key name=\"p:r\" match=\"order\" use=\"@country\"/>\n<xsl:template match=\"/\"><out>" + body +
         "</out></xsl:template>\n</xsl:stylesheet>\n";
}

// Expressions, each the select of xsl:value-of for every order, memo,
// comment, attribute and namespace node, also where the prefix p is bound
// to another namespace: near misses of `key('name', expr)[1]` and of
// `count(preceding-sibling::name)` and `sum(preceding-sibling::name/part)`,
// and the tavrel-fast prefix named.
const char* const kExpressions[] = {
    "key('r', @region)[1]/@id",
    "key('r ', @region)[1]/@id",
    "key(' r', @region)[1]/@id",
    "key('p:r', @country)[1]/@id",
    "key('q:r', @country)[1]/@id",
    "key('o:r', @country)[1]/@id",
    "key('u:r', @country)[1]/@id",
    "key('xml:r', @country)[1]/@id",
    "key('r', @region)[1.0]/@id",
    "key('r', @region)[01]/@id",
    "key('r', @region)[ 1 ]/@id",
    "key('r', @region)[position()=1][1]/@id",
    "key('r', @region)[position() = 1.0]/@id",
    "key('r', @region)[1 = position()]/@id",
    "key('r', @region)[last()]/@id",
    "key('r', @region)[true()]/@id",
    "(key('r', @region))[1]/@id",
    "((key('r', @region)))[1]/@id",
    "key(&quot;r&quot;, @region)[1]/@id",
    "key(concat('r', ''), @region)[1]/@id",
    "key('r', @region, 1)[1]/@id",
    "key('r')[1]/@id",
    "concat(&quot;key('r', @region)[1]&quot;, '|', key('r', @region)[1]/@id)",
    "key('r', @region)[1] | key('r', 'East')[1]",
    "key('r', ../order/@region)[1]/@id",
    "key('r', /nothing)[1]/@id",
    "key('r', 1 = 1)[1]/@id",
    "key('r', .)[1]/@id",
    "count(preceding-sibling::order)",
    "count(preceding-sibling::p:order)",
    "count(preceding-sibling::o:order)",
    "count(preceding-sibling::*)",
    "count(preceding-sibling::p:*)",
    "count(preceding-sibling::node())",
    "count(preceding-sibling::text())",
    "count(preceding-sibling::comment())",
    "count(preceding-sibling::comment)",
    "count(preceding-sibling::order[1])",
    "count(preceding-sibling::order | .)",
    "count( preceding-sibling :: order )",
    "count(preceding-sibling::order-x)",
    "count(preceding-sibling::order/line)",
    "count(preceding-sibling::order) + count(preceding-sibling::memo)",
    "count(preceding-sibling::order) | x",
    "count(preceding-sibling::order) + u:f()",
    "count(preceding-sibling::order) + nosuch()",
    "sum(preceding-sibling::order/total)",
    "sum(preceding-sibling::memo/@n)",
    "sum(preceding-sibling::*/*)",
    "sum(preceding-sibling::memo)",
    "sum(preceding-sibling::order/p:total)",
    "sum(preceding-sibling::p:order/total)",
    "sum(preceding-sibling::memo/@p:n)",
    "sum(preceding-sibling::memo/@*)",
    "sum(preceding-sibling::order/node())",
    "sum(preceding-sibling::order/text())",
    "sum(preceding-sibling::order/total/text())",
    "sum(preceding-sibling::order/total[1])",
    "sum(preceding-sibling::order[2]/total)",
    "sum(preceding-sibling::order//total)",
    "sum(preceding-sibling::order/self::order)",
    "sum(preceding-sibling::memo/attribute::n)",
    "sum(preceding-sibling::order/total | .)",
    "sum(preceding-sibling::order, 1)",
    "sum(preceding-sibling::order/total) + nosuch()",
    "sum(following-sibling::order/total)",
    "count(//order[@region = 'North'])",
    "count(//p:order)",
    "count(//p:order[@region]) + count(//order[p:x])",
    "count(//order[@region = $nosuch])",
    "count(//order[nosuch()])",
    "count(//order[count(1)])",
    "count(//order[string(1 div 0)])",
    "//order[last()]/@id",
    "(//order)[position() = last()]/@id",
    "count(//*[. = current()])",
    "count(//@region[. = 'East'])",
    "count(//namespace::*[. = 'urn:p'])",
    "count(//order[@region = 'North'] | //memo)",
    "count(//order[generate-id(.) = generate-id(/orders/order[2])])",
    "count(/orders/order[@id = 'o3']/following-sibling::*)",
    "count(//order[document('')])",
    "string(//order[key('r', 'East')][2]/@id)",
    "key('r', @region)[1]/@id + $nosuch",
    "function-available('tavrel-fast:first-of-key') and key('r', @region)[1]",
    "system-property('tavrel-fast:version') and key('r', @region)[1]",
    "element-available('tavrel-fast:x') or count(preceding-sibling::order)",
};

// Selects of xsl:for-each: near misses of the generate-id() group test.
const char* const kGroupSelects[] = {
    "orders/order[generate-id() = generate-id(key('r', @region)[1])]",
    "orders/order[generate-id(.) = generate-id(key('r', @region)[1])]",
    "orders/order[generate-id(self::node()) = generate-id(key('r', @region)[1])]",
    "orders/order[generate-id() != generate-id(key('r', @region)[1])]",
    "orders/order[not(generate-id() = generate-id(key('r', @region)[1]))]",
    "orders/order[generate-id() = generate-id(key('r', @region)[1]) = true()]",
    "orders/order[true() = generate-id() = generate-id(key('r', @region)[1])]",
    "orders/order[generate-id() = generate-id(key('r', @region)[1]) and @flag = 'Y']",
    "orders/order[@flag = 'Y' or generate-id() = generate-id(key('r', @region)[1])]",
    "orders/order[generate-id()=generate-id(key('r',@region)[position()=1])]",
    "orders/order[generate-id() = generate-id(key('r', @region)[2])]",
    "orders/order[generate-id() = generate-id(key('r', @region))]",
    "orders/order[generate-id() = generate-id(key('p:r', @country)[1])]",
    "orders/order[generate-id() = generate-id(key('o:r', @country)[1])]",
    "orders/order[generate-id() = string(generate-id(key('r', @region)[1]))]",
    "orders/order[generate-id(key('r', @region)[1]) = generate-id()][generate-id() != '']",
    "orders/order/namespace::*[generate-id() = generate-id(key('r', 'North')[1])]",
    "orders/order/namespace::*[generate-id() = generate-id(key('r', 'Nowhere')[1])]",
    "//@region[generate-id() = generate-id(key('a', .)[1])]",
    "/ | orders[generate-id() = generate-id(key('root', 'x')[1])]",
};

// xsl:number near misses: attributes it lists not, values made at run time,
// patterns that see more than the tree.
const char* const kNumbers[] = {
    "<xsl:number/>",
    "<xsl:number value=\"position()\"/>",
    "<xsl:number lang=\"en\"/>",
    "<xsl:number letter-value=\"alphabetic\" format=\"a\"/>",
    "<xsl:number letter-value=\"traditional\"/>",
    "<xsl:number xsl:value=\"7\"/>",
    "<xsl:number xsl:level=\"any\"/>",
    "<xsl:number xml:space=\"preserve\"/>",
    "<xsl:number xml:space=\"preserve\"> </xsl:number>",
    "<xsl:number>x</xsl:number>",
    "<xsl:number><!-- c --></xsl:number>",
    "<xsl:number foo=\"1\"/>",
    "<xsl:number p:foo=\"1\"/>",
    "<xsl:number format=\"{'a'}\"/>",
    "<xsl:number level=\"any\" format=\"{'i'}\"/>",
    "<xsl:number level=\"multiple\" count=\"order|line\" format=\"{'1.a'}\"/>",
    "<xsl:number level=\"multiple\" count=\"order|line\" format=\"1.\xC3\xA9.a\"/>",
    "<xsl:number level=\"multiple\" count=\"*\" format=\" (1) - a \"/>",
    "<xsl:number grouping-separator=\"{','}\" grouping-size=\"{1}\"/>",
    "<xsl:number level=\"{'any'}\"/>",
    "<xsl:number level=\"Any\"/>",
    "<xsl:number level=\" any\"/>",
    "<xsl:number count=\"*[generate-id() != '']\"/>",
    "<xsl:number level=\"any\" count=\"order[generate-id() != '']\"/>",
    "<xsl:number level=\"any\" count=\"*[generate-id() != '']\"/>",
    "<xsl:number level=\"any\" from=\"memo[generate-id() != '']\"/>",
    "<xsl:number count=\"order[document('') and true()]\"/>",
    "<xsl:number count=\"order[exsl:object-type(.) = 'node-set']\"/>",
    "<xsl:number count=\"order[current()/@region = @region]\"/>",
    "<xsl:number count=\"order[@region = $region]\"/>",
    "<xsl:number count=\"p:order\"/>",
    "<xsl:number count=\"q:order | order\"/>",
    "<xsl:number count=\"o:order | order\"/>",
    "<xsl:number count=\"order[key('r', 'North')]\"/>",
    "<xsl:number count=\"key('r', 'North')\"/>",
    "<xsl:number level=\"any\" count=\"order\" from=\"order[@flag = 'Y']\"/>",
    "<xsl:number level=\"multiple\" format=\"1\" count=\"*\" from=\"order[1]\"/>",
};

// xsl:sort near misses, each the sort of a for-each over the orders.
const char* const kSorts[] = {
    "<xsl:sort select=\"@customer\"/>",
    "<xsl:sort select=\"@customer\" lang=\"en\"/>",
    "<xsl:sort select=\"@customer\" lang=\"{'en'}\"/>",
    "<xsl:sort select=\"@customer\" case-order=\"upper-first\"/>",
    "<xsl:sort select=\"@customer\" case-order=\"lower-first\"/>",
    "<xsl:sort select=\"@customer\" case-order=\"{'lower-first'}\"/>",
    "<xsl:sort select=\"total\" data-type=\"{'number'}\"/>",
    "<xsl:sort select=\"total\" order=\"{'descending'}\"/>",
    "<xsl:sort select=\"total\" data-type=\" number\"/>",
    "<xsl:sort select=\"total\" data-type=\"p:number\"/>",
    "<xsl:sort select=\"total\" data-type=\"Number\"/>",
    "<xsl:sort select=\"@customer\" order=\"descending \"/>",
    "<xsl:sort select=\"@customer\" order=\"Descending\"/>",
    "<xsl:sort select=\"@customer\" xml:space=\"preserve\"/>",
    "<xsl:sort select=\"@customer\" xml:space=\"preserve\"> </xsl:sort>",
    "<xsl:sort select=\"@customer\" xsl:lang=\"en\"/>",
    "<xsl:sort select=\"@customer\" xsl:order=\"descending\"/>",
    "<xsl:sort select=\"@customer\" foo=\"1\"/>",
    "<xsl:sort select=\"@customer\" p:foo=\"1\"/>",
    "<xsl:sort/>",
    "<xsl:sort select=\"@region\"/><xsl:sort select=\"position()\" data-type=\"number\"/>",
    "<xsl:sort select=\"@region\"/><xsl:sort select=\"last() - position()\" data-type=\"number\"/>",
    "<xsl:sort select=\"@region\"/><xsl:sort select=\"generate-id()\"/>",
    "<xsl:sort select=\"@region\"/><xsl:sort select=\"exsl:object-type(.)\"/>",
    "<xsl:sort select=\"@region\"/><xsl:sort select=\"@customer\" lang=\"en\"/>",
    "<xsl:sort select=\"@region\"/><xsl:sort select=\"total\" data-type=\"{'number'}\" order=\"descending\"/>",
    "<xsl:sort select=\"@region\"/><xsl:sort select=\"nosuch()\"/>",
    "<xsl:sort select=\"nosuch()\"/>",
    "<xsl:sort select=\"@region\"/><xsl:sort select=\"count(preceding-sibling::order)\" data-type=\"number\" "
    "order=\"descending\"/>",
};

// Key tables: definitions and a body that asks for them.
struct Keys {
  // Ends up in the test's name, after "keys ".
  const char* label;
  // Top-level elements, added to the two keys that OrdersSheet always defines. They may repeat a
  // key name or hold a broken expression.
  const char* definitions;
  // Content of the template for the document node, so relative paths in it start at orders.
  const char* body;
};
// Errors in keys matter even where the body asks only for another key: the run must fail or
// succeed alike both ways. The key on number(total) looked up with 2.5 finds nothing among 20
// orders; among 300 it finds o30, since 30 * 37 % 50 is 10 and 10 / 4.0 is 2.5.
const Keys kKeys[] = {
    {"errors in two keys, the first defined twice",
     "<xsl:key name=\"a\" match=\"order\" use=\"foo()\"/><xsl:key name=\"a\" match=\"line\" use=\"@sku\"/>"
     "<xsl:key name=\"b\" match=\"order\" use=\"bar()\"/>",
     "<xsl:value-of select=\"key('b', 'North')[1]/@id\"/>"},
    {"generated ids in keys, one defined twice",
     "<xsl:key name=\"g\" match=\"order\" use=\"generate-id()\"/><xsl:key name=\"g\" match=\"line\" "
     "use=\"generate-id()\"/><xsl:key name=\"h\" match=\"memo | order\" use=\"generate-id()\"/>",
     "<xsl:value-of select=\"key('h', 'x')[1]\"/><xsl:for-each select=\"//order | //line | //memo\"><xsl:value-of "
     "select=\"generate-id()\"/>,</xsl:for-each>"},
    {"recursive keys",
     "<xsl:key name=\"a\" match=\"order\" use=\"key('b', @region)[last()]/@id\"/><xsl:key name=\"b\" "
     "match=\"order\" use=\"@region\"/>",
     "<xsl:for-each select=\"orders/order\"><xsl:value-of select=\"key('a', @id)[1]/@id\"/>,</xsl:for-each>"},
    {"a key that matches nothing",
     "<xsl:key name=\"e\" match=\"nothing\" use=\".\"/>",
     "<xsl:value-of select=\"count(key('e', 'x')[1])\"/>,<xsl:value-of select=\"key('r', 'East')[1]/@id\"/>"},
    {"a key of attributes", "<xsl:key name=\"a\" match=\"@region\" use=\".\"/>",
     "<xsl:for-each select=\"//@region\"><xsl:value-of select=\"name(key('a', .)[1]/..)\"/>,</xsl:for-each>"},
    {"a key with xml:space", "<xsl:key name=\"s\" match=\"order\" use=\"@region\" xml:space=\"preserve\"/>",
     "<xsl:value-of select=\"key('s', 'East')[1]/@id\"/>"},
    {"a key named in another namespace", "<xsl:key name=\"o:r\" match=\"order\" use=\"@flag\"/>",
     "<xsl:value-of select=\"key('o:r', 'Y')[1]/@id\"/>,<xsl:value-of select=\"key('p:r', 'C1')[1]/@id\"/>"},
    {"key() in a template's pattern", "<xsl:template match=\"key('r', 'North')\">n</xsl:template>",
     "<xsl:value-of select=\"key('r', 'East')[1]/@id\"/><xsl:apply-templates select=\"orders/order\"/>"},
    {"keys of numbers and booleans",
     "<xsl:key name=\"n\" match=\"order\" use=\"number(total)\"/><xsl:key name=\"b\" match=\"order\" "
     "use=\"boolean(line)\"/>",
     "<xsl:value-of select=\"key('n', 2.5)[1]/@id\"/>,<xsl:value-of select=\"key('b', 'true')[1]/@id\"/>"},
    {"the match fails", "<xsl:key name=\"f\" match=\"order[nosuch()]\" use=\"@id\"/>",
     "<xsl:value-of select=\"key('r', 'East')[1]/@id\"/>"},
};

// Wraps table entries into complete stylesheets, with a body chosen for each table so that a wrong
// answer becomes visible in the output.
std::vector<NearMiss> OtherNearMisses() {
  std::vector<NearMiss> misses;
  // Unlike the one for the identity, this takes finished stylesheet text, because these sheets
  // come from OrdersSheet.
  const auto add = [&](const std::string& label, std::string stylesheet,
                       std::vector<std::pair<std::string, std::string>> files = {}) {
    misses.push_back({TestName(misses.size(), label), std::move(stylesheet), std::move(files)});
  };
  // Needed by the last two group selects: a holds attributes and root holds the document node, so
  // the group test is also made on nodes that are not elements.
  const std::string keys = "<xsl:key name=\"a\" match=\"@region\" use=\".\"/><xsl:key name=\"root\" match=\"/\" "
                           "use=\"'x'\"/>";
  // Each expression is evaluated twice for every node, the second time under an element that binds
  // p to urn:other. There 'p:r' is no longer the key declared at the top, so a result tied to the
  // prefix text instead of its namespace shows. The expressions sit in a double-quoted attribute,
  // which is why their own double quotes are written as &quot;.
  for (const char* expression : kExpressions) {
    add(std::string("expression ") + expression,
        OrdersSheet("", std::string("<xsl:for-each select=\"orders/order | orders/memo | orders/comment() | "
                                    "orders/order[2]/@* | orders/order[2]/namespace::*\"><v><xsl:value-of select=\"") +
                            expression + "\"/><w xmlns:p=\"urn:other\"><xsl:value-of select=\"" + expression +
                            "\"/></w></v></xsl:for-each>"));
  }
  // Writes name and string value instead of an id, because some of the selects return attributes,
  // namespace nodes or the document node.
  for (const char* select : kGroupSelects) {
    add(std::string("group ") + select,
        OrdersSheet(keys, std::string("<xsl:for-each select=\"") + select +
                              "\"><g n=\"{name()}\" v=\"{.}\"/></xsl:for-each>"));
  }
  // Lists the generated id of every element after the numbers, so the two runs must agree on the
  // ids as well.
  const std::string ids = "<ids><xsl:for-each select=\"//*\"><xsl:value-of select=\"generate-id()\"/>,"
                          "</xsl:for-each></ids>";
  // Numbers the nodes twice: first the orders from last to first, by the descending sort on
  // position, and then orders, lines and memos in document order. Counting that relies on the
  // nodes arriving in order would go wrong in the first loop.
  for (const char* number : kNumbers) {
    // The variable is there for the pattern that compares with $region, which would otherwise fail
    // for an undefined variable.
    add(std::string("number ") + number,
        OrdersSheet("<xsl:variable name=\"region\" select=\"'East'\"/>",
                    std::string("<xsl:for-each select=\"//order\"><xsl:sort select=\"position()\" "
                                "data-type=\"number\" order=\"descending\"/><r>") + number +
                        "</r></xsl:for-each><xsl:for-each select=\"//order | //line | //memo\"><n>" + number +
                        "</n></xsl:for-each>" + ids));
  }
  // The sort is placed first in the for-each, as XSLT demands. The output is only the ids in the
  // order visited, so any difference in the sorting shows directly.
  for (const char* sort : kSorts) {
    add(std::string("sort ") + sort,
        OrdersSheet("", std::string("<xsl:for-each select=\"orders/order\">") + sort +
                            "<xsl:value-of select=\"@id\"/>,</xsl:for-each>"));
  }
  for (const Keys& key : kKeys) add(std::string("keys ") + key.label, OrdersSheet(key.definitions, key.body));
  // The prefix and namespace of tavrel's own functions, where a stylesheet
  // names them.
  const std::string first = "<xsl:value-of select=\"key('r', 'East')[1]/@id\"/>";
  // The fourth argument replaces the default list of excluded prefixes, so the usual ones are
  // repeated. This sheet does not declare tavrel-fast itself, and both runs must respond to that
  // in the same way.
  add("exclude-result-prefixes names tavrel-fast", OrdersSheet("", first, "", "p q o exsl tavrel-fast"));
  // The element's prefix is undeclared in the sheet. If the fast paths brought a declaration into
  // scope, the two results could differ.
  add("xsl:element named tavrel-fast:x", OrdersSheet("", first + "<xsl:element name=\"tavrel-fast:x\"/>"));
  // Binds another prefix to the namespace, so a check for the usual prefix alone would not notice
  // the calls. The key() expression beside them gives the fast paths something to take up.
  add("tavrel's functions called by their namespace",
      OrdersSheet("", first + "<xsl:value-of select=\"function-available('f:first-of-key')\"/><xsl:value-of "
                              "select=\"f:count-preceding-siblings('order')\"/>",
                  " xmlns:f=\"urn:x-tavrel:fast-paths\""));
  // Here the stylesheet uses the prefix for a namespace of its own around an expression in a fast
  // form, so the prefix cannot be assumed to be free.
  add("tavrel-fast declared on a literal result element",
      OrdersSheet("", "<x xmlns:tavrel-fast=\"urn:x\">" + first + "</x>"));
  // White space kept as text around the idioms.
  add("xml:space on a stylesheet of idioms",
      OrdersSheet("", "\n  <xsl:for-each select=\"orders/order[generate-id() = generate-id(key('r', @region)[1])]\">"
                      "<xsl:sort select=\"@customer\"/>\n    <xsl:number/>\n    <xsl:value-of "
                      "select=\"count(preceding-sibling::order)\"/>\n  </xsl:for-each>\n",
                  " xml:space=\"preserve\""));
  // The same key name in the main module and an imported one.
  add("a key defined in the main module and an imported one",
      OrdersSheet("<xsl:import href=\"keys.xsl\"/>", "<xsl:value-of select=\"key('r', 'East')[1]/@id\"/>"),
      {{"keys.xsl", OrdersSheet("<xsl:key name=\"r\" match=\"memo\" use=\"'East'\"/>", "")}});
  return misses;
}

// ---------------------------------------------------------------------------

// The run both ways in `dir`: status, message and output bytes alike.
void ExpectSameBothWays(const TempDir& dir) {
  // Relies on in.xml and style.xsl being in the folder already; the two outputs are read back from
  // there as fast.out and own.out.
  const auto [fast, own] = RunBothPaths(dir, TAVREL_SEAMS_EXE);
  EXPECT_EQ(fast.status, own.status) << own.err;
  // The whole message is compared, not just the fact of failing, so any wording or line number
  // changed by a fast path is caught.
  EXPECT_EQ(fast.err, own.err);
  EXPECT_EQ(ReadFile(dir / "fast.out"), ReadFile(dir / "own.out"));
}

// The further files go into the same folder as style.xsl, so a relative href in it finds them.
void WriteFiles(const TempDir& dir, const NearMiss& miss) {
  WriteFile(dir / "style.xsl", miss.stylesheet);
  for (const auto& [name, bytes] : miss.files) WriteFile(dir / name, bytes);
}

// Separate from FormNearMiss because its stylesheets run on other documents: small texts that show
// copying mistakes.
class IdentityNearMiss : public testing::TestWithParam<NearMiss> {};

// A comment after the root takes the document past the large size.
std::string PaddedAtEnd(const std::string& document) {
  // XML allows comments after the root element, so the document stays well-formed and its own
  // nodes keep their places. The comment is 300 * 1024 = 307200 bytes long and is itself copied by
  // the identity.
  return document + "<!-- " + std::string(300 << 10, 'x') + " -->";
}

// One stylesheet runs on every document in both sizes within one folder; only in.xml is rewritten
// between the runs.
TEST_P(IdentityNearMiss, GivesLibxsltsOwnResult) {
  TempDir dir;
  WriteFiles(dir, GetParam());
  for (const char* document : kIdentityDocuments) {
    for (const bool padded : {false, true}) {
      // Adds the document and the full stylesheet to a failure message, since the test's name
      // shows only a shortened label.
      SCOPED_TRACE(std::string(document) + (padded ? " (padded)" : "") + "\n" + GetParam().stylesheet);
      WriteFile(dir / "in.xml", padded ? PaddedAtEnd(document) : document);
      ExpectSameBothWays(dir);
    }
  }
}

// The names come from the generated list, whose numbering has already made them unique.
INSTANTIATE_TEST_SUITE_P(Generated, IdentityNearMiss, testing::ValuesIn(IdentityNearMisses()),
                         [](const auto& info) { return info.param.name; });

// Runs on order lists, which its stylesheets need for their keys, counts and sorts.
class FormNearMiss : public testing::TestWithParam<NearMiss> {};

// Past the large size, and with more siblings than a walk back takes
// before it counts them all at once.
std::string PaddedOrders() {
  const std::string orders = Orders(300);
  // The comment goes in before the root element but after the XML declaration, which must stay at
  // the very start of the file.
  const size_t root = orders.find("<orders");
  // As a sibling of the root element, the padding does not disturb the positions or counts among
  // the orders.
  return orders.substr(0, root) + "<!-- " + std::string(300 << 10, 'x') + " -->\n" + orders.substr(root);
}

// The two lists differ in the number of orders as well as in padding, so a failure in only one of
// them may come from either.
TEST_P(FormNearMiss, GivesLibxsltsOwnResult) {
  TempDir dir;
  WriteFiles(dir, GetParam());
  for (const bool padded : {false, true}) {
    SCOPED_TRACE(std::string(padded ? "300 orders, padded\n" : "20 orders\n") + GetParam().stylesheet);
    // 20 orders are enough to hold every kind of node that Orders scatters among them.
    WriteFile(dir / "in.xml", padded ? PaddedOrders() : Orders(20));
    ExpectSameBothWays(dir);
  }
}

// OtherNearMisses numbers its tests from 0 again; the suite name keeps them apart from those of
// the identity.
INSTANTIATE_TEST_SUITE_P(Generated, FormNearMiss, testing::ValuesIn(OtherNearMisses()),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Stylesheets written elsewhere: DocBook XSL's, as one page and in chunks,
// on the DocBook fixtures. (EPUB 3's records the time of the run.)

const char* const kDocBookStylesheets[] = {
    "html/docbook.xsl",  "html/chunk.xsl",   "xhtml/docbook.xsl",    "xhtml-1_1/docbook.xsl",
    "xhtml5/chunk.xsl",  "fo/docbook.xsl",   "manpages/docbook.xsl", "epub/docbook.xsl",
    "htmlhelp/htmlhelp.xsl"};

// Every file below `folder`, by its path there.
std::map<std::string, std::string> FilesBelow(const std::string& folder) {
  // A map is sorted by path, so two folders compare equal whatever order the file system lists
  // them in.
  std::map<std::string, std::string> files;
  // Goes into subfolders too. Folders themselves are not recorded, so an empty one makes no
  // difference. The keys are relative paths, which lets runs in two different folders be compared.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file())
      files[std::filesystem::relative(entry.path(), folder).string()] = ReadFile(entry.path().string());
  return files;
}

// The parameter is a stylesheet's path below the docbook-xsl folder.
class DocBookBothWays : public testing::TestWithParam<const char*> {};

TEST_P(DocBookBothWays, GivesLibxsltsOwnFiles) {
  const std::string stylesheet = std::string("/usr/share/xml/docbook/stylesheet/docbook-xsl/") + GetParam();
  ASSERT_TRUE(Exists(stylesheet)) << "DocBook XSL is missing: install docbook-xsl";
  // Each stylesheet gets both a book and a reference entry, even where it is not meant for that
  // kind of document; the two runs must still agree.
  for (const char* fixture : {"book.xml", "refentry.xml"}) {
    SCOPED_TRACE(fixture);
    const std::string document = std::string(TAVREL_FIXTURES) + "/docbook/" + fixture;
    // A new folder for each fixture, so files from the book are not counted among those of the
    // reference entry.
    TempDir dir;
    MakeDirs(dir / "fast");
    MakeDirs(dir / "own");
    // Each run works in its own folder but gets the same arguments, with the relative output name
    // "out". The chunks stay separate, while file names and messages can be compared as they are.
    const RunResult fast = RunProgram(TAVREL_SEAMS_EXE, {document, stylesheet, "out"}, dir / "fast");
    // The same program as above: only the environment variable turns the fast paths off, so a
    // difference cannot come from another build.
    const RunResult own = RunProgram(TAVREL_SEAMS_EXE, {document, stylesheet, "out"}, dir / "own",
                                     {{"TAVREL_TEST_NO_FAST_PATHS", "1"}});
    EXPECT_EQ(fast.status, own.status) << own.err;
    EXPECT_EQ(fast.err, own.err);
    EXPECT_EQ(fast.out, own.out);
    const auto written = FilesBelow(dir / "own");
    // Two empty folders would compare equal, so a successful run has to have written something. A
    // failed one may leave nothing.
    EXPECT_FALSE(written.empty() && own.status == 0);
    // Compares names and contents in one step, so a missing or surplus chunk fails as well as a
    // changed one.
    EXPECT_EQ(FilesBelow(dir / "fast"), written);
  }
}

// Paths hold slashes and dots, which test names may not; the first one becomes 0_html_docbook_xsl.
INSTANTIATE_TEST_SUITE_P(Stylesheets, DocBookBothWays, testing::ValuesIn(kDocBookStylesheets),
                         [](const auto& info) { return TestName(info.index, info.param); });

}  // namespace
