// A path from the root, `//glossary/item[@name = @ref]`, selects the same
// nodes wherever it is evaluated in one document, but libxml2 walks the
// document for it every time: once for every node that a template or a
// predicate runs it for. Where nothing in the path can change between two
// evaluations (no variable, no current(), no generated id, no extension
// function), the rewritten call evaluates it once per document, as libxml2
// would, and hands out a copy of that node-set from then on. Only documents
// that live as long as the transformation keep their node-sets (the source
// and what document() read); a result tree fragment's nodes are freed, and
// their addresses used again.
#include <libxml/xpathInternals.h>
#include <libxslt/extensions.h>
#include <libxslt/xsltutils.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/fast_paths/fast_paths.h"
#include "platform/engine/fast_paths/xpath_tokens.h"
#include "platform/engine/libxml.h"

namespace engine {
namespace {

// The functions whose value, inside a path from the root, depends only on
// the nodes of that document: XPath's own and XSLT's but current(),
// generate-id() (Debian's libxslt numbers ids in the order of its calls)
// and document().
bool IsSteadyFunction(std::string_view name) {
  static const char* const kSteady[] = {
      "last", "position", "count", "id", "local-name", "namespace-uri", "name", "string", "concat",
      "starts-with", "contains", "substring-before", "substring-after", "substring", "string-length",
      "normalize-space", "translate", "boolean", "not", "true", "false", "lang", "number", "sum", "floor",
      "ceiling", "round", "key", "format-number", "unparsed-entity-uri", "system-property",
      "element-available", "function-available"};
  for (const char* steady : kSteady)
    if (name == steady) return true;
  return false;
}

// The functions named with `prefix` are tavrel's own: steady too, all but
// the filter, whose text may name variables or current() unseen.
bool IsSteady(const XPathToken& token, const std::string& prefix) {
  if (IsSteadyFunction(token.text)) return true;
  if (token.text.size() <= prefix.size() + 1 || token.text.compare(0, prefix.size(), prefix) != 0 ||
      token.text[prefix.size()] != ':')
    return false;
  const std::string_view local = token.text.substr(prefix.size() + 1);
  for (const char* own : {kFirstOfKey, kIsFirstOfKey, kCountPrecedingSiblings, kSumPrecedingSiblings,
                          kSiblingRange, kUnionOfSteps, kRootPath})
    if (local == own) return true;
  return false;
}

// libxml2 sorts the nodes of a path where it stands as a whole
// expression, an argument or in brackets, and reads them in no order where
// it is a predicate or an operand of a comparison or of `and` and `or`:
// there a path handed out sorted is the same. Elsewhere (a union's operand)
// the order before the sort may show: libxml2's comparison of namespace
// nodes, and of nodes it cannot tell apart, keeps the order they came in.
// Whether the path may start after `token` (`opens`) or end before it.
bool IsOrderFree(const XPathToken& token, bool opens) {
  static const char* const kFree[] = {"=", "!=", "<", "<=", ">", ">=", "and", "or"};
  if (token.kind == XPathToken::kOperator) {
    for (const char* free : kFree)
      if (token.text == free) return true;
    return false;
  }
  return token.IsPunct(",") || (opens ? token.IsPunct("(") || token.IsPunct("[")
                                      : token.IsPunct(")") || token.IsPunct("]"));
}

// The index after the path from the root that starts at `start`, or
// `start` itself where it is not one that may be evaluated once: the
// tokens up to an operator other than `/` and `//`, a `,` or a closing
// bracket at its own depth.
size_t SteadyRootPathEnd(const std::vector<XPathToken>& tokens, size_t start, const std::string& prefix) {
  if (start > 0 && !IsOrderFree(tokens[start - 1], true)) return start;
  int depth = 0;
  bool costly = false;  // a walk down the tree or a predicate
  size_t i = start;
  for (; i < tokens.size(); ++i) {
    const XPathToken& token = tokens[i];
    if (token.IsPunct("(") || token.IsPunct("[")) {
      if (depth == 0 && token.IsPunct("[")) costly = true;
      ++depth;
      continue;
    }
    if (token.IsPunct(")") || token.IsPunct("]")) {
      if (depth == 0) break;
      --depth;
      continue;
    }
    if (token.IsOperator("//")) costly = true;
    if (token.kind == XPathToken::kVariable) return start;
    if (token.kind == XPathToken::kFunction && !IsSteady(token, prefix)) return start;
    if (depth > 0) continue;
    if (token.IsPunct(",")) break;
    if (token.kind == XPathToken::kOperator && !token.IsOperator("/") && !token.IsOperator("//")) break;
    // Only steps at the path's own depth, and none that selects attributes
    // or namespace nodes, whose order libxml2 does not keep to.
    if (token.kind == XPathToken::kLiteral || token.kind == XPathToken::kNumber ||
        token.kind == XPathToken::kFunction || token.IsPunct("@") || token.Is(XPathToken::kAxis, "attribute") ||
        token.Is(XPathToken::kAxis, "namespace"))
      return start;
  }
  if (!costly || depth != 0 || (i < tokens.size() && !IsOrderFree(tokens[i], false))) return start;
  return i;
}

// `text` as an XPath literal, or empty where it holds both quotes.
std::string Quoted(const std::string& text) {
  for (const char quote : {'\'', '"'}) {
    if (text.find(quote) != std::string::npos) continue;
    std::string literal(1, quote);
    literal += text;
    literal += quote;
    return literal;
  }
  return "";
}

void RootPath(xmlXPathParserContextPtr parser, int nargs) {
  xsltTransformContextPtr transform = xsltXPathGetTransformContext(parser);
  FastPaths* paths = FastPaths::Of(transform);
  if ((nargs != 1 && nargs != 2) || !paths) {
    xmlXPathErr(parser, XPATH_INVALID_ARITY);
    return;
  }
  // A second argument: the number of the nodes, for count(), without a copy.
  bool counted = false;
  if (nargs == 2) {
    XmlText what(xmlXPathPopString(parser));
    counted = true;
  }
  XmlText text(xmlXPathPopString(parser));
  if (!text) {
    xmlXPathErr(parser, XPATH_INVALID_TYPE);
    return;
  }
  xmlXPathContextPtr context = parser->context;
  // A prefixed name means what the namespaces in scope bind it to.
  std::string key = reinterpret_cast<const char*>(text.get());
  if (strchr(reinterpret_cast<const char*>(text.get()), ':')) AddNamespacesInScope(context, &key);
  XPathObjectPtr* kept = paths->Lasts(context->doc) ? &paths->root_path(context->doc, key) : nullptr;
  XPathObjectPtr fresh;
  if (!kept || !*kept) {
    // Evaluated as the path was where it stood.
    fresh.reset(EvaluateKeepingContext(context, &paths->evaluated(key), reinterpret_cast<const char*>(text.get())));
    if (!fresh || fresh->type != XPATH_NODESET) {
      // libxml2 has reported why; the expression fails as it would have.
      parser->error = XPATH_EXPR_ERROR;
      return;
    }
    if (kept) *kept = std::move(fresh);
  }
  const xmlNodeSetPtr nodes = (kept ? *kept : fresh)->nodesetval;
  if (counted) {
    valuePush(parser, xmlXPathNewFloat(nodes ? nodes->nodeNr : 0));
    return;
  }
  if (!kept) {
    valuePush(parser, fresh.release());
    return;
  }
  // The copy of a set without namespace nodes (no path from the root that
  // is taken ends on that axis) is its list of nodes.
  xmlNodeSetPtr copy = xmlXPathNodeSetCreate(nullptr);
  if (copy && nodes && nodes->nodeNr > 0) {
    copy->nodeTab = static_cast<xmlNodePtr*>(xmlMalloc(nodes->nodeNr * sizeof(xmlNodePtr)));
    if (copy->nodeTab) {
      memcpy(copy->nodeTab, nodes->nodeTab, nodes->nodeNr * sizeof(xmlNodePtr));
      copy->nodeNr = copy->nodeMax = nodes->nodeNr;
    }
  }
  valuePush(parser, xmlXPathWrapNodeSet(copy));
}

}  // namespace

bool MayHoldRootPath(const char* text) {
  if (!strstr(text, "//") && !strchr(text, '[')) return false;
  for (const char* slash = strchr(text, '/'); slash; slash = strchr(slash + 1, '/')) {
    const char* before = slash;
    while (before > text && (before[-1] == ' ' || before[-1] == '\t' || before[-1] == '\n' || before[-1] == '\r'))
      --before;
    if (before == text || strchr("([,=<>|+-*", before[-1])) return true;
    // An operator's name before it: `and //a`.
    const char* word = before;
    while (word > text && ((word[-1] >= 'a' && word[-1] <= 'z'))) --word;
    const std::string_view name(word, before - word);
    if (name == "and" || name == "or" || name == "div" || name == "mod") return true;
  }
  return false;
}

std::string RewriteRootPaths(const std::string& expr, const std::string& prefix) {
  std::vector<XPathToken> tokens;
  if (!TokenizeXPath(expr, &tokens)) return expr;
  std::string out;
  size_t copied = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (!(tokens[i].IsOperator("/") || tokens[i].IsOperator("//"))) continue;
    const size_t end = SteadyRootPathEnd(tokens, i, prefix);
    if (end == i) continue;
    const std::string path = expr.substr(tokens[i].begin, tokens[end - 1].end - tokens[i].begin);
    // libxml2 may evaluate a whole expression that is a plain path as a
    // stream of the document, never a part of one: a part is taken where
    // its text cannot be, with a bracket in it.
    const bool whole = i == 0 && end == tokens.size();
    if (!whole && path.find_first_of("[(") == std::string::npos) continue;
    const std::string literal = Quoted(path);
    if (literal.empty()) continue;
    // count() of the path is its number of nodes, made without a copy.
    const bool count = i >= 2 && tokens[i - 1].IsPunct("(") && tokens[i - 2].Is(XPathToken::kFunction, "count") &&
                       end < tokens.size() && tokens[end].IsPunct(")");
    const size_t from = count ? i - 2 : i, to = count ? end + 1 : end;
    out.append(expr, copied, tokens[from].begin - copied);
    out += prefix;
    out += ':';
    out += kRootPath;
    out += '(';
    out += literal;
    if (count) out += ", 'count'";
    out += ')';
    copied = tokens[to - 1].end;
    i = to - 1;
  }
  return copied ? out + expr.substr(copied) : expr;
}

void RegisterRootPath(xsltTransformContextPtr transform) {
  xsltRegisterExtFunction(transform, BAD_CAST kRootPath, FastPathsNamespace(), RootPath);
}

}  // namespace engine
