// Shortcuts around libxslt for idioms that it runs in quadratic time. Each
// takes only the cases whose result is libxslt's own, node for node and
// character for character, and leaves everything else to libxslt as it is;
// the test build runs without them when TAVREL_TEST_NO_FAST_PATHS is set.
// The stylesheet is rewritten before it is compiled (RewriteForFastPaths),
// and the run is served while it goes (FastPaths).
//
// Answered, in the main module and in every module it imports or includes:
// - the first node of a key's group, `key('name', expr)[1]`, also with
//   `[position() = 1]`, the call in brackets, a prefixed name and any
//   spacing, in a select or test attribute; in the main module, where no
//   generated id can be seen, `generate-id() = generate-id(key(...)[1])`
//   (either order) as a whole operand;
// - the tables of a key name that one xsl:key defines, unless some
//   template's pattern calls key();
// - `count(preceding-sibling::name)` with an unprefixed name or `*`, in a
//   select or test attribute;
// - xsl:number without value, lang or letter-value, on a node of the
//   source document, with count and from patterns that name no variable,
//   at every level (at level multiple, with a format in ASCII that is no
//   attribute value template), in any order of the nodes;
// - xsl:sort with constant data-type and order and no lang or case-order,
//   where no later key may see the order (position(), last(),
//   generate-id(), extension functions);
// - dyn:evaluate of a text it compiled before, with the same namespaces
//   in scope: the compiled expression is evaluated again;
// - the identity stylesheet, whose streamed result is written from the
//   source tree itself, without a transformation.
// Left to libxslt: numbering patterns that name variables, key() or
// sibling counts in attribute value templates, and a stylesheet that is a
// literal result element.
#pragma once

#include <libxslt/xsltInternals.h>

#include <string>
#include <unordered_map>

#include "platform/engine/libxml.h"

namespace engine {

// Whether the shortcuts are taken: the test build can turn them off.
bool FastPathsEnabled();

// Whether `stylesheet` (a stylesheet document as it was read) is the
// identity: only xsl:output and one template, matching `@*|node()`, that
// holds only xsl:copy around `xsl:apply-templates select="@*|node()"`
// (either order, any spacing). False when the shortcuts are off.
bool IsIdentityStylesheet(xmlDocPtr stylesheet);
// Whether libxml2 writes the nodes of `source`, but its document type,
// in the very bytes of libxslt's copy of them: false for a document with a
// namespace declaration that repeats the binding in scope (the copy drops
// it), an unbound prefix, a prefix `xml` declared, an attribute namespace
// without a prefix, an entity reference or a character data section.
bool SourceWritesAsItsCopy(xmlDocPtr source);

// Rewrites `key('name', expr)[1]` in the select and test attributes of a
// stylesheet document that is about to be compiled, and of every module it
// imports or includes, into a call of tavrel's own function, which returns
// that node without copying the group. `original` is the stylesheet as it
// was read: what document('') reads while the stylesheet runs, so that
// the rewrite never shows.
void RewriteForFastPaths(xmlDocPtr stylesheet, xmlDocPtr original);
// `expr` with each `key('name', arg)[1]` (a literal name, prefixed or not,
// any spacing; `[position() = 1]` for `[1]`, the call in brackets or not)
// called as `prefix:first-of-key('name', arg)`, and with
// `group_tests` each whole `generate-id() = generate-id(key('name',
// arg)[1])` as `prefix:is-first-of-key('name', arg)`; string literals are
// left alone. Each `count(preceding-sibling::name)` (an unprefixed name or
// `*`) becomes `prefix:count-preceding-siblings('name')`.
std::string RewriteIdiomCalls(const std::string& expr, const std::string& prefix,
                              bool group_tests);

// The shortcuts for one transformation of `source`, from creation to
// destruction; the transformation context must outlive this object.
class FastPaths {
 public:
  FastPaths(xsltTransformContextPtr transform, xmlDocPtr source);
  ~FastPaths();
  FastPaths(const FastPaths&) = delete;
  FastPaths& operator=(const FastPaths&) = delete;

  // Nodes with the count made for them.
  using Counts = std::unordered_map<xmlNodePtr, double>;
  // What an xsl:number instruction counted: the nodes it numbered, or
  // counted on the way, and how often it walked far back.
  struct Numbered {
    Counts counts;
    int long_walks = 0;
  };
  static FastPaths* Of(xsltTransformContextPtr transform);
  xmlDocPtr source() const { return source_; }
  Numbered& numbered(const void* instruction) { return numbered_[instruction]; }
  // The nodes whose preceding siblings of that name were counted.
  Counts& sibling_counts(const std::string& name) { return sibling_counts_[name]; }
  // An expression that dyn:evaluate compiled, and the namespaces it was
  // compiled with.
  struct Evaluated {
    xmlNsPtr* namespaces = nullptr;
    int count = 0;
    XPathCompiledPtr compiled;
  };
  Evaluated& evaluated(const std::string& text) { return evaluated_[text]; }

 private:
  xsltTransformContextPtr transform_;
  xmlDocPtr source_;
  std::unordered_map<const void*, Numbered> numbered_;
  std::unordered_map<std::string, Counts> sibling_counts_;
  std::unordered_map<std::string, Evaluated> evaluated_;
};

// Parts of the above, one file each.
extern const xmlChar kFastPathsNamespace[];
extern const char kFirstOfKey[];
extern const char kIsFirstOfKey[];
extern const char kCountPrecedingSiblings[];
// Group tests are rewritten in the main module alone, and only where no
// generated id can be seen.
void RewriteIdioms(xmlDocPtr stylesheet, bool main_module);
void RegisterFirstOfKey(xsltTransformContextPtr transform);
void RegisterCountPrecedingSiblings(xsltTransformContextPtr transform);
void RegisterEvaluate(xsltTransformContextPtr transform);
// Builds, before libxslt does, the tables of `document`'s keys whose name
// one xsl:key alone defines.
void BuildKeyTables(xsltTransformContextPtr transform, xsltDocumentPtr document);
void RerouteNumbering(xsltStylesheetPtr style);
// The sibling before `node` as libxml2's preceding-sibling axis walks them:
// past the document type node.
xmlNodePtr PrecedingSibling(xmlNodePtr node);
// A walk back further than this without meeting a node counted before
// (nodes asked for in reverse, or few and far apart) counts a whole stretch
// of nodes in one walk forward instead.
constexpr int kLongWalk = 256;
void SortOnceEach(xsltTransformContextPtr transform, xmlNodePtr* sorts, int count);

}  // namespace engine
