// The stylesheet document, before it is compiled: the idioms that the fast
// paths answer are rewritten into calls of tavrel's own functions, in a
// namespace that the stylesheet's root declares and excludes from the
// result.
#include <libxml/xpathInternals.h>
#include <libxslt/xsltutils.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/fast_paths/fast_paths.h"
#include "platform/engine/fast_paths/filters.h"
#include "platform/engine/libxml.h"

namespace engine {
namespace {

using XPathContext = std::unique_ptr<xmlXPathContext, Deleter<xmlXPathFreeContext>>;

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

// Whether `name` starts at `at` as the whole of an unprefixed name: not the
// end of a longer name, a prefixed one, a variable or an attribute.
bool IsFunctionNameAt(const std::string& s, size_t at, const char* name) {
  if (s.compare(at, strlen(name), name) != 0) return false;
  if (at == 0) return true;
  const unsigned char before = s[at - 1];
  return !IsNameChar(before) && before != ':' && before != '$' && before != '@';
}

bool IsWordAt(const std::string& s, size_t at, const char* word) {
  const size_t n = strlen(word);
  return s.compare(at, n, word) == 0 && (at + n >= s.size() || !IsNameChar(s[at + n]));
}

// Matches `[1]` or `[position() = 1]`, with any spacing, at `at`; `*end` is
// the index after it.
bool MatchFirstPredicate(const std::string& s, size_t at, size_t* end) {
  size_t i = SkipSpace(s, at);
  if (i >= s.size() || s[i] != '[') return false;
  i = SkipSpace(s, i + 1);
  if (IsWordAt(s, i, "position")) {
    i = SkipSpace(s, i + 8);
    if (i >= s.size() || s[i] != '(') return false;
    i = SkipSpace(s, i + 1);
    if (i >= s.size() || s[i] != ')') return false;
    i = SkipSpace(s, i + 1);
    if (i >= s.size() || s[i] != '=') return false;
    i = SkipSpace(s, i + 1);
  }
  if (i >= s.size() || s[i] != '1' || (i + 1 < s.size() && (IsNameChar(s[i + 1]) || s[i + 1] == '.')))
    return false;
  i = SkipSpace(s, i + 1);
  if (i >= s.size() || s[i] != ']') return false;
  *end = i + 1;
  return true;
}

// Whether the literal from `start` to `end` (its quotes included) holds a
// name, prefixed or not.
bool IsQNameLiteral(const std::string& s, size_t start, size_t end) {
  bool after_colon = true;  // a name part starts here
  int colons = 0;
  for (size_t k = start + 1; k + 1 < end; ++k) {
    if (s[k] == ':') {
      if (after_colon || ++colons > 1) return false;
      after_colon = true;
      continue;
    }
    if (!IsNameChar(s[k])) return false;
    after_colon = false;
  }
  return end > start + 2 && !after_colon;
}

// Matches `key ( 'name' , expr )` at `at`, where `key` starts a function
// name. On a match, `*name_start` is the index of the name's literal,
// `*close` the index of the call's ')'.
bool MatchKeyCall(const std::string& s, size_t at, size_t* name_start, size_t* close) {
  if (!IsFunctionNameAt(s, at, "key")) return false;
  size_t i = SkipSpace(s, at + 3);
  if (i >= s.size() || s[i] != '(') return false;
  i = SkipSpace(s, i + 1);
  if (i >= s.size() || (s[i] != '\'' && s[i] != '"')) return false;
  *name_start = i;
  const size_t name_end = LiteralEnd(s, i);
  if (name_end == std::string::npos || !IsQNameLiteral(s, i, name_end)) return false;
  i = SkipSpace(s, name_end);
  if (i >= s.size() || s[i] != ',') return false;
  const size_t argument = i + 1;
  i = ArgumentEnd(s, argument);
  if (i == std::string::npos || s[i] != ')' || SkipSpace(s, argument) == i) return false;
  *close = i;
  return true;
}

// Matches the first node of a key's group at `at`: `key('name', expr)`, or
// the same call in brackets, then `[1]` or `[position() = 1]`. On a match,
// `*name_start` and `*close` are as for MatchKeyCall and `*end` is the index
// after the predicate.
bool MatchFirstOfKey(const std::string& s, size_t at, size_t* name_start, size_t* close,
                     size_t* end) {
  if (s[at] == '(') {
    // A bracket that opens a function's arguments is no expression's.
    size_t before = at;
    while (before > 0 && (s[before - 1] == ' ' || s[before - 1] == '\t' || s[before - 1] == '\n' ||
                          s[before - 1] == '\r'))
      --before;
    if (before > 0 && (IsNameChar(s[before - 1]) || s[before - 1] == ')' || s[before - 1] == ']'))
      return false;
    if (!MatchKeyCall(s, SkipSpace(s, at + 1), name_start, close)) return false;
    const size_t i = SkipSpace(s, *close + 1);
    return i < s.size() && s[i] == ')' && MatchFirstPredicate(s, i + 1, end);
  }
  return MatchKeyCall(s, at, name_start, close) && MatchFirstPredicate(s, *close + 1, end);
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

// An unprefixed name or `*` at `at`, as a whole token: not followed by
// `:`, `(` or `::`, which would make it a prefix, a function or an axis.
bool MatchNameTest(const std::string& s, size_t at, std::string* name, size_t* end) {
  size_t i = at;
  if (i < s.size() && s[i] == '*') {
    ++i;
  } else {
    // An NCName: a letter or '_' first, then name characters.
    if (i >= s.size() || !IsNameChar(s[i]) || s[i] == '-' || s[i] == '.' ||
        (s[i] >= '0' && s[i] <= '9'))
      return false;
    while (i < s.size() && IsNameChar(s[i])) ++i;
  }
  const size_t after = SkipSpace(s, i);
  if (after < s.size() && (s[after] == ':' || s[after] == '(')) return false;
  *name = s.substr(at, i - at);
  *end = i;
  return true;
}

// `preceding-sibling::name` at `at`, with any spacing; `*name` is the
// name, an NCName or `*`, and `*end` the index after it.
bool MatchPrecedingSiblings(const std::string& s, size_t at, std::string* name, size_t* end) {
  size_t i = at;
  if (s.compare(i, 17, "preceding-sibling") != 0) return false;
  i = SkipSpace(s, i + 17);
  if (s.compare(i, 2, "::") != 0) return false;
  i = SkipSpace(s, i + 2);
  if (!MatchNameTest(s, i, name, &i)) return false;
  *end = i;
  return true;
}

// `count(preceding-sibling::name)` at `at`, where `count` starts a function
// name; `*name` is the name, or `*`.
bool MatchSiblingCount(const std::string& s, size_t at, std::string* name, size_t* end) {
  if (!IsFunctionNameAt(s, at, "count")) return false;
  size_t i = SkipSpace(s, at + 5);
  if (i >= s.size() || s[i] != '(') return false;
  if (!MatchPrecedingSiblings(s, SkipSpace(s, i + 1), name, &i)) return false;
  i = SkipSpace(s, i);
  if (i >= s.size() || s[i] != ')') return false;
  *end = i + 1;
  return true;
}

// `sum(preceding-sibling::name)`, `sum(preceding-sibling::name/child)` or
// `sum(preceding-sibling::name/@attribute)` at `at`, where `sum` starts a
// function name; `*name` is the name or `*`, `*part` the child's name or
// `*`, `@` and the attribute's name, or empty.
bool MatchSiblingSum(const std::string& s, size_t at, std::string* name, std::string* part, size_t* end) {
  if (!IsFunctionNameAt(s, at, "sum")) return false;
  size_t i = SkipSpace(s, at + 3);
  if (i >= s.size() || s[i] != '(') return false;
  if (!MatchPrecedingSiblings(s, SkipSpace(s, i + 1), name, &i)) return false;
  i = SkipSpace(s, i);
  part->clear();
  if (i < s.size() && s[i] == '/' && s.compare(i, 2, "//") != 0) {
    i = SkipSpace(s, i + 1);
    const bool attribute = i < s.size() && s[i] == '@';
    if (attribute) i = SkipSpace(s, i + 1);
    std::string child;
    if (!MatchNameTest(s, i, &child, &i) || (attribute && child == "*")) return false;
    *part = (attribute ? "@" : "") + child;
    i = SkipSpace(s, i);
  }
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
  XPathCompiledPtr compiled(xmlXPathCtxtCompile(context.get(), BAD_CAST expr.c_str()));
  return compiled != nullptr;
}

bool IsNamed(xmlNodePtr node, const char* name) { return xmlStrEqual(node->name, BAD_CAST name); }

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

// Whether functions of the namespace `uri` evaluate a text as an expression.
bool EvaluatesText(const xmlChar* uri) {
  return xmlStrEqual(uri, BAD_CAST "http://exslt.org/dynamic") || xmlStrEqual(uri, BAD_CAST "http://icl.com/saxon");
}

// Whether `text` holds `part`.
bool Holds(const xmlChar* text, const std::string& part) {
  return text && xmlStrstr(text, BAD_CAST part.c_str()) != nullptr;
}

// Whether any name, value or text below `root` (itself included) holds
// `part`: a prefix named there, in a QName (function-available('p:f'),
// exclude-result-prefixes, xsl:element's name) or anywhere else, must stay
// as unbound as it was.
bool Mentions(xmlNodePtr root, const std::string& part) {
  bool found = false;
  ForEachElement(root, [&](xmlNodePtr element) {
    if (Holds(element->name, part)) found = true;
    for (xmlNsPtr ns = element->nsDef; ns; ns = ns->next)
      if (Holds(ns->prefix, part)) found = true;
    for (xmlAttrPtr attr = element->properties; attr; attr = attr->next) {
      if (found) return;
      if (Holds(attr->name, part)) found = true;
      // Most values are one text, looked at in place.
      const xmlNodePtr text = attr->children;
      if (text && !text->next && text->type == XML_TEXT_NODE) {
        if (Holds(text->content, part)) found = true;
        continue;
      }
      XmlText value(xmlNodeListGetString(element->doc, attr->children, 1));
      if (Holds(value.get(), part)) found = true;
    }
    for (xmlNodePtr child = element->children; child; child = child->next)
      if (child->type != XML_ELEMENT_NODE && Holds(child->content, part)) found = true;
  });
  return found;
}

// A prefix that the document neither declares nor names.
std::string UnusedPrefix(xmlNodePtr root) {
  for (int n = 0;; ++n) {
    const std::string prefix = "tavrel-fast" + (n ? std::to_string(n) : std::string());
    if (!Mentions(root, prefix)) return prefix;
  }
}

// Whether `text` may hold a filter that RewriteFilters takes: a predicate
// that compares or calls starts-with() or contains().
bool MayHoldFilter(const char* text) {
  return strchr(text, '[') && (strpbrk(text, "=<>") || strstr(text, "starts-with") || strstr(text, "contains"));
}

// Each form's rewrite, where the text may hold what it answers: the
// sibling ranges and unions, the idioms, the paths from the root, and the
// filters last, whose calls hide what they filter by in a text.
std::string RewriteForms(const std::string& expr, const std::string& prefix, bool group_tests) {
  std::string out = expr;
  const auto holds = [&out](const char* part) { return out.find(part) != std::string::npos; };
  if (holds("sibling") || holds("|")) out = RewriteAxes(out, prefix);
  if (holds("key") || holds("preceding-sibling")) out = RewriteIdiomCalls(out, prefix, group_tests);
  if (MayHoldRootPath(out.c_str())) out = RewriteRootPaths(out, prefix);
  if (MayHoldFilter(out.c_str())) out = RewriteFilters(out, prefix);
  return out;
}

// `rewrite` called with the module's prefix for tavrel's functions. That
// prefix is looked for (a walk through the whole module) only once some
// text is rewritten: until then the first one tried stands in, which is
// the one found unless the module names it.
template <class Rewriter>
std::string WithPrefix(xmlNodePtr root, std::string* prefix, const Rewriter& rewrite) {
  if (!prefix->empty()) return rewrite(*prefix);
  const std::string tried = "tavrel-fast";
  std::string out = rewrite(tried);
  if (out.find(tried + ":") == std::string::npos) return out;
  *prefix = UnusedPrefix(root);
  return *prefix == tried ? out : rewrite(*prefix);
}

}  // namespace

std::string RewriteIdiomCalls(const std::string& expr, const std::string& prefix,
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
    std::string part;
    if (c == 's' && MatchSiblingSum(expr, i, &sibling, &part, &end)) {
      out += prefix + ":" + kSumPrecedingSiblings + "('" + sibling + "', '" + part + "')";
      i = end;
      continue;
    }
    const bool test = group_tests && c == 'g' && MatchGroupTest(expr, i, &name_start, &close, &end);
    if (test || ((c == 'k' || c == '(') && MatchFirstOfKey(expr, i, &name_start, &close, &end))) {
      out += prefix + ":" + (test ? kIsFirstOfKey : kFirstOfKey) + "(" +
             RewriteIdiomCalls(expr.substr(name_start, close - name_start), prefix,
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

void RewriteIdioms(xmlDocPtr stylesheet, bool main_module) {
  xmlNodePtr root = xmlDocGetRootElement(stylesheet);
  // A literal result element as the stylesheet would carry the added
  // namespace into the result.
  if (!root || !(IsXslt(root, "stylesheet") || IsXslt(root, "transform"))) return;
  std::string prefix;  // found when the first idiom is
  struct Rewrite {
    xmlNodePtr element;
    const char* attribute;
    std::string keys_only, with_tests;
  };
  std::vector<Rewrite> rewrites;
  // libxslt numbers generate-id()'s values in the order of its calls, so a
  // comparison of two of them may be left out only where no value is ever
  // seen: no other call of it, here or in another module, or in a text
  // evaluated at run time (dyn:evaluate, dyn:map, saxon:eval and the like,
  // whose namespaces a module must declare to call them).
  bool ids_unseen = main_module;
  // The namespace last found to be XSLT's: the elements of a module share a
  // few, and comparing its name each time was a third of the rewrite's cost.
  xmlNsPtr xslt_namespace = nullptr;
  ForEachElement(root, [&](xmlNodePtr element) {
    const bool xslt = element->ns && (element->ns == xslt_namespace || IsXslt(element, nullptr));
    if (xslt) xslt_namespace = element->ns;
    if (xslt && (IsNamed(element, "import") || IsNamed(element, "include"))) ids_unseen = false;
    for (xmlNsPtr ns = element->nsDef; ns; ns = ns->next)
      if (EvaluatesText(ns->href)) ids_unseen = false;
    const bool tests = xslt && (IsNamed(element, "if") || IsNamed(element, "when"));
    const char* rewritten = xslt ? (tests ? "test" : "select") : nullptr;
    for (xmlAttrPtr attr = element->properties; attr; attr = attr->next) {
      if (xslt && !attr->ns && IsNamed(element, "template") && xmlStrEqual(attr->name, BAD_CAST "match")) {
        XmlText pattern(xmlNodeListGetString(element->doc, attr->children, 1));
        const char* text = reinterpret_cast<const char*>(pattern.get());
        if (text && strstr(text, "sibling") && strchr(text, '[')) {
          const std::string rewritten_pattern =
              WithPrefix(root, &prefix, [&](const std::string& p) { return RewritePatternPredicates(text, p); });
          if (rewritten_pattern != text && Compiles(text) && Compiles(rewritten_pattern))
            rewrites.push_back({element, "match", rewritten_pattern, rewritten_pattern});
        }
      }
      // Any other value counts only while generated ids may still be unseen.
      const bool candidate = rewritten && !attr->ns && xmlStrEqual(attr->name, BAD_CAST rewritten);
      if (!candidate && !ids_unseen) continue;
      // Most values are one text without an idiom, looked at in place.
      const xmlNodePtr text = attr->children;
      if (!ids_unseen && text && !text->next && text->type == XML_TEXT_NODE &&
          !strstr(reinterpret_cast<const char*>(text->content), "key") &&
          !strstr(reinterpret_cast<const char*>(text->content), "preceding-sibling") &&
          !strstr(reinterpret_cast<const char*>(text->content), "following-sibling") &&
          !strchr(reinterpret_cast<const char*>(text->content), '|') &&
          !MayHoldFilter(reinterpret_cast<const char*>(text->content)) &&
          !MayHoldRootPath(reinterpret_cast<const char*>(text->content)))
        continue;
      XmlText value(xmlNodeListGetString(element->doc, attr->children, 1));
      if (!value) continue;
      std::string expr = reinterpret_cast<const char*>(value.get());
      if (candidate &&
          (expr.find("key") != std::string::npos ||
           expr.find("preceding-sibling") != std::string::npos ||
           expr.find("following-sibling") != std::string::npos || expr.find('|') != std::string::npos ||
           MayHoldFilter(expr.c_str()) || MayHoldRootPath(expr.c_str()))) {
        Rewrite rewrite{element, rewritten,
                        WithPrefix(root, &prefix, [&](const std::string& p) { return RewriteForms(expr, p, false); }),
                        ""};
        // Only a generate-id() comparison makes the two differ.
        rewrite.with_tests =
            expr.find("generate-id") == std::string::npos
                ? rewrite.keys_only
                : WithPrefix(root, &prefix, [&](const std::string& p) { return RewriteForms(expr, p, true); });
        // A rewrite that would not compile (no recognizer should make one)
        // leaves the expression as it was written.
        if (rewrite.with_tests != expr && Compiles(expr) && Compiles(rewrite.with_tests) &&
            (rewrite.keys_only == rewrite.with_tests || Compiles(rewrite.keys_only))) {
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
  xmlNewNs(root, FastPathsNamespace(), BAD_CAST prefix.c_str());
  XmlText excluded(xmlGetNoNsProp(root, BAD_CAST "exclude-result-prefixes"));
  std::string list = excluded ? reinterpret_cast<const char*>(excluded.get()) : "";
  list += (list.empty() ? "" : " ") + prefix;
  xmlSetProp(root, BAD_CAST "exclude-result-prefixes", BAD_CAST list.c_str());
}

}  // namespace engine
