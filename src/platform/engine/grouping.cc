// Muenchian grouping: `key('name', expr)[1]` copies the whole group on every
// call only to keep its first node. The rewritten call looks the group up in
// libxslt's key table and returns that first node: libxslt's own result,
// since a predicate on a function's node-set keeps the set's own order.
#include <libxml/xpathInternals.h>
#include <libxslt/documents.h>
#include <libxslt/extensions.h>
#include <libxslt/functions.h>
#include <libxslt/keys.h>
#include <libxslt/xsltutils.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/fast_paths.h"
#include "platform/engine/libxml.h"

namespace engine {
namespace {

constexpr char kFunctionName[] = "first-of-key";
constexpr char kTestName[] = "is-first-of-key";

struct XmlFree {
  void operator()(void* p) const { xmlFree(p); }
};
using XmlText = std::unique_ptr<xmlChar, XmlFree>;
using XPathObject = std::unique_ptr<xmlXPathObject, Deleter<xmlXPathFreeObject>>;
using XPathCompiled = std::unique_ptr<xmlXPathCompExpr, Deleter<xmlXPathFreeCompExpr>>;
using XPathContext = std::unique_ptr<xmlXPathContext, Deleter<xmlXPathFreeContext>>;

// The string value key() looks up for `value`, or false where libxslt's
// key() does more than one look-up (a node-set of several nodes, a result
// tree fragment). An empty node-set looks up nothing.
bool KeyValue(xmlXPathObjectPtr value, XmlText* text, bool* none) {
  *none = false;
  switch (value->type) {
    case XPATH_STRING:
    case XPATH_NUMBER:
    case XPATH_BOOLEAN:
      text->reset(xmlXPathCastToString(value));
      return *text != nullptr;
    case XPATH_NODESET:
      if (!value->nodesetval || value->nodesetval->nodeNr == 0) {
        *none = true;
        return true;
      }
      if (value->nodesetval->nodeNr > 1) return false;
      text->reset(xmlXPathCastNodeToString(value->nodesetval->nodeTab[0]));
      return *text != nullptr;
    default:
      return false;
  }
}

// libxslt's record of the document that holds `node`, as key() finds it, or
// null where key() would have to create or report something.
xsltDocumentPtr KeyDocument(xsltTransformContextPtr transform, xmlNodePtr node) {
  if (!node || node->type == XML_NAMESPACE_DECL || !node->doc) return nullptr;
  xmlDocPtr doc = node->doc;
  if (transform->document && transform->document->doc == doc) return transform->document;
  if (doc->name && doc->name[0] == ' ') return static_cast<xsltDocumentPtr>(doc->_private);
  return xsltFindDocument(transform, doc);
}

// Finds the first node of the group, as key() followed by [1] would; false
// where libxslt's own key() must run instead.
bool FindFirstOfKey(xmlXPathParserContextPtr parser, xmlXPathObjectPtr name,
                    xmlXPathObjectPtr value, xmlNodePtr* first) {
  *first = nullptr;
  xsltTransformContextPtr transform = xsltXPathGetTransformContext(parser);
  if (!transform || name->type != XPATH_STRING || !name->stringval ||
      xmlStrchr(name->stringval, ':'))
    return false;
  XmlText text;
  bool none = false;
  if (!KeyValue(value, &text, &none)) return false;
  if (none) return true;
  xsltDocumentPtr document = KeyDocument(transform, parser->context->node);
  if (!document) return false;
  xsltDocumentPtr previous = transform->document;
  transform->document = document;
  BuildKeyTables(transform, document);
  xmlNodeSetPtr group = xsltGetKey(transform, name->stringval, nullptr, text.get());
  transform->document = previous;
  if (group && group->nodeNr > 0) *first = group->nodeTab[0];
  return true;
}

void FirstOfKey(xmlXPathParserContextPtr parser, int nargs) {
  if (nargs != 2) {
    xmlXPathErr(parser, XPATH_INVALID_ARITY);
    return;
  }
  XPathObject value(valuePop(parser));
  XPathObject name(valuePop(parser));
  if (!value || !name) {
    xmlXPathErr(parser, XPATH_INVALID_OPERAND);
    return;
  }
  xmlNodePtr first = nullptr;
  if (FindFirstOfKey(parser, name.get(), value.get(), &first)) {
    valuePush(parser, xmlXPathNewNodeSet(first));
    return;
  }
  // Anything else is libxslt's own key(), cut to its first node.
  const int depth = parser->valueNr;
  valuePush(parser, name.release());
  valuePush(parser, value.release());
  xsltKeyFunction(parser, 2);
  if (parser->error != XPATH_EXPRESSION_OK || parser->valueNr != depth + 1 || !parser->value ||
      parser->value->type != XPATH_NODESET)
    return;
  XPathObject group(valuePop(parser));
  xmlNodeSetPtr nodes = group->nodesetval;
  valuePush(parser, xmlXPathNewNodeSet(nodes && nodes->nodeNr > 0 ? nodes->nodeTab[0] : nullptr));
}

// Whether the context node is the first node of the key's group: what
// `generate-id() = generate-id(key('name', expr)[1])` tells.
void IsFirstOfKey(xmlXPathParserContextPtr parser, int nargs) {
  xmlNodePtr context = parser->context->node;
  const int depth = parser->valueNr - nargs;
  FirstOfKey(parser, nargs);
  if (parser->error != XPATH_EXPRESSION_OK || parser->valueNr != depth + 1) return;
  XPathObject first(valuePop(parser));
  const bool same = first && first->type == XPATH_NODESET && first->nodesetval &&
                    first->nodesetval->nodeNr == 1 && first->nodesetval->nodeTab[0] == context;
  valuePush(parser, xmlXPathNewBoolean(same));
}

// --- The rewrite of the stylesheet document --------------------------------

bool IsNameChar(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.' || c >= 0x80;
}

size_t SkipSpace(const std::string& s, size_t i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  return i;
}

// The index after the string literal that starts at `i`, or npos.
size_t LiteralEnd(const std::string& s, size_t i) {
  const size_t close = s.find(s[i], i + 1);
  return close == std::string::npos ? close : close + 1;
}

// The index of the ',' or ')' that ends the argument starting at `i`, or npos.
size_t ArgumentEnd(const std::string& s, size_t i) {
  int depth = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '\'' || c == '"') {
      i = LiteralEnd(s, i);
      if (i == std::string::npos) return i;
      continue;
    }
    if (c == '(' || c == '[') ++depth;
    if (c == ')' || c == ']') {
      if (depth == 0) return c == ')' ? i : std::string::npos;
      --depth;
    }
    if (c == ',' && depth == 0) return i;
    ++i;
  }
  return std::string::npos;
}

// Matches `key ( 'name' , expr ) [ 1 ]` at `at`, where `key` starts a
// function name. On a match, `*name_end` is the index after the name's
// literal, `*close` the index of the call's ')' and `*end` the index after
// the predicate.
bool MatchFirstOfKey(const std::string& s, size_t at, size_t* name_start, size_t* close,
                     size_t* end) {
  if (s.compare(at, 3, "key") != 0) return false;
  if (at > 0) {
    const unsigned char before = s[at - 1];
    if (IsNameChar(before) || before == ':' || before == '$' || before == '@') return false;
  }
  size_t i = SkipSpace(s, at + 3);
  if (i >= s.size() || s[i] != '(') return false;
  i = SkipSpace(s, i + 1);
  if (i >= s.size() || (s[i] != '\'' && s[i] != '"')) return false;
  *name_start = i;
  const size_t name_end = LiteralEnd(s, i);
  if (name_end == std::string::npos || name_end == i + 2) return false;
  for (size_t k = i + 1; k + 1 < name_end; ++k)
    if (!IsNameChar(s[k])) return false;
  i = SkipSpace(s, name_end);
  if (i >= s.size() || s[i] != ',') return false;
  const size_t argument = i + 1;
  i = ArgumentEnd(s, argument);
  if (i == std::string::npos || s[i] != ')' || SkipSpace(s, argument) == i) return false;
  *close = i;
  i = SkipSpace(s, i + 1);
  if (i >= s.size() || s[i] != '[') return false;
  i = SkipSpace(s, i + 1);
  if (i >= s.size() || s[i] != '1') return false;
  i = SkipSpace(s, i + 1);
  if (i >= s.size() || s[i] != ']') return false;
  *end = i + 1;
  return true;
}

bool IsWordAt(const std::string& s, size_t at, const char* word) {
  const size_t n = strlen(word);
  return s.compare(at, n, word) == 0 && (at + n >= s.size() || !IsNameChar(s[at + n]));
}

// Whether an operand of `=` that starts at `at` is the whole left side:
// nothing but an opening bracket, a comma, `and` or `or` before it.
bool StartsComparison(const std::string& s, size_t at) {
  size_t i = at;
  while (i > 0 && (s[i - 1] == ' ' || s[i - 1] == '\t' || s[i - 1] == '\n' || s[i - 1] == '\r')) --i;
  if (i == 0 || s[i - 1] == '[' || s[i - 1] == '(' || s[i - 1] == ',') return true;
  for (const char* word : {"and", "or"}) {
    const size_t n = strlen(word);
    if (i >= n && s.compare(i - n, n, word) == 0 && (i == n || !IsNameChar(s[i - n - 1])) && i < at)
      return true;
  }
  return false;
}

// Whether the comparison that ends at `end` is the whole operand there.
bool EndsComparison(const std::string& s, size_t end) {
  const size_t i = SkipSpace(s, end);
  return i >= s.size() || s[i] == ']' || s[i] == ')' || s[i] == ',' ||
         (i > end && (IsWordAt(s, i, "and") || IsWordAt(s, i, "or")));
}

// `generate-id()` or `generate-id(.)` at `at`.
bool MatchOwnId(const std::string& s, size_t at, size_t* end) {
  if (s.compare(at, 11, "generate-id") != 0) return false;
  size_t i = SkipSpace(s, at + 11);
  if (i >= s.size() || s[i] != '(') return false;
  i = SkipSpace(s, i + 1);
  if (i < s.size() && s[i] == '.') i = SkipSpace(s, i + 1);
  if (i >= s.size() || s[i] != ')') return false;
  *end = i + 1;
  return true;
}

// `generate-id(key('name', expr)[1])` at `at`.
bool MatchFirstId(const std::string& s, size_t at, size_t* name_start, size_t* close, size_t* end) {
  if (s.compare(at, 11, "generate-id") != 0) return false;
  size_t i = SkipSpace(s, at + 11);
  if (i >= s.size() || s[i] != '(') return false;
  size_t key_end = 0;
  if (!MatchFirstOfKey(s, SkipSpace(s, i + 1), name_start, close, &key_end)) return false;
  i = SkipSpace(s, key_end);
  if (i >= s.size() || s[i] != ')') return false;
  *end = i + 1;
  return true;
}

// `count(preceding-sibling::name)` at `at`, where `count` starts a function
// name; `*name` is the name, or `*`.
bool MatchSiblingCount(const std::string& s, size_t at, std::string* name, size_t* end) {
  if (s.compare(at, 5, "count") != 0) return false;
  if (at > 0) {
    const unsigned char before = s[at - 1];
    if (IsNameChar(before) || before == ':' || before == '$' || before == '@') return false;
  }
  size_t i = SkipSpace(s, at + 5);
  if (i >= s.size() || s[i] != '(') return false;
  i = SkipSpace(s, i + 1);
  if (s.compare(i, 17, "preceding-sibling") != 0) return false;
  i = SkipSpace(s, i + 17);
  if (s.compare(i, 2, "::") != 0) return false;
  i = SkipSpace(s, i + 2);
  const size_t start = i;
  if (i < s.size() && s[i] == '*') {
    ++i;
  } else {
    // An NCName: a letter or '_' first, then name characters.
    if (i >= s.size() || !IsNameChar(s[i]) || s[i] == '-' || s[i] == '.' ||
        (s[i] >= '0' && s[i] <= '9'))
      return false;
    while (i < s.size() && IsNameChar(s[i])) ++i;
  }
  *name = s.substr(start, i - start);
  i = SkipSpace(s, i);
  if (i >= s.size() || s[i] != ')') return false;
  *end = i + 1;
  return true;
}

// `=` with its spaces at `at`, and where the right side starts.
bool MatchEquals(const std::string& s, size_t at, size_t* right) {
  const size_t i = SkipSpace(s, at);
  if (i >= s.size() || s[i] != '=') return false;
  *right = SkipSpace(s, i + 1);
  return true;
}

// Either order of `generate-id() = generate-id(key('name', expr)[1])` at
// `at`, as a whole operand.
bool MatchGroupTest(const std::string& s, size_t at, size_t* name_start, size_t* close,
                    size_t* end) {
  if (!StartsComparison(s, at)) return false;
  size_t left_end = 0, right = 0;
  if (MatchOwnId(s, at, &left_end) && MatchEquals(s, left_end, &right) &&
      MatchFirstId(s, right, name_start, close, end))
    return EndsComparison(s, *end);
  return MatchFirstId(s, at, name_start, close, &left_end) && MatchEquals(s, left_end, &right) &&
         MatchOwnId(s, right, end) && EndsComparison(s, *end);
}

void Quiet(void*, xmlErrorPtr) {}

bool Compiles(const std::string& expr) {
  XPathContext context(xmlXPathNewContext(nullptr));
  if (!context) return false;
  context->error = Quiet;
  XPathCompiled compiled(xmlXPathCtxtCompile(context.get(), BAD_CAST expr.c_str()));
  return compiled != nullptr;
}

bool IsXslt(xmlNodePtr node, const char* name) {
  return node->type == XML_ELEMENT_NODE && node->ns &&
         xmlStrEqual(node->ns->href, XSLT_NAMESPACE) &&
         (!name || xmlStrEqual(node->name, BAD_CAST name));
}

template <class Visit>
void ForEachElement(xmlNodePtr node, const Visit& visit) {
  for (; node; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    visit(node);
    ForEachElement(node->children, visit);
  }
}

// A stylesheet that reads itself with document('') would see the rewrite.
bool MayReadItself(xmlNodePtr root) {
  bool found = false;
  ForEachElement(root, [&](xmlNodePtr element) {
    for (xmlAttrPtr attr = element->properties; attr && !found; attr = attr->next) {
      XmlText value(xmlNodeListGetString(element->doc, attr->children, 1));
      const std::string text = value ? reinterpret_cast<const char*>(value.get()) : "";
      for (size_t at = text.find("document"); at != std::string::npos && !found;
           at = text.find("document", at + 1)) {
        const size_t next = SkipSpace(text, at + 8);
        found = next < text.size() && text[next] == '(';
      }
    }
  });
  return found;
}

// A prefix that no element of the document declares.
std::string UnusedPrefix(xmlNodePtr root) {
  for (int n = 0;; ++n) {
    const std::string prefix = "tavrel-fast" + (n ? std::to_string(n) : std::string());
    bool used = false;
    ForEachElement(root, [&](xmlNodePtr element) {
      for (xmlNsPtr ns = element->nsDef; ns; ns = ns->next)
        if (ns->prefix && prefix == reinterpret_cast<const char*>(ns->prefix)) used = true;
    });
    if (!used) return prefix;
  }
}

}  // namespace

std::string RewriteFirstOfKeyCalls(const std::string& expr, const std::string& prefix,
                                   bool group_tests) {
  std::string out;
  size_t i = 0;
  while (i < expr.size()) {
    const char c = expr[i];
    if (c == '\'' || c == '"') {
      const size_t end = LiteralEnd(expr, i);
      if (end == std::string::npos) return out + expr.substr(i);
      out += expr.substr(i, end - i);
      i = end;
      continue;
    }
    size_t name_start = 0, close = 0, end = 0;
    std::string sibling;
    if (c == 'c' && MatchSiblingCount(expr, i, &sibling, &end)) {
      out += prefix + ":" + kCountPrecedingSiblings + "('" + sibling + "')";
      i = end;
      continue;
    }
    const bool test = group_tests && c == 'g' && MatchGroupTest(expr, i, &name_start, &close, &end);
    if (test || (c == 'k' && MatchFirstOfKey(expr, i, &name_start, &close, &end))) {
      out += prefix + ":" + (test ? kTestName : kFunctionName) + "(" +
             RewriteFirstOfKeyCalls(expr.substr(name_start, close - name_start), prefix,
                                    group_tests) +
             ")";
      i = end;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

void RewriteFirstOfKey(xmlDocPtr stylesheet) {
  xmlNodePtr root = xmlDocGetRootElement(stylesheet);
  // A literal result element as the stylesheet would carry the added
  // namespace into the result.
  if (!root || !(IsXslt(root, "stylesheet") || IsXslt(root, "transform")) || MayReadItself(root))
    return;
  const std::string prefix = UnusedPrefix(root);
  struct Rewrite {
    xmlNodePtr element;
    const char* attribute;
    std::string keys_only, with_tests;
  };
  std::vector<Rewrite> rewrites;
  // libxslt numbers generate-id()'s values in the order of its calls, so a
  // comparison of two of them may be left out only where no value is ever
  // seen: no other call of it, here or in another module, or in a text
  // evaluated at run time.
  bool ids_unseen = true;
  ForEachElement(root, [&](xmlNodePtr element) {
    if (IsXslt(element, "import") || IsXslt(element, "include")) ids_unseen = false;
    const bool tests = IsXslt(element, "if") || IsXslt(element, "when");
    const char* rewritten = IsXslt(element, nullptr) ? (tests ? "test" : "select") : nullptr;
    for (xmlAttrPtr attr = element->properties; attr; attr = attr->next) {
      XmlText value(xmlNodeListGetString(element->doc, attr->children, 1));
      if (!value) continue;
      std::string expr = reinterpret_cast<const char*>(value.get());
      if (rewritten && !attr->ns && xmlStrEqual(attr->name, BAD_CAST rewritten) &&
          (expr.find("key") != std::string::npos ||
           expr.find("preceding-sibling") != std::string::npos) &&
          Compiles(expr)) {
        Rewrite rewrite{element, rewritten, RewriteFirstOfKeyCalls(expr, prefix, false),
                        RewriteFirstOfKeyCalls(expr, prefix, true)};
        if (rewrite.with_tests != expr) {
          expr = rewrite.with_tests;
          rewrites.push_back(std::move(rewrite));
        }
      }
      if (expr.find("generate-id") != std::string::npos || expr.find("evaluate") != std::string::npos)
        ids_unseen = false;
    }
  });
  bool rewritten = false;
  for (const Rewrite& rewrite : rewrites) {
    const std::string& text = ids_unseen ? rewrite.with_tests : rewrite.keys_only;
    XmlText value(xmlGetNoNsProp(rewrite.element, BAD_CAST rewrite.attribute));
    if (value && text == reinterpret_cast<const char*>(value.get())) continue;
    xmlSetProp(rewrite.element, BAD_CAST rewrite.attribute, BAD_CAST text.c_str());
    rewritten = true;
  }
  if (!rewritten) return;
  xmlNewNs(root, kFastPathsNamespace, BAD_CAST prefix.c_str());
  XmlText excluded(xmlGetNoNsProp(root, BAD_CAST "exclude-result-prefixes"));
  std::string list = excluded ? reinterpret_cast<const char*>(excluded.get()) : "";
  list += (list.empty() ? "" : " ") + prefix;
  xmlSetProp(root, BAD_CAST "exclude-result-prefixes", BAD_CAST list.c_str());
}

void RegisterFirstOfKey(xsltTransformContextPtr transform) {
  xsltRegisterExtFunction(transform, BAD_CAST kFunctionName, kFastPathsNamespace, FirstOfKey);
  xsltRegisterExtFunction(transform, BAD_CAST kTestName, kFastPathsNamespace, IsFirstOfKey);
}

}  // namespace engine
