// Shortcuts around libxslt for idioms that it runs in quadratic time. Each
// takes only the cases whose result is libxslt's own, node for node and
// character for character, and leaves everything else to libxslt as it is;
// the test build runs without them when TAVREL_TEST_NO_FAST_PATHS is set.
// The stylesheet is rewritten before it is compiled (RewriteForFastPaths),
// and the run is served while it goes (FastPaths).
//
// Answered, in the main module and in every module it imports or includes,
// in these spellings only:
// - the first node of a key's group, `key('name', expr)[1]`, also with
//   `[position() = 1]`, the call in brackets, a prefixed name and any
//   spacing, outside string literals, in the select attribute of an XSLT
//   element or the test of xsl:if and xsl:when; in the main module, where
//   no generated id can be seen, `generate-id() = generate-id(key(...)[1])`
//   (either order, `generate-id(.)` too) as a whole operand;
// - the tables of a key name that one xsl:key defines, in libxslt's order
//   of the keys up to the first key that is not so, unless some template's
//   pattern calls key();
// - `count(preceding-sibling::name)` with an unprefixed name or `*`, and
//   `sum(preceding-sibling::name)`, `sum(preceding-sibling::name/child)`
//   (an unprefixed name or `*`) and `sum(preceding-sibling::name/@attr)`
//   (an unprefixed name), in the same attributes;
// - a step on the following-sibling or preceding-sibling axis, written out,
//   that starts a relative location path (nothing before it but the start,
//   an operator other than `/` and `//`, `(`, `[` or `,`; for predicates
//   after it, see below), with `*`, an unprefixed name, `node()` or `text()` as its node test
//   and one predicate among `[position() <= N]`, `[position() < N]`,
//   `[N >= position()]`, `[N > position()]`, `[last()]`, `[position() =
//   last()]`, `[position() > last() - N]` and `[position() >= last() - N]`,
//   N a number literal or an unprefixed variable, in the same attributes; a
//   variable that holds a node-set, and a context node that is no element,
//   text, comment or processing instruction, are left to libxml2's own
//   evaluation of the step;
// - a union of two steps or more, each on the child axis (abbreviated or
//   not) or the attribute axis (`@` or `attribute::`) with `*`, an
//   unprefixed name, `node()`, `text()`, `comment()` or
//   `processing-instruction()` (a literal target or none) as its node test
//   and no predicate, as a whole expression, argument, predicate or
//   parenthesized operand, in the same attributes; both also inside the
//   predicates of an xsl:template's match pattern, and a sibling range
//   also where predicates that cannot see the position follow it (paths,
//   comparisons, `and`, `or`, literals; no number, variable, function call
//   or arithmetic);
// - a path from the root (`/` or `//` first) with a predicate or a `//`,
//   that names no variable, calls no function but XPath's and XSLT's own
//   (current(), generate-id() and document() not among them) and tavrel's
//   (its filter not among them), and takes no step on the attribute or
//   namespace axis, where libxml2 sorts its nodes as a whole or reads them
//   in no order: as the whole expression, an argument, in brackets, a
//   predicate, an operand of a comparison, of `and` or of `or` (a part of
//   an expression only with a bracket in its text, which libxml2 never
//   evaluates as a stream), in the same attributes: evaluated once in each
//   document that lives as long as the run (the source and what document()
//   read), its node-set handed out as a copy after that, and its count()
//   without one;
// - xsl:number with no attributes but level, count, from, format,
//   grouping-separator and grouping-size, none in a namespace, and nothing
//   inside, on a node of the source document, with count and from patterns
//   that call no current(), generate-id(), document() or prefixed function
//   and name no variable, at every level (at level multiple, with a format
//   in ASCII that is no attribute value template), in any order of the
//   nodes;
// - xsl:sort with no attributes but select, data-type ("text" or "number")
//   and order ("ascending" or "descending"), none in a namespace and no
//   attribute value template, and nothing inside, where no later key may
//   see the order (position(), last(), generate-id(), a prefixed name);
// - a filter, `name[P]` or `*[P]` (a child step, unprefixed) or `$name[P]`
//   (an unprefixed variable that holds a node-set), as a whole expression
//   or at the start of a relative location path (nothing before it but an
//   operator other than `/` and `//`, an opening bracket or a comma; further
//   steps may follow, no further predicate), in the same attributes, whose
//   text holds no quote of one kind or no quote of the other; P is one test
//   or two joined by `and`, a test being KEY op VALUE or VALUE op KEY (op
//   among = != < <= > >=), starts-with(KEY, VALUE) or contains(KEY, VALUE),
//   KEY `@name`, an unprefixed child name or `.`, VALUE a string literal, a
//   number literal or an unprefixed variable of any type; a variable base
//   of another type, children of a fragment or an entity, and a value of a
//   type beyond XPath's own are evaluated by libxml2 from the original text;
//   the children of a parent in the source document or one document() read,
//   filtered by the same key a second time, are indexed by that key's text
//   and number;
// - a path from the root, `/a/b` or `//a/b` (unprefixed names or `*`, no
//   predicates), then one predicate KEY = VALUE or VALUE = KEY, VALUE
//   `current()/@name`, `current()/name` or an unprefixed variable, and no
//   further step or predicate, in the same attributes: the path's nodes in
//   a document that lasts as long as the transformation are indexed once by
//   KEY, and the current node's values looked up;
// - dyn:evaluate of a text it compiled before in this transformation,
//   with the same namespaces in scope: the compiled expression is
//   evaluated again;
// - the identity stylesheet, as IsIdentityStylesheet tells it, whose
//   streamed result is written from the source tree itself, without a
//   transformation.
// tavrel's functions are called with a prefix that the stylesheet names
// nowhere, in a namespace made for the run. Everything else is left to
// libxslt: among it numbering patterns that name variables, key() or
// sibling counts in attribute value templates, and a stylesheet that is a
// literal result element.
#pragma once

#include <libxslt/xsltInternals.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/engine/libxml.h"

namespace engine {

// Whether the shortcuts are taken: the test build can turn them off.
bool FastPathsEnabled();

// Whether `stylesheet` (a stylesheet document as it was read) is the
// identity, as written here and no other way: no document type; the root
// xsl:stylesheet or xsl:transform with version="1.0" as its only attribute
// (namespace declarations aside); among the root's children, beside white
// space, comments and processing instructions, only empty xsl:output
// elements with none but XSLT 1.0's ten attributes of xsl:output, and one
// xsl:template with match="@*|node()" as its only attribute, that holds
// only xsl:copy without attributes around an empty xsl:apply-templates
// with select="@*|node()" as its only attribute (in either order, white
// space between the tokens or none), with the same white space, comments
// and processing instructions beside them; no namespace declared below the
// root, no attribute in a namespace (xml:space among them). False when the
// shortcuts are off.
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
// `*`) becomes `prefix:count-preceding-siblings('name')`, each
// `sum(preceding-sibling::name/part)` `prefix:sum-preceding-siblings('name',
// 'part')`, with `part` the child's name, `@` and the attribute's, or empty.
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
  // Whether `doc` lives as long as the transformation: the source, or one
  // that document() read; a result tree fragment's nodes are freed, and
  // their addresses used again.
  bool Lasts(xmlDocPtr doc);
  Numbered& numbered(const void* instruction) { return numbered_[instruction]; }
  // The nodes whose preceding siblings of that name were counted (or the
  // values of their parts summed, under a key no name can be).
  Counts& sibling_counts(const std::string& name) { return sibling_counts_[name]; }
  // The expression that dyn:evaluate compiled from a text with the
  // namespaces in scope, both named by `key`.
  XPathCompiledPtr& evaluated(const std::string& key) { return evaluated_[key]; }
  // The nodes of a path from the root in `doc`, the path named by `key`.
  XPathObjectPtr& root_path(xmlDocPtr doc, const std::string& key) {
    return root_paths_[std::string(reinterpret_cast<const char*>(&doc), sizeof doc) + key];
  }
  // A step that a sibling range leaves to libxml2, compiled.
  XPathCompiledPtr& original_step(const std::string& text) { return original_steps_[text]; }
  // A parent's children that a node test passes, in document order, and
  // for each child how many of them come before it.
  struct SiblingIndex {
    std::vector<xmlNodePtr> passed;
    std::unordered_map<xmlNodePtr, size_t> before;
  };
  SiblingIndex& sibling_index(const std::string& test, xmlNodePtr parent) {
    return sibling_indexes_[{test, parent}];
  }
  xsltTransformContextPtr transform() const { return transform_; }
  // The filters' parsed texts and indexes (filter_index.cc).
  struct Filters;
  Filters& filters();

 private:
  xsltTransformContextPtr transform_;
  xmlDocPtr source_;
  std::unordered_map<const void*, Numbered> numbered_;
  std::unordered_map<std::string, Counts> sibling_counts_;
  std::unordered_map<std::string, XPathCompiledPtr> evaluated_;
  std::unordered_map<std::string, XPathObjectPtr> root_paths_;
  std::unordered_map<xmlDocPtr, bool> lasting_;
  std::unordered_map<std::string, XPathCompiledPtr> original_steps_;
  struct TestAndParentHash {
    size_t operator()(const std::pair<std::string, xmlNodePtr>& key) const {
      return std::hash<std::string>()(key.first) ^ std::hash<const void*>()(key.second);
    }
  };
  std::unordered_map<std::pair<std::string, xmlNodePtr>, SiblingIndex, TestAndParentHash> sibling_indexes_;
  std::unique_ptr<Filters, void (*)(Filters*)> filters_{nullptr, nullptr};
};

// Parts of the above, one file each.
// The namespace of tavrel's own functions: made anew for each run, so that
// no stylesheet can name it, call them itself or find them available.
const xmlChar* FastPathsNamespace();
extern const char kFirstOfKey[];
extern const char kIsFirstOfKey[];
extern const char kCountPrecedingSiblings[];
extern const char kSumPrecedingSiblings[];
extern const char kRootPath[];
// Group tests are rewritten in the main module alone, and only where no
// generated id can be seen.
void RewriteIdioms(xmlDocPtr stylesheet, bool main_module);
void RegisterFirstOfKey(xsltTransformContextPtr transform);
void RegisterCountPrecedingSiblings(xsltTransformContextPtr transform);
void RegisterEvaluate(xsltTransformContextPtr transform);
// Adds to `key` the namespaces in scope of `context`, by what they bind:
// an expression compiled with them may be used again with the same ones.
void AddNamespacesInScope(xmlXPathContextPtr context, std::string* key);
// `text` compiled once into `compiled` (in `context`, which a call of
// tavrel's functions gives) and evaluated by libxml2 as it stood, the
// context's node, position and size kept for the expression around; null
// where it does not compile or fails, which libxml2 has reported.
xmlXPathObjectPtr EvaluateKeepingContext(xmlXPathContextPtr context, XPathCompiledPtr* compiled, const char* text);
void RegisterRootPath(xsltTransformContextPtr transform);
// Whether `text` may hold a path from the root that RewriteRootPaths
// takes: a quick look at its characters, before its tokens are made.
bool MayHoldRootPath(const char* text);
// `expr` with each path from the root that selects the same nodes wherever
// it is evaluated in a document (one with a predicate or a `//`, and no
// variable, current(), generate-id(), document() or other function than
// XPath's and XSLT's own and those of `prefix`), as a whole operand, called
// as `prefix:root-path('path')`.
std::string RewriteRootPaths(const std::string& expr, const std::string& prefix);
extern const char kSiblingRange[];
extern const char kUnionOfSteps[];
// `expr` with each sibling range and union of steps above called as
// `prefix:sibling-range(...)` and `prefix:union-of-steps(...)`.
std::string RewriteAxes(const std::string& expr, const std::string& prefix);
// `pattern` (a template's match) with the sibling ranges and unions of
// steps in its predicates called so: the steps of the pattern stay.
std::string RewritePatternPredicates(const std::string& pattern, const std::string& prefix);
void RegisterAxes(xsltTransformContextPtr transform);
void RegisterFilters(xsltTransformContextPtr transform);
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
