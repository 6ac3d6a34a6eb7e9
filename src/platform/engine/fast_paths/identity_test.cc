/*
 * Checks the two questions behind the identity shortcut: whether a stylesheet only copies its
 * input, and whether a source document would be written the same as libxslt's copy of it. Each
 * question has a table of XML texts with the expected answer, and one test that parses each row
 * and asks the predicate about the tree. No transformation runs here, so the expected answers are
 * stated in the tables and not measured against libxslt.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/engine/fast_paths/fast_paths.h"
#include "platform/engine/libxml.h"

namespace {

// Has the signature libxml2 wants for a generic error handler and drops the message.
void Quiet(void*, const char*, ...) {}

// Uses the engine's own parse options because the answers depend on the tree they give: a CDATA
// section kept as a node of its own would make SourceWritesAsItsCopy return false, while the table
// expects it to have become text.
engine::DocPtr Parse(const std::string& text) {
  return engine::DocPtr(
      xmlReadMemory(text.data(), static_cast<int>(text.size()), "in.xml", nullptr, engine::kParseOptions));
}

// `more` goes into the root element's start tag.
std::string Sheet(const std::string& top, const std::string& more = "") {
  // `more` directly follows a closing quote, so it has to begin with its own space, as in "
  // xmlns:p=...".
  return "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"" + more + ">" + top +
         "</xsl:stylesheet>";
}

// Has to be defined before kTemplate and the table of stylesheets: these are built from it at
// start-up, and initialisation within a file follows the order of definition.
const std::string kCopy = "<xsl:copy><xsl:apply-templates select=\"@*|node()\"/></xsl:copy>";
// Serves the rows that vary something outside the template; rows that vary the template itself
// spell it out.
const std::string kTemplate = "<xsl:template match=\"@*|node()\">" + kCopy + "</xsl:template>";

struct SheetCase {
  const char* name;
  // A std::string, as the rows are joined from the pieces above at run time.
  std::string text;
  // What IsIdentityStylesheet must return. False does not mean a broken stylesheet, only one that
  // is not recognised as the plain copy.
  bool identity;
};

// Which stylesheets are the identity, and which merely look like it.
const SheetCase kSheets[] = {
    {"Plain", Sheet("<xsl:template match=\"@*|node()\">" + kCopy + "</xsl:template>"), true},
    {"OtherOrderAndSpacing",
     Sheet("<!-- copy --><xsl:output method=\"xml\"/>\n<xsl:template match=\" node() | @* \">\n  <xsl:copy>"
           "<xsl:apply-templates select=\"node( )|@*\"/></xsl:copy>\n</xsl:template>"),
     true},
    {"Transform",
     "<xsl:transform version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"><xsl:template "
     "match=\"@*|node()\">" + kCopy + "</xsl:template></xsl:transform>",
     true},
    {"SecondTemplate",
     Sheet("<xsl:template match=\"@*|node()\">" + kCopy + "</xsl:template><xsl:template match=\"comment()\"/>"),
     false},
    {"StripSpace", Sheet("<xsl:strip-space elements=\"*\"/><xsl:template match=\"@*|node()\">" + kCopy +
                         "</xsl:template>"),
     false},
    {"Mode", Sheet("<xsl:template match=\"@*|node()\" mode=\"m\">" + kCopy + "</xsl:template>"), false},
    {"ElementsOnly", Sheet("<xsl:template match=\"*|node()\">" + kCopy + "</xsl:template>"), false},
    {"ChildrenOnly",
     Sheet("<xsl:template match=\"@*|node()\"><xsl:copy><xsl:apply-templates/></xsl:copy></xsl:template>"), false},
    {"AttributeSet",
     Sheet("<xsl:template match=\"@*|node()\"><xsl:copy use-attribute-sets=\"s\"><xsl:apply-templates "
           "select=\"@*|node()\"/></xsl:copy></xsl:template>"),
     false},
    {"SortedChildren",
     Sheet("<xsl:template match=\"@*|node()\"><xsl:copy><xsl:apply-templates select=\"@*|node()\"><xsl:sort/>"
           "</xsl:apply-templates></xsl:copy></xsl:template>"),
     false},
    {"TextBeside", Sheet("<xsl:template match=\"@*|node()\">" + kCopy + "x</xsl:template>"), false},
    {"Imported", Sheet("<xsl:import href=\"a.xsl\"/><xsl:template match=\"@*|node()\">" + kCopy +
                       "</xsl:template>"),
     false},
    {"Data", Sheet("<d:x xmlns:d=\"urn:d\"/><xsl:template match=\"@*|node()\">" + kCopy + "</xsl:template>"),
     false},
    {"LiteralResult", "<out xsl:version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"/>", false},
    // Only the attributes listed, in no namespace, on each element.
    {"SpacePreservedOnStylesheet", Sheet(kTemplate, " xml:space=\"preserve\""), false},
    {"SpaceDefaultOnCopy",
     Sheet("<xsl:template match=\"@*|node()\"><xsl:copy xml:space=\"default\"><xsl:apply-templates "
           "select=\"@*|node()\"/></xsl:copy></xsl:template>"),
     false},
    {"OtherVersion",
     "<xsl:stylesheet version=\"2.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">" + kTemplate +
         "</xsl:stylesheet>",
     false},
    {"ExcludedPrefixes", Sheet(kTemplate, " xmlns:p=\"urn:p\" exclude-result-prefixes=\"p\""), false},
    {"NamespacedAttribute", Sheet(kTemplate, " xmlns:p=\"urn:p\" p:x=\"1\""), false},
    {"NamespaceDeclaredOnRoot", Sheet(kTemplate, " xmlns:p=\"urn:p\" xmlns=\"urn:d\""), true},
    {"NamespaceDeclaredOnTemplate",
     Sheet("<xsl:template match=\"@*|node()\" xmlns:p=\"urn:p\">" + kCopy + "</xsl:template>"), false},
    {"NamedTemplate", Sheet("<xsl:template match=\"@*|node()\" name=\"n\">" + kCopy + "</xsl:template>"), false},
    {"CommentsAndInstructionsInside",
     Sheet("<xsl:template match=\"@*|node()\"><!-- c --><xsl:copy><?p i?><xsl:apply-templates "
           "select=\"@*|node()\"/><!-- d --></xsl:copy></xsl:template>"),
     true},
    {"TokensSpacedApart",
     Sheet("<xsl:template match=\"@ * | node ( )\"><xsl:copy><xsl:apply-templates select=\"\tnode()\n|@*\"/>"
           "</xsl:copy></xsl:template>"),
     true},
    {"NameSpacedApart",
     Sheet("<xsl:template match=\"@*|no de()\">" + kCopy + "</xsl:template>"), false},
    {"OutputOfEveryAttribute",
     Sheet("<xsl:output method=\"xml\" version=\"1.0\" encoding=\"UTF-8\" omit-xml-declaration=\"no\" "
           "standalone=\"yes\" doctype-public=\"p\" doctype-system=\"s\" cdata-section-elements=\"a\" "
           "indent=\"no\" media-type=\"text/xml\"/>" + kTemplate),
     true},
    {"OutputSpacePreserved", Sheet("<xsl:output xml:space=\"preserve\"/>" + kTemplate), false},
    {"OutputOfAnotherAttribute", Sheet("<xsl:output method=\"xml\" foo=\"1\"/>" + kTemplate), false},
    {"DocumentType",
     "<!DOCTYPE xsl:stylesheet [<!ENTITY e \"\">]>" + Sheet(kTemplate), false},
};

// The rows expecting true also need FastPathsEnabled() to hold, since the predicate answers false
// for everything when it does not.
TEST(IdentityStylesheet, IsRecognisedInItsSpellingsOnly) {
  for (const SheetCase& sheet : kSheets) {
    // All rows share one test, so the trace is what names the failing row.
    SCOPED_TRACE(sheet.name);
    const engine::DocPtr doc = Parse(sheet.text);
    // The predicate reads the document's fields without a null check, so a failed parse must stop
    // here.
    ASSERT_TRUE(doc);
    // Match and select are compared token by token: `@ * | node ( )` gives the same six tokens as
    // `@*|node()` and passes, while `@*|no de()` gives seven, with `no` and `de` apart, and fails.
    EXPECT_EQ(engine::IsIdentityStylesheet(doc.get()), sheet.identity);
  }
}

struct SourceCase {
  const char* name;
  const char* text;
  // True where nothing in the tree would be written differently from its copy. A repeated
  // declaration is such a difference: in RepeatedDefault the inner `urn:a` is already bound on the
  // parent, so the answer is false, while in Namespaces the inner `p` is bound to `urn:q` instead
  // of `urn:p` and the declaration stays.
  bool as_written;
};

// Which documents libxml2 writes as libxslt's copy of them.
const SourceCase kSources[] = {
    {"Plain", "<?xml version=\"1.0\"?><!-- c --><a x=\"1\" y=\"&lt;&quot;\"><b>t</b><?p i?></a><!-- d -->", true},
    {"DocumentTypeAndDefaults",
     "<!DOCTYPE a [<!ATTLIST a d CDATA 'v'><!ENTITY e 'ent'>]><a t=\"&e;\">&e;</a>", true},
    {"Namespaces",
     "<a xmlns=\"urn:a\" xmlns:p=\"urn:p\"><p:b p:x=\"1\"><c xmlns=\"\"><d/></c></p:b>"
     "<p:e xmlns:p=\"urn:q\"/></a>",
     true},
    {"DefaultUndeclaredWithoutOne", "<a><b xmlns=\"\"/></a>", true},
    {"XmlAttributes", "<a xml:lang=\"en\" xml:space=\"preserve\" xml:id=\"i\"/>", true},
    {"CharacterData", "<a><![CDATA[<x>]]></a>", true},  // read as text
    {"RepeatedDefault", "<a xmlns=\"urn:a\"><b xmlns=\"urn:a\"/></a>", false},
    {"RepeatedPrefix", "<p:a xmlns:p=\"urn:p\"><p:b xmlns:p=\"urn:p\"/></p:a>", false},
    {"XmlPrefixDeclared", "<a xmlns:xml=\"http://www.w3.org/XML/1998/namespace\"/>", true},  // not kept
    {"UnboundPrefix", "<a xmlns=\"urn:a\"><p:b/></a>", false},
};

TEST(IdentitySource, IsWrittenAsItsCopyWhereLibxsltCopiesItAsItIs) {
  // The handler is a libxml2 global and not tied to a document, so it is set before the first
  // parse and reset after the loop.
  xmlSetGenericErrorFunc(nullptr, Quiet);  // the unbound prefix is reported
  for (const SourceCase& source : kSources) {
    SCOPED_TRACE(source.name);
    const engine::DocPtr doc = Parse(source.text);
    // A namespace error such as an unbound prefix still yields a tree, so this holds for
    // UnboundPrefix too; the predicate then refuses it because the element has no namespace but a
    // colon in its name.
    ASSERT_TRUE(doc);
    EXPECT_EQ(engine::SourceWritesAsItsCopy(doc.get()), source.as_written);
  }
  // A null handler brings back libxml2's default, so that tests run later in the process report
  // their errors again.
  xmlSetGenericErrorFunc(nullptr, nullptr);
}

}  // namespace
