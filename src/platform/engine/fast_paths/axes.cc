// Two steps that libxml2 2.9 answers in time that grows with the square of
// the siblings:
// - a sibling axis with a bounded position, `following-sibling::*[position()
//   <= 2]`: libxml2 collects the whole axis and tests every node against the
//   predicate (it stops early only for a literal `[n]`), so asking it of each
//   of n siblings walks n² nodes. The rewritten call walks only as far as
//   the positions it keeps: from the context node for a bound from above,
//   from the axis's far end (the parent's first or last child) for `last()`,
//   and where that end lies far from the nodes it keeps, from an index of
//   the parent's children made once;
// - a union of steps, `*|text()`: libxml2 merges the operands' node-sets by
//   comparing every node of one with every node of the other. The rewritten
//   call walks the context node's attributes and children once.
// Both give the nodes that libxml2's axes and node tests give, in document
// order, as libxml2 sorts a node-set before anything sees its order.
#include <libxml/xpathInternals.h>
#include <libxslt/extensions.h>
#include <libxslt/xsltutils.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/fast_paths/fast_paths.h"
#include "platform/engine/fast_paths/xpath_tokens.h"
#include "platform/engine/libxml.h"

namespace engine {

const char kSiblingRange[] = "sibling-range";
const char kUnionOfSteps[] = "union-of-steps";

namespace {

using Tokens = std::vector<XPathToken>;

// ---------------------------------------------------------------------------
// Node tests, written as the rewritten calls pass them: `*`, a name,
// `node()`, `text()`, `comment()`, `processing-instruction()`, and `?target`
// for processing-instruction('target').

struct NodeTest {
  enum Kind { kAnyName, kName, kNode, kText, kComment, kPi, kPiTarget } kind;
  std::string_view name;  // of kName and kPiTarget
};

NodeTest ParseNodeTest(std::string_view text) {
  if (text == "*") return {NodeTest::kAnyName, {}};
  if (text == "node()") return {NodeTest::kNode, {}};
  if (text == "text()") return {NodeTest::kText, {}};
  if (text == "comment()") return {NodeTest::kComment, {}};
  if (text == "processing-instruction()") return {NodeTest::kPi, {}};
  if (!text.empty() && text[0] == '?') return {NodeTest::kPiTarget, text.substr(1)};
  return {NodeTest::kName, text};
}

bool NameIs(const xmlChar* name, std::string_view wanted) {
  if (!name) return false;
  const std::string_view have(reinterpret_cast<const char*>(name));
  return have == wanted;
}

// libxml2's node test (xmlXPathNodeCollectAndTest) on `node`, reached on the
// attribute axis or on another one, whose principal node type is element.
bool Matches(const NodeTest& test, xmlNodePtr node, bool attribute_axis) {
  const xmlElementType principal = attribute_axis ? XML_ATTRIBUTE_NODE : XML_ELEMENT_NODE;
  switch (test.kind) {
    case NodeTest::kAnyName:
      return node->type == principal;
    case NodeTest::kName:
      if (node->type != principal || !NameIs(node->name, test.name)) return false;
      // An unprefixed name test takes an attribute in a namespace that has
      // no prefix, as libxml2 has it, and no element in a namespace.
      return attribute_axis ? !node->ns || !node->ns->prefix : !node->ns;
    case NodeTest::kNode:
      switch (node->type) {
        case XML_DOCUMENT_NODE:
        case XML_HTML_DOCUMENT_NODE:
        case XML_ELEMENT_NODE:
        case XML_ATTRIBUTE_NODE:
        case XML_PI_NODE:
        case XML_COMMENT_NODE:
        case XML_CDATA_SECTION_NODE:
        case XML_TEXT_NODE:
        case XML_NAMESPACE_DECL:
          return true;
        default:
          return false;
      }
    case NodeTest::kText:
      return node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE;
    case NodeTest::kComment:
      return node->type == XML_COMMENT_NODE;
    case NodeTest::kPi:
      return node->type == XML_PI_NODE;
    case NodeTest::kPiTarget:
      return node->type == XML_PI_NODE && NameIs(node->name, test.name);
  }
  return false;
}

// ---------------------------------------------------------------------------
// The recognizers.

bool IsNcName(std::string_view name) { return name.find(':') == std::string_view::npos; }

// The node test at `i` (`*`, an unprefixed name, or a node type among
// `types`, a target literal only for a processing instruction), as the
// calls write it; `*end` is the index after it.
bool MatchNodeTest(const Tokens& t, size_t i, bool all_types, std::string* test, size_t* end) {
  if (i >= t.size()) return false;
  if (t[i].kind == XPathToken::kNameTest) {
    if (!IsNcName(t[i].text)) return false;
    *test = std::string(t[i].text);
    *end = i + 1;
    return true;
  }
  if (t[i].kind != XPathToken::kNodeType || i + 2 >= t.size() || !t[i + 1].IsPunct("(")) return false;
  const std::string_view type = t[i].text;
  if (!all_types && type != "node" && type != "text") return false;
  if (t[i + 2].IsPunct(")")) {
    *test = std::string(type) + "()";
    *end = i + 3;
    return true;
  }
  if (type != "processing-instruction" || t[i + 2].kind != XPathToken::kLiteral || i + 3 >= t.size() ||
      !t[i + 3].IsPunct(")"))
    return false;
  // The target without its quotes.
  const XPathToken& literal = t[i + 2];
  test->assign(1, '?');
  for (size_t k = 1; k + 1 < literal.text.size(); ++k) test->push_back(literal.text[k]);
  *end = i + 4;
  return true;
}

// The text of an XPath literal that holds `text`, which holds at most one
// kind of quote.
std::string Quoted(const std::string& text) {
  const char quote = text.find('\'') == std::string::npos ? '\'' : '"';
  return quote + text + quote;
}

// A number literal or an unprefixed variable, as a bound.
bool IsBound(const XPathToken& token) {
  return token.kind == XPathToken::kNumber ||
         (token.kind == XPathToken::kVariable && IsNcName(token.text));
}

bool IsCall(const Tokens& t, size_t i, std::string_view function) {
  return i + 2 < t.size() && t[i].Is(XPathToken::kFunction, function) && t[i + 1].IsPunct("(") &&
         t[i + 2].IsPunct(")");
}

// The predicate's tokens from `begin` to `end` (its brackets left out) as
// one the sibling range answers: its kind, and the bound's token or npos.
bool MatchPositionalPredicate(const Tokens& t, size_t begin, size_t end, const char** kind, size_t* bound) {
  const size_t n = end - begin;
  *bound = std::string::npos;
  if (n == 3 && IsCall(t, begin, "last")) {
    *kind = "last";
    return true;
  }
  if (n == 7 && IsCall(t, begin, "position") && t[begin + 3].IsOperator("=") && IsCall(t, begin + 4, "last")) {
    *kind = "last";
    return true;
  }
  if (n == 5 && IsCall(t, begin, "position") && IsBound(t[begin + 4])) {
    const XPathToken& op = t[begin + 3];
    *kind = op.IsOperator("<=") ? "le" : op.IsOperator("<") ? "lt" : nullptr;
    *bound = begin + 4;
    return *kind != nullptr;
  }
  if (n == 5 && IsBound(t[begin]) && IsCall(t, begin + 2, "position")) {
    const XPathToken& op = t[begin + 1];
    *kind = op.IsOperator(">=") ? "le" : op.IsOperator(">") ? "lt" : nullptr;
    *bound = begin;
    return *kind != nullptr;
  }
  if (n == 9 && IsCall(t, begin, "position") && IsCall(t, begin + 4, "last") && t[begin + 7].IsOperator("-") &&
      IsBound(t[begin + 8])) {
    const XPathToken& op = t[begin + 3];
    *kind = op.IsOperator(">") ? "gt-tail" : op.IsOperator(">=") ? "ge-tail" : nullptr;
    *bound = begin + 8;
    return *kind != nullptr;
  }
  return false;
}

// Whether a step at `i` starts a relative location path: nothing before it
// but the start, an operator other than a path's, or `(`, `[`, `,`.
bool StartsPath(const Tokens& t, size_t i) {
  if (i == 0) return true;
  const XPathToken& before = t[i - 1];
  if (before.kind == XPathToken::kOperator) return !before.IsOperator("/") && !before.IsOperator("//");
  return before.IsPunct("(") || before.IsPunct("[") || before.IsPunct(",");
}

// Whether the tokens from `begin` to `end` make a predicate whose value is
// a node-set or a boolean, never a number, and that calls no function:
// paths, comparisons, `and`, `or` and unions of them, with no number,
// variable, function call or arithmetic in them, so that it cannot see the
// position of the node it filters.
bool IsPositionFree(const Tokens& t, size_t begin, size_t end) {
  if (begin >= end) return false;
  for (size_t k = begin; k < end; ++k) {
    const XPathToken& token = t[k];
    switch (token.kind) {
      case XPathToken::kNameTest:
      case XPathToken::kNodeType:
      case XPathToken::kAxis:
      case XPathToken::kLiteral:
        break;
      case XPathToken::kOperator:
        if (token.IsOperator("+") || token.IsOperator("-") || token.IsOperator("*") || token.IsOperator("div") ||
            token.IsOperator("mod"))
          return false;
        break;
      case XPathToken::kPunct:
        if (token.IsPunct(",")) return false;
        break;
      default:
        return false;
    }
  }
  return true;
}

// `following-sibling::test[predicate]` or `preceding-sibling::...` at `i`:
// the call that answers it, and `*end`, the index after it.
bool MatchSiblingRange(const std::string& expr, const Tokens& t, size_t i, const std::string& prefix,
                       std::string* call, size_t* end) {
  if (t[i].kind != XPathToken::kAxis || (t[i].text != "following-sibling" && t[i].text != "preceding-sibling"))
    return false;
  std::string test;
  size_t open = 0;
  if (!StartsPath(t, i) || i + 1 >= t.size() || !t[i + 1].IsPunct("::") ||
      !MatchNodeTest(t, i + 2, false, &test, &open) || open >= t.size() || !t[open].IsPunct("["))
    return false;
  const size_t close = ClosingToken(t, open);
  if (close == std::string::npos) return false;
  const char* kind = nullptr;
  size_t bound = 0;
  // `[1]` is `[position() <= 1]`. libxml2 stops at the first node for it,
  // but not where further predicates follow: `following-sibling::*[1][self::b]`.
  const bool first = close == open + 2 && t[open + 1].Is(XPathToken::kNumber, "1") && close + 1 < t.size() &&
                     t[close + 1].IsPunct("[");
  if (first) {
    kind = "le";
    bound = open + 1;
  } else if (!MatchPositionalPredicate(t, open + 1, close, &kind, &bound)) {
    return false;
  }
  // Predicates after it that see no position filter the range as they
  // would filter the step: `following-sibling::*[position() <= 2][self::b]`.
  size_t last = close;
  while (last + 1 < t.size() && t[last + 1].IsPunct("[")) {
    const size_t next = ClosingToken(t, last + 1);
    if (next == std::string::npos || !IsPositionFree(t, last + 2, next)) return false;
    last = next;
  }
  const std::string step = expr.substr(t[i].begin, t[close].end - t[i].begin);
  *call = prefix + ":" + kSiblingRange + "('" + step + "', '" + t[i].text[0] + test + "', '" + kind + "'" +
          (bound == std::string::npos ? std::string() : ", " + std::string(t[bound].text)) + ")" +
          (last == close ? std::string() : expr.substr(t[close + 1].begin, t[last].end - t[close + 1].begin));
  *end = last + 1;
  return true;
}

// A step of a union at `i`: on the child axis (abbreviated or not) or the
// attribute axis, without a predicate; `*operand` as the call passes it.
bool MatchUnionStep(const Tokens& t, size_t i, std::string* operand, size_t* end) {
  char axis = 'c';
  if (i < t.size() && t[i].IsPunct("@")) {
    axis = 'a';
    ++i;
  } else if (i + 1 < t.size() && t[i].kind == XPathToken::kAxis && t[i + 1].IsPunct("::")) {
    if (t[i].text != "child" && t[i].text != "attribute") return false;
    axis = t[i].text[0];
    i += 2;
  }
  std::string test;
  if (!MatchNodeTest(t, i, true, &test, end)) return false;
  *operand = axis + test;
  return true;
}

bool EndsOperand(const Tokens& t, size_t i) {
  return i == t.size() || t[i].IsPunct(")") || t[i].IsPunct("]") || t[i].IsPunct(",");
}

// A union of two steps or more at `i`, as a whole expression, argument,
// predicate or parenthesized operand.
bool MatchUnion(const Tokens& t, size_t i, const std::string& prefix, std::string* call, size_t* end) {
  if (i > 0 && !(t[i - 1].IsPunct("(") || t[i - 1].IsPunct("[") || t[i - 1].IsPunct(","))) return false;
  // Brackets as a step are no XPath 1.0.
  if (i > 1 && t[i - 1].IsPunct("(") && (t[i - 2].IsOperator("/") || t[i - 2].IsOperator("//"))) return false;
  std::vector<std::string> operands;
  for (size_t next = i;; ++next) {
    std::string operand;
    if (!MatchUnionStep(t, next, &operand, &next)) return false;
    operands.push_back(std::move(operand));
    if (next < t.size() && t[next].IsOperator("|")) continue;
    if (operands.size() < 2 || !EndsOperand(t, next)) return false;
    *end = next;
    break;
  }
  *call = prefix + ":" + kUnionOfSteps + "(";
  for (size_t k = 0; k < operands.size(); ++k) *call += (k ? ", " : "") + Quoted(operands[k]);
  *call += ")";
  return true;
}

// ---------------------------------------------------------------------------
// The functions.

xmlNodePtr Along(xmlNodePtr node, bool following) { return following ? node->next : node->prev; }

// The nodes of `from`'s sibling axis that pass `test`, in the axis's order.
std::vector<xmlNodePtr> Axis(xmlNodePtr from, bool following, const NodeTest& test) {
  std::vector<xmlNodePtr> nodes;
  for (xmlNodePtr node = Along(from, following); node; node = Along(node, following))
    if (Matches(test, node, false)) nodes.push_back(node);
  return nodes;
}

// The last `count` nodes of `context`'s sibling axis that pass `test`
// (written as `code`, after the axis's letter), in document order, taken from the axis's far end:
// the parent's last child for the following siblings, its first for the
// preceding ones, as libxml2 keeps them. A walk longer than kLongWalk in the
// source document (whose nodes live as long as the run) indexes the
// parent's children once instead. False for a node without a parent.
bool CollectTail(xmlXPathParserContextPtr parser, xmlNodePtr context, bool following, const NodeTest& test,
                 std::string_view code, size_t count, std::vector<xmlNodePtr>* out) {
  xmlNodePtr parent = context->parent;
  if (!parent) return false;
  FastPaths* paths = FastPaths::Of(xsltXPathGetTransformContext(parser));
  const bool indexed = paths && context->doc == paths->source();
  int walked = 0;
  for (xmlNodePtr node = following ? parent->last : parent->children; node && node != context && out->size() < count;
       node = Along(node, !following)) {
    if (indexed && ++walked == kLongWalk) {
      out->clear();
      FastPaths::SiblingIndex& index = paths->sibling_index(std::string(code.substr(1)), parent);
      if (index.before.empty()) {
        for (xmlNodePtr child = parent->children; child; child = child->next) {
          index.before[child] = index.passed.size();
          if (Matches(test, child, false)) index.passed.push_back(child);
        }
      }
      const auto at = index.before.find(context);
      if (at == index.before.end()) return false;
      // The passed nodes before the context node, or after it.
      const size_t before = at->second;
      const size_t after = index.passed.size() - before - (Matches(test, context, false) ? 1 : 0);
      const size_t taken = std::min(count, following ? after : before);
      const auto first = following ? index.passed.end() - taken : index.passed.begin();
      out->assign(first, first + taken);
      return true;
    }
    if (Matches(test, node, false)) out->push_back(node);
  }
  if (following) std::reverse(out->begin(), out->end());
  return true;
}

// The positions along the axis that the predicate keeps, out of `size`, or
// of an axis of unknown size for bounds from above.
bool Keeps(std::string_view kind, double position, double size, double bound) {
  if (kind == "le") return position <= bound;
  if (kind == "lt") return position < bound;
  if (kind == "last") return position == size;
  if (kind == "gt-tail") return position > size - bound;
  return position >= size - bound;
}

// How many of the axis's last nodes a predicate on the tail keeps, where
// that follows from the bound alone: for an integer bound, whose difference
// from the size is exact. Else -1.
double TailCount(std::string_view kind, double bound) {
  if (kind == "last") return 1;
  if (std::isnan(bound)) return 0;
  if (std::isinf(bound)) return bound > 0 ? HUGE_VAL : 0;
  if (bound != std::floor(bound) || std::fabs(bound) >= 0x1p52) return -1;
  return std::max(0.0, kind == "gt-tail" ? bound : bound + 1);
}

// The original step, evaluated by libxml2 in the caller's context: for a
// context node whose siblings this walk does not know, and a bound that is
// a node-set. Compiled once per transformation.
void EvaluateOriginal(xmlXPathParserContextPtr parser, const char* text) {
  FastPaths* paths = FastPaths::Of(xsltXPathGetTransformContext(parser));
  XPathCompiledPtr owned;
  XPathCompiledPtr* compiled = paths ? &paths->original_step(text) : &owned;
  xmlXPathObjectPtr result = EvaluateKeepingContext(parser->context, compiled, text);
  if (!result) {
    xmlXPathErr(parser, XPATH_EXPR_ERROR);
    return;
  }
  valuePush(parser, result);
}

void PushNodes(xmlXPathParserContextPtr parser, const std::vector<xmlNodePtr>& nodes) {
  xmlNodeSetPtr set = xmlXPathNodeSetCreate(nullptr);
  for (xmlNodePtr node : nodes) xmlXPathNodeSetAddUnique(set, node);
  valuePush(parser, xmlXPathWrapNodeSet(set));
}

// sibling-range(step, axis and test, kind[, bound]).
void SiblingRange(xmlXPathParserContextPtr parser, int nargs) {
  if (nargs != 3 && nargs != 4) {
    xmlXPathErr(parser, XPATH_INVALID_ARITY);
    return;
  }
  XPathObjectPtr bound(nargs == 4 ? valuePop(parser) : nullptr);
  XmlText kind(xmlXPathPopString(parser));
  XmlText axis_test(xmlXPathPopString(parser));
  XmlText step(xmlXPathPopString(parser));
  if (!kind || !axis_test || !*axis_test || !step) {
    xmlXPathErr(parser, XPATH_INVALID_TYPE);
    return;
  }
  const std::string_view kinds(reinterpret_cast<const char*>(kind.get()));
  const std::string_view code(reinterpret_cast<const char*>(axis_test.get()));
  const bool following = code[0] == 'f';
  const NodeTest test = ParseNodeTest(code.substr(1));
  xmlNodePtr context = parser->context->node;
  std::vector<xmlNodePtr> nodes;
  if (!context || context->type == XML_ATTRIBUTE_NODE || context->type == XML_NAMESPACE_DECL) {
    PushNodes(parser, nodes);
    return;
  }
  const bool known = context->type == XML_ELEMENT_NODE || context->type == XML_TEXT_NODE ||
                     context->type == XML_CDATA_SECTION_NODE || context->type == XML_PI_NODE ||
                     context->type == XML_COMMENT_NODE;
  // A node-set compares by each of its nodes, and a bound of another type
  // converts to a number as libxml2's comparison and subtraction convert it.
  const bool numeric = !bound || bound->type == XPATH_NUMBER || bound->type == XPATH_STRING ||
                       bound->type == XPATH_BOOLEAN;
  if (!known || !numeric) {
    EvaluateOriginal(parser, reinterpret_cast<const char*>(step.get()));
    return;
  }
  const double value = bound ? xmlXPathCastToNumber(bound.get()) : 0;
  if (kinds == "le" || kinds == "lt") {
    // The positions kept are the first ones, up to the bound.
    for (xmlNodePtr node = Along(context, following); node; node = Along(node, following)) {
      if (!Matches(test, node, false)) continue;
      if (!Keeps(kinds, static_cast<double>(nodes.size() + 1), 0, value)) break;
      nodes.push_back(node);
    }
    if (!following) std::reverse(nodes.begin(), nodes.end());
    PushNodes(parser, nodes);
    return;
  }
  const double count = TailCount(kinds, value);
  if (count >= 0 &&
      CollectTail(parser, context, following, test, code, std::isinf(count) ? SIZE_MAX : static_cast<size_t>(count),
                  &nodes)) {
    PushNodes(parser, nodes);
    return;
  }
  // The whole axis, and each position tested as libxml2 tests it.
  nodes.clear();
  const std::vector<xmlNodePtr> axis = Axis(context, following, test);
  const double size = static_cast<double>(axis.size());
  for (size_t i = 0; i < axis.size(); ++i)
    if (Keeps(kinds, static_cast<double>(i + 1), size, value)) nodes.push_back(axis[i]);
  if (!following) std::reverse(nodes.begin(), nodes.end());
  PushNodes(parser, nodes);
}

// The first child of `node` as libxml2's child axis (xmlXPathNextChild)
// finds it: none for attributes, namespace nodes and declarations.
xmlNodePtr FirstChild(xmlNodePtr node) {
  switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_ENTITY_REF_NODE:
    case XML_ENTITY_NODE:
    case XML_PI_NODE:
    case XML_COMMENT_NODE:
    case XML_NOTATION_NODE:
    case XML_DTD_NODE:
    case XML_DOCUMENT_NODE:
    case XML_DOCUMENT_TYPE_NODE:
    case XML_DOCUMENT_FRAG_NODE:
    case XML_HTML_DOCUMENT_NODE:
      return node->children;
    default:
      return nullptr;
  }
}

// union-of-steps(step, step...), each step an axis letter (c or a) and a
// node test.
void UnionOfSteps(xmlXPathParserContextPtr parser, int nargs) {
  // Called for every node an identity-like template copies, on few
  // children mostly: no heap but the node-set's own.
  constexpr int kMostTests = 16;
  if (nargs < 1 || nargs > kMostTests) {
    xmlXPathErr(parser, XPATH_INVALID_ARITY);
    return;
  }
  NodeTest children[kMostTests], attributes[kMostTests];
  int child_tests = 0, attribute_tests = 0;
  XPathObjectPtr texts[kMostTests];
  for (int i = nargs - 1; i >= 0; --i) {
    texts[i].reset(valuePop(parser));
    if (!texts[i] || texts[i]->type != XPATH_STRING || !texts[i]->stringval || !*texts[i]->stringval) {
      xmlXPathErr(parser, XPATH_INVALID_TYPE);
      return;
    }
  }
  for (int i = 0; i < nargs; ++i) {
    const std::string_view code(reinterpret_cast<const char*>(texts[i]->stringval));
    if (code[0] == 'a') {
      attributes[attribute_tests++] = ParseNodeTest(code.substr(1));
    } else {
      children[child_tests++] = ParseNodeTest(code.substr(1));
    }
  }
  const auto any = [](const NodeTest* tests, int count, xmlNodePtr node, bool attribute_axis) {
    for (int i = 0; i < count; ++i)
      if (Matches(tests[i], node, attribute_axis)) return true;
    return false;
  };
  xmlNodePtr context = parser->context->node;
  xmlNodeSetPtr set = xmlXPathNodeSetCreate(nullptr);
  if (set && context && context->type == XML_ELEMENT_NODE && attribute_tests) {
    for (xmlAttrPtr attr = context->properties; attr; attr = attr->next) {
      const xmlNodePtr node = reinterpret_cast<xmlNodePtr>(attr);
      if (any(attributes, attribute_tests, node, true)) xmlXPathNodeSetAddUnique(set, node);
    }
  }
  if (set && context && child_tests) {
    for (xmlNodePtr child = FirstChild(context); child; child = child->next)
      if (any(children, child_tests, child, false)) xmlXPathNodeSetAddUnique(set, child);
  }
  valuePush(parser, xmlXPathWrapNodeSet(set));
}

}  // namespace

std::string RewriteAxes(const std::string& expr, const std::string& prefix) {
  Tokens tokens;
  if (!TokenizeXPath(expr, &tokens)) return expr;
  std::string out;
  size_t copied = 0;  // the text up to here is in `out`
  for (size_t i = 0; i < tokens.size();) {
    std::string call;
    size_t end = 0;
    if (MatchSiblingRange(expr, tokens, i, prefix, &call, &end) || MatchUnion(tokens, i, prefix, &call, &end)) {
      out += expr.substr(copied, tokens[i].begin - copied) + call;
      copied = tokens[end - 1].end;
      i = end;
      continue;
    }
    ++i;
  }
  return out + expr.substr(copied);
}

std::string RewritePatternPredicates(const std::string& pattern, const std::string& prefix) {
  Tokens tokens;
  if (!TokenizeXPath(pattern, &tokens)) return pattern;
  std::string out;
  size_t copied = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (!tokens[i].IsPunct("[")) continue;
    const size_t close = ClosingToken(tokens, i);
    if (close == std::string::npos) return pattern;
    const size_t inside = tokens[i].end;
    const std::string predicate = pattern.substr(inside, tokens[close].begin - inside);
    out += pattern.substr(copied, inside - copied) + RewriteAxes(predicate, prefix);
    copied = tokens[close].begin;
    i = close;
  }
  return out + pattern.substr(copied);
}

void RegisterAxes(xsltTransformContextPtr transform) {
  xsltRegisterExtFunction(transform, BAD_CAST kSiblingRange, FastPathsNamespace(), SiblingRange);
  xsltRegisterExtFunction(transform, BAD_CAST kUnionOfSteps, FastPathsNamespace(), UnionOfSteps);
}

}  // namespace engine
