// A step or a variable filtered by one predicate that compares, such as
// `row[@id = $id]`, `$orders[@region = 'North']`, `row[id > 4 and id < 8]`
// or `item[starts-with(@d, $m)]`: libxml2 evaluates the predicate as an
// expression for every node, building a node-set for the key and a new
// object for each operand and comparison. Here the nodes are filtered in
// one loop, with the operand's value worked out once per call, by the very
// rules of libxml2's comparisons (xmlXPathEqualValues, xmlXPathCompareValues
// and the node-set functions they call), quirks included: the first two
// bytes of a node's text compared before its text, an attribute whose
// namespace has no prefix taken as unprefixed. A repeated filter of the
// same children by the same key, on a document that lives as long as the
// transformation, is answered from an index (filter_index.cc). Anything the
// loop does not handle is evaluated by libxml2 from the original text.
#include <libxml/xpathInternals.h>
#include <libxslt/extensions.h>
#include <libxslt/xsltutils.h>
#include <libxslt/transform.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/engine/fast_paths/fast_paths.h"
#include "platform/engine/fast_paths/filters.h"
#include "platform/engine/fast_paths/xpath_tokens.h"
#include "platform/engine/libxml.h"

namespace engine {

const char kFilter[] = "filter";

namespace {

bool Unprefixed(const XPathToken& token) { return token.text.find(':') == std::string_view::npos; }

// KEY at `*i`: `@name`, an unprefixed child name or `.`.
bool ParseKey(const std::vector<XPathToken>& t, size_t* i, size_t end, FilterKey* key) {
  if (*i < end && t[*i].IsPunct("@")) {
    if (*i + 1 >= end || t[*i + 1].kind != XPathToken::kNameTest || !Unprefixed(t[*i + 1]) ||
        t[*i + 1].text == "*")
      return false;
    *key = {FilterKey::kAttribute, std::string(t[*i + 1].text)};
    *i += 2;
    return true;
  }
  if (*i < end && t[*i].kind == XPathToken::kNameTest && Unprefixed(t[*i]) && t[*i].text != "*") {
    *key = {FilterKey::kChild, std::string(t[*i].text)};
    *i += 1;
    return true;
  }
  if (*i < end && t[*i].IsPunct(".")) {
    *key = {FilterKey::kSelf, ""};
    *i += 1;
    return true;
  }
  return false;
}

// VALUE at `*i`: a string literal, a number literal or an unprefixed
// variable reference.
bool ParseValue(const std::vector<XPathToken>& t, size_t* i, size_t end, FilterValue* value) {
  if (*i >= end) return false;
  const XPathToken& token = t[*i];
  if (token.kind == XPathToken::kLiteral) {
    *value = {FilterValue::kString, std::string(token.text.substr(1, token.text.size() - 2)), 0, {}};
  } else if (token.kind == XPathToken::kNumber) {
    *value = {FilterValue::kNumber, std::string(token.text), 0, {}};
    value->number = FilterValue::Parse(value->text);
  } else if (token.kind == XPathToken::kVariable && Unprefixed(token)) {
    *value = {FilterValue::kVariable, std::string(token.text.substr(1)), 0, {}};
  } else {
    return false;
  }
  *i += 1;
  return true;
}

bool ParseOperator(const XPathToken& token, FilterTest::Op* op) {
  if (token.kind != XPathToken::kOperator) return false;
  static const struct {
    const char* text;
    FilterTest::Op op;
  } kOperators[] = {{"=", FilterTest::kEq}, {"!=", FilterTest::kNe}, {"<", FilterTest::kLt},
                    {"<=", FilterTest::kLe}, {">", FilterTest::kGt}, {">=", FilterTest::kGe}};
  for (const auto& entry : kOperators) {
    if (token.text == entry.text) {
      *op = entry.op;
      return true;
    }
  }
  return false;
}

// `VALUE op KEY` is `KEY op' VALUE`: libxml2 swaps a node-set to the left
// and turns the relational operators round.
FilterTest::Op Mirrored(FilterTest::Op op) {
  switch (op) {
    case FilterTest::kLt: return FilterTest::kGt;
    case FilterTest::kLe: return FilterTest::kGe;
    case FilterTest::kGt: return FilterTest::kLt;
    case FilterTest::kGe: return FilterTest::kLe;
    default: return op;
  }
}

// One test at `*i`: KEY op VALUE, VALUE op KEY, starts-with(KEY, VALUE) or
// contains(KEY, VALUE).
bool ParseTest(const std::vector<XPathToken>& t, size_t* i, size_t end, FilterTest* test) {
  if (*i + 1 < end && t[*i].kind == XPathToken::kFunction &&
      (t[*i].text == "starts-with" || t[*i].text == "contains") && t[*i + 1].IsPunct("(")) {
    test->op = t[*i].text == "contains" ? FilterTest::kContains : FilterTest::kStartsWith;
    size_t j = *i + 2;
    if (!ParseKey(t, &j, end, &test->key) || j >= end || !t[j].IsPunct(",")) return false;
    ++j;
    if (!ParseValue(t, &j, end, &test->value) || j >= end || !t[j].IsPunct(")")) return false;
    *i = j + 1;
    return true;
  }
  size_t j = *i;
  if (ParseKey(t, &j, end, &test->key)) {
    if (j >= end || !ParseOperator(t[j], &test->op)) return false;
    ++j;
    if (!ParseValue(t, &j, end, &test->value)) return false;
  } else {
    if (!ParseValue(t, &j, end, &test->value) || j >= end || !ParseOperator(t[j], &test->op)) return false;
    ++j;
    if (!ParseKey(t, &j, end, &test->key)) return false;
    test->op = Mirrored(test->op);
  }
  *i = j;
  return true;
}

// Whether a step at token `i` starts an expression or a relative location
// path: nothing before it, or an operator other than `/` and `//`, or an
// opening bracket or a comma.
bool StartsPath(const std::vector<XPathToken>& t, size_t i) {
  if (i == 0) return true;
  const XPathToken& before = t[i - 1];
  if (before.kind == XPathToken::kOperator) return !before.IsOperator("/") && !before.IsOperator("//");
  return before.IsPunct("(") || before.IsPunct("[") || before.IsPunct(",");
}

// The form whose base is at token `i`; `*close` is the index of its `]`.
bool ParseFormAt(const std::vector<XPathToken>& t, size_t i, FilterForm* form, size_t* close) {
  const XPathToken& base = t[i];
  if (base.kind == XPathToken::kVariable && Unprefixed(base)) {
    form->variable_base = true;
    form->base = std::string(base.text.substr(1));
  } else if (base.kind == XPathToken::kNameTest && Unprefixed(base)) {
    form->variable_base = false;
    form->base = std::string(base.text);
  } else {
    return false;
  }
  if (i + 1 >= t.size() || !t[i + 1].IsPunct("[") || !StartsPath(t, i)) return false;
  const size_t end = ClosingToken(t, i + 1);
  if (end == std::string::npos) return false;
  // No further predicate.
  if (end + 1 < t.size() && t[end + 1].IsPunct("[")) return false;
  size_t j = i + 2;
  form->tests.clear();
  for (;;) {
    FilterTest test;
    if (!ParseTest(t, &j, end, &test)) return false;
    form->tests.push_back(std::move(test));
    if (j == end) break;
    if (form->tests.size() == 2 || !t[j].IsOperator("and")) return false;
    ++j;
  }
  *close = end;
  return true;
}

// `current()/@name` or `current()/name` at `*i`.
bool ParseCurrent(const std::vector<XPathToken>& t, size_t* i, size_t end, FilterValue* value) {
  size_t j = *i;
  if (j + 3 >= end || !t[j].Is(XPathToken::kFunction, "current") || !t[j + 1].IsPunct("(") ||
      !t[j + 2].IsPunct(")") || !t[j + 3].IsOperator("/"))
    return false;
  j += 4;
  FilterKey key;
  if (!ParseKey(t, &j, end, &key) || key.kind == FilterKey::kSelf) return false;
  *value = {FilterValue::kCurrent, "", 0, key};
  *i = j;
  return true;
}

// A path from the root at token `i` with one test KEY = VALUE; `*close`
// is the index of its `]`.
bool ParseRootFormAt(const std::vector<XPathToken>& t, size_t i, FilterForm* form, size_t* close,
                     std::string_view expr) {
  if (!(t[i].IsOperator("/") || t[i].IsOperator("//")) || !StartsPath(t, i)) return false;
  size_t j = i;
  while (j + 1 < t.size() && (t[j].IsOperator("/") || t[j].IsOperator("//")) &&
         t[j + 1].kind == XPathToken::kNameTest && Unprefixed(t[j + 1]))
    j += 2;
  // j is at the `[` after the last name.
  if (j == i || j >= t.size() || !t[j].IsPunct("[")) return false;
  const size_t end = ClosingToken(t, j);
  if (end == std::string::npos) return false;
  if (end + 1 < t.size() &&
      (t[end + 1].IsPunct("[") || t[end + 1].IsOperator("/") || t[end + 1].IsOperator("//")))
    return false;
  FilterTest test;
  test.op = FilterTest::kEq;
  size_t k = j + 1;
  const auto value = [&](size_t* at) {
    if (ParseCurrent(t, at, end, &test.value)) return true;
    return *at < end && t[*at].kind == XPathToken::kVariable && Unprefixed(t[*at]) &&
           ParseValue(t, at, end, &test.value);
  };
  if (ParseKey(t, &k, end, &test.key)) {
    if (k >= end || !t[k].IsOperator("=")) return false;
    ++k;
    if (!value(&k)) return false;
  } else {
    if (!value(&k) || k >= end || !t[k].IsOperator("=")) return false;
    ++k;
    if (!ParseKey(t, &k, end, &test.key)) return false;
  }
  if (k != end) return false;
  form->root_path = true;
  form->variable_base = false;
  form->base = std::string(expr.substr(t[i].begin, t[j - 1].end - t[i].begin));
  form->tests = {std::move(test)};
  *close = end;
  return true;
}

}  // namespace

bool ParseFilter(std::string_view text, FilterForm* form) {
  std::vector<XPathToken> tokens;
  size_t close = 0;
  return TokenizeXPath(text, &tokens) && !tokens.empty() &&
         (ParseFormAt(tokens, 0, form, &close) || ParseRootFormAt(tokens, 0, form, &close, text)) &&
         close + 1 == tokens.size();
}

std::string RewriteFilters(const std::string& expr, const std::string& prefix) {
  std::vector<XPathToken> tokens;
  if (!TokenizeXPath(expr, &tokens)) return expr;
  std::string out;
  size_t copied = 0;  // the text up to here is in `out`
  for (size_t i = 0; i < tokens.size(); ++i) {
    FilterForm form;
    size_t close = 0;
    if (!ParseFormAt(tokens, i, &form, &close) && !ParseRootFormAt(tokens, i, &form, &close, expr)) continue;
    const std::string_view span(expr.data() + tokens[i].begin, tokens[close].end - tokens[i].begin);
    // The text goes in a literal, which has no escapes.
    const char quote = span.find('\'') == std::string_view::npos   ? '\''
                       : span.find('"') == std::string_view::npos ? '"'
                                                                  : 0;
    if (!quote) continue;
    out.append(expr, copied, tokens[i].begin - copied);
    out += prefix + ":" + kFilter + "(" + quote;
    out += span;
    out += quote;
    out += ")";
    copied = tokens[close].end;
    i = close;
  }
  out.append(expr, copied, std::string::npos);
  return out;
}

// ---------------------------------------------------------------------------
// At run time.

unsigned StringHash(const xmlChar* s) {
  if (!s || !s[0]) return 0;
  return s[0] + (static_cast<unsigned>(s[1]) << 8);
}

std::string HashedText(unsigned hash, const xmlChar* text) {
  std::string key(reinterpret_cast<const char*>(&hash), sizeof hash);
  key += reinterpret_cast<const char*>(text);
  return key;
}

namespace {

// libxml2's xmlXPathNodeValHash, which it compares before two texts: the
// first two bytes of the text nodes below, without entities' text.
unsigned NodeValHash(xmlNodePtr node) {
  int len = 2;
  const xmlChar* string = nullptr;
  xmlNodePtr tmp = nullptr;
  unsigned ret = 0;
  if (!node) return 0;
  if (node->type == XML_DOCUMENT_NODE) {
    tmp = xmlDocGetRootElement(reinterpret_cast<xmlDocPtr>(node));
    node = tmp ? tmp : node->children;
    if (!node) return 0;
  }
  switch (node->type) {
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_TEXT_NODE:
      return StringHash(node->content);
    case XML_NAMESPACE_DECL:
      return StringHash(reinterpret_cast<xmlNsPtr>(node)->href);
    case XML_ATTRIBUTE_NODE:
      tmp = reinterpret_cast<xmlAttrPtr>(node)->children;
      break;
    case XML_ELEMENT_NODE:
      tmp = node->children;
      break;
    default:
      return 0;
  }
  while (tmp) {
    string = tmp->type == XML_CDATA_SECTION_NODE || tmp->type == XML_TEXT_NODE ? tmp->content : nullptr;
    if (string && string[0]) {
      if (len == 1) return ret + (static_cast<unsigned>(string[0]) << 8);
      if (string[1] == 0) {
        len = 1;
        ret = string[0];
      } else {
        return string[0] + (static_cast<unsigned>(string[1]) << 8);
      }
    }
    if (tmp->children && tmp->type != XML_DTD_NODE && tmp->children->type != XML_ENTITY_DECL) {
      tmp = tmp->children;
      continue;
    }
    if (tmp == node) break;
    if (tmp->next) {
      tmp = tmp->next;
      continue;
    }
    do {
      tmp = tmp->parent;
      if (!tmp) break;
      if (tmp == node) {
        tmp = nullptr;
        break;
      }
      if (tmp->next) {
        tmp = tmp->next;
        break;
      }
    } while (tmp);
  }
  return ret;
}

}  // namespace

void NodeText::Of(xmlNodePtr node) {
  owned.reset();
  // An attribute or an element of one text node: its text, in place.
  xmlNodePtr only = nullptr;
  if (node->type == XML_ATTRIBUTE_NODE || node->type == XML_ELEMENT_NODE) only = node->children;
  if (only && !only->next && only->type == XML_TEXT_NODE && only->content) {
    text = only->content;
    hash = StringHash(text);
    return;
  }
  owned.reset(xmlNodeGetContent(node));
  text = owned ? owned.get() : BAD_CAST "";
  hash = NodeValHash(node);
}

double NodeText::Number() const { return xmlXPathStringEvalNumber(text); }

bool KeyNodes(const FilterKey& key, xmlNodePtr node, std::vector<xmlNodePtr>* out) {
  out->clear();
  switch (key.kind) {
    case FilterKey::kSelf:
      out->push_back(node);
      return true;
    case FilterKey::kAttribute:
      if (node->type != XML_ELEMENT_NODE) return true;
      for (xmlAttrPtr attr = node->properties; attr; attr = attr->next) {
        // libxml2 takes an attribute whose namespace has no prefix for an
        // unprefixed one.
        if ((!attr->ns || !attr->ns->prefix) && xmlStrEqual(attr->name, BAD_CAST key.name.c_str()))
          out->push_back(reinterpret_cast<xmlNodePtr>(attr));
      }
      return true;
    case FilterKey::kChild:
      return ChildElements(node, key.name.c_str(), out);
  }
  return false;
}

bool ChildElements(xmlNodePtr node, const char* name, std::vector<xmlNodePtr>* out) {
  out->clear();
  switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
      break;
    case XML_DOCUMENT_FRAG_NODE:
    case XML_ENTITY_REF_NODE:
    case XML_ENTITY_NODE:
      return false;  // left to libxml2
    default:
      return true;  // no children on the child axis
  }
  const bool any = name[0] == '*' && name[1] == 0;
  const xmlChar* wanted = BAD_CAST name;
  for (xmlNodePtr child = node->children; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    if (any || (!child->ns && xmlStrEqual(child->name, wanted))) out->push_back(child);
  }
  return true;
}

namespace {

enum class Resolve { kDone, kUndefined, kOther };

Resolve ResolveOperand(xmlXPathContextPtr context, const FilterTest& test, Operand* operand) {
  operand->resolved = true;
  const FilterValue& value = test.value;
  const bool wants_text = test.op == FilterTest::kStartsWith || test.op == FilterTest::kContains;
  if (value.kind == FilterValue::kString) {
    operand->type = Operand::kString;
    operand->string_storage = value.text;
    operand->string = BAD_CAST operand->string_storage.c_str();
    operand->number = xmlXPathStringEvalNumber(operand->string);
    operand->needle = value.text;
    return Resolve::kDone;
  }
  if (value.kind == FilterValue::kNumber) {
    operand->type = Operand::kNumber;
    operand->number = value.number;
    if (wants_text) {
      XmlText text(xmlXPathCastNumberToString(value.number));
      operand->needle = text ? reinterpret_cast<const char*>(text.get()) : "";
    }
    return Resolve::kDone;
  }
  if (value.kind == FilterValue::kCurrent) {
    // current() is the transformation's node; its attribute or children
    // as a node-set.
    xsltTransformContextPtr transform = static_cast<xsltTransformContextPtr>(context->extra);
    xmlNodePtr current = transform ? transform->node : nullptr;
    if (!current || current->type == XML_NAMESPACE_DECL) return Resolve::kOther;
    std::vector<xmlNodePtr> nodes;
    if (!KeyNodes(value.current, current, &nodes)) return Resolve::kOther;
    operand->type = Operand::kNodes;
    operand->empty = nodes.empty();
    NodeText text;
    for (xmlNodePtr node : nodes) {
      text.Of(node);
      operand->keys.insert(HashedText(text.hash, text.text));
    }
    return Resolve::kDone;
  }
  operand->object.reset(xmlXPathVariableLookup(context, BAD_CAST value.text.c_str()));
  xmlXPathObjectPtr object = operand->object.get();
  if (!object) return Resolve::kUndefined;
  if (wants_text) {
    if (object->type != XPATH_STRING && object->type != XPATH_NUMBER && object->type != XPATH_BOOLEAN &&
        object->type != XPATH_NODESET && object->type != XPATH_XSLT_TREE)
      return Resolve::kOther;
    XmlText text(xmlXPathCastToString(object));
    operand->needle = text ? reinterpret_cast<const char*>(text.get()) : "";
    return Resolve::kDone;
  }
  switch (object->type) {
    case XPATH_STRING:
      operand->type = Operand::kString;
      operand->string = object->stringval;
      operand->number = object->stringval ? xmlXPathStringEvalNumber(object->stringval) : NAN;
      return Resolve::kDone;
    case XPATH_NUMBER:
      operand->type = Operand::kNumber;
      operand->number = object->floatval;
      return Resolve::kDone;
    case XPATH_BOOLEAN:
      operand->type = Operand::kBoolean;
      operand->boolean = object->boolval != 0;
      return Resolve::kDone;
    case XPATH_NODESET:
    case XPATH_XSLT_TREE: {
      operand->type = Operand::kNodes;
      const xmlNodeSetPtr set = object->nodesetval;
      operand->empty = !set || set->nodeNr <= 0;
      if (operand->empty) return Resolve::kDone;
      const bool relational = test.op != FilterTest::kEq && test.op != FilterTest::kNe;
      NodeText text;
      for (int i = 0; i < set->nodeNr; ++i) {
        text.Of(set->nodeTab[i]);
        if (!relational) {
          // Two texts are enough to tell `!=` true for any other.
          if (test.op == FilterTest::kEq || operand->keys.size() < 2)
            operand->keys.insert(HashedText(text.hash, text.text));
          continue;
        }
        const double number = text.Number();
        if (std::isnan(number)) continue;
        operand->min = operand->has_numbers ? std::min(operand->min, number) : number;
        operand->max = operand->has_numbers ? std::max(operand->max, number) : number;
        operand->has_numbers = true;
      }
      return Resolve::kDone;
    }
    default:
      return Resolve::kOther;
  }
}

bool Compare(FilterTest::Op op, double a, double b) {
  switch (op) {
    case FilterTest::kLt: return a < b;
    case FilterTest::kLe: return a <= b;
    case FilterTest::kGt: return a > b;
    case FilterTest::kGe: return a >= b;
    default: return false;
  }
}

// Whether the test holds for a node whose KEY nodes are `keys`, with the
// operand resolved.
bool Holds(const FilterTest& test, const Operand& operand, const std::vector<xmlNodePtr>& keys) {
  NodeText text;
  const FilterTest::Op op = test.op;
  if (op == FilterTest::kStartsWith || op == FilterTest::kContains) {
    const xmlChar* hay = BAD_CAST "";
    if (!keys.empty()) {
      text.Of(keys[0]);
      hay = text.text;
    }
    const xmlChar* needle = BAD_CAST operand.needle.c_str();
    if (op == FilterTest::kContains) return xmlStrstr(hay, needle) != nullptr;
    return xmlStrncmp(hay, needle, xmlStrlen(needle)) == 0;
  }
  if (operand.type == Operand::kBoolean) {
    // boolean(KEY) against the boolean, as numbers for the relational ones.
    const bool some = !keys.empty();
    if (op == FilterTest::kEq) return some == operand.boolean;
    if (op == FilterTest::kNe) return some != operand.boolean;
    return Compare(op, some ? 1 : 0, operand.boolean ? 1 : 0);
  }
  if (keys.empty()) return false;
  if (op == FilterTest::kEq || op == FilterTest::kNe) {
    const bool neq = op == FilterTest::kNe;
    switch (operand.type) {
      case Operand::kString: {
        if (!operand.string) return false;
        const unsigned hash = StringHash(operand.string);
        for (xmlNodePtr key : keys) {
          text.Of(key);
          const bool same = text.hash == hash && xmlStrEqual(text.text, operand.string);
          if (same != neq) return true;
        }
        return false;
      }
      case Operand::kNumber:
        for (xmlNodePtr key : keys) {
          text.Of(key);
          const double number = text.Number();
          if (neq ? (std::isnan(number) || number != operand.number) : number == operand.number) return true;
        }
        return false;
      case Operand::kNodes:
        if (operand.empty) return false;
        for (xmlNodePtr key : keys) {
          text.Of(key);
          const std::string hashed = HashedText(text.hash, text.text);
          if (!neq && operand.keys.count(hashed)) return true;
          if (neq && (operand.keys.size() > 1 || !operand.keys.count(hashed))) return true;
        }
        return false;
      default:
        return false;
    }
  }
  // Relational: numbers always.
  if (operand.type == Operand::kNodes) {
    if (operand.empty || !operand.has_numbers) return false;
    const double bound = op == FilterTest::kLt || op == FilterTest::kLe ? operand.max : operand.min;
    for (xmlNodePtr key : keys) {
      text.Of(key);
      if (Compare(op, text.Number(), bound)) return true;
    }
    return false;
  }
  for (xmlNodePtr key : keys) {
    text.Of(key);
    if (Compare(op, text.Number(), operand.number)) return true;
  }
  return false;
}

void Quiet(void*, xmlErrorPtr) {}

}  // namespace

double FilterValue::Parse(const std::string& number_text) {
  // The number as libxml2's compiler reads it.
  std::unique_ptr<xmlXPathContext, Deleter<xmlXPathFreeContext>> context(xmlXPathNewContext(nullptr));
  if (!context) return NAN;
  context->error = Quiet;
  XPathObjectPtr value(xmlXPathEval(BAD_CAST number_text.c_str(), context.get()));
  return value && value->type == XPATH_NUMBER ? value->floatval : NAN;
}

namespace {

// The original expression, evaluated by libxml2 in the same context.
void Fallback(xmlXPathParserContextPtr parser, CompiledFilter* filter, const std::string& text) {
  xmlXPathObjectPtr result = EvaluateKeepingContext(parser->context, &filter->fallback, text.c_str());
  if (!result) {
    // libxml2 has told its error; the expression around stops as it would.
    parser->error = XPATH_EXPR_ERROR;
    return;
  }
  valuePush(parser, result);
}

void Filter(xmlXPathParserContextPtr parser, int nargs) {
  if (nargs != 1) {
    xmlXPathErr(parser, XPATH_INVALID_ARITY);
    return;
  }
  XPathObjectPtr argument(valuePop(parser));
  FastPaths* fast = FastPaths::Of(xsltXPathGetTransformContext(parser));
  if (!argument || argument->type != XPATH_STRING || !argument->stringval || !fast) {
    xmlXPathErr(parser, XPATH_INVALID_TYPE);
    return;
  }
  const std::string text = reinterpret_cast<const char*>(argument->stringval);
  CompiledFilter* filter = FindFilter(fast, text);
  xmlXPathContextPtr context = parser->context;
  if (!filter->parsed) return Fallback(parser, filter, text);
  const FilterForm& form = filter->form;

  // The base: the context node's children of that name, or the variable's
  // nodes.
  XPathObjectPtr variable;
  std::vector<xmlNodePtr> nodes;
  const std::vector<xmlNodePtr>* base = &nodes;
  ChildIndex* index = nullptr;
  if (form.root_path) {
    // The path's nodes, the same for every context node: libxml2 starts a
    // path from the root at the context's document.
    index = context->doc ? RootIndexFor(fast, context, context->doc, form) : nullptr;
    if (!index) return Fallback(parser, filter, text);
    base = &IndexedNodes(*index);
  } else if (form.variable_base) {
    variable.reset(xmlXPathVariableLookup(context, BAD_CAST form.base.c_str()));
    if (!variable) {
      xmlXPathErr(parser, XPATH_UNDEF_VARIABLE_ERROR);
      return;
    }
    if (variable->type != XPATH_NODESET) return Fallback(parser, filter, text);
    if (const xmlNodeSetPtr set = variable->nodesetval) nodes.assign(set->nodeTab, set->nodeTab + set->nodeNr);
  } else {
    if (!context->node) return Fallback(parser, filter, text);
    index = IndexFor(fast, context->node, form);
    if (index) {
      base = &IndexedNodes(*index);
    } else if (!ChildElements(context->node, form.base.c_str(), &nodes)) {
      return Fallback(parser, filter, text);
    }
  }
  // Nodes whose children libxml2's own walk would find another way: a
  // variable's (a child step selects elements only).
  for (const FilterTest& test : form.tests) {
    if (!form.variable_base || test.key.kind != FilterKey::kChild) continue;
    for (xmlNodePtr node : *base) {
      const xmlElementType type = node->type;
      if (type == XML_DOCUMENT_FRAG_NODE || type == XML_ENTITY_REF_NODE || type == XML_ENTITY_NODE)
        return Fallback(parser, filter, text);
    }
  }

  // Each operand is looked up when libxml2 would first need it: the first
  // for the first node, the second for the first node the first test
  // passes.
  Operand operands[2];
  bool failed = false;
  const auto resolve = [&](size_t t) {
    const Resolve resolved = ResolveOperand(context, form.tests[t], &operands[t]);
    if (resolved == Resolve::kDone) return true;
    failed = true;
    if (resolved == Resolve::kUndefined) xmlXPathErr(parser, XPATH_UNDEF_VARIABLE_ERROR);
    return false;
  };
  std::vector<xmlNodePtr> keys;
  const auto holds = [&](xmlNodePtr node) {
    for (size_t t = 0; t < form.tests.size(); ++t) {
      if (!operands[t].resolved && !resolve(t)) return false;
      if (!KeyNodes(form.tests[t].key, node, &keys)) {
        failed = true;
        return false;
      }
      if (!Holds(form.tests[t], operands[t], keys)) return false;
    }
    return true;
  };
  std::vector<xmlNodePtr> candidates;
  std::vector<char> sure;
  if (index && !base->empty() && resolve(0)) {
    // A literal second operand has no lookup to wait for.
    if (form.tests.size() == 2 && form.tests[1].value.kind != FilterValue::kVariable) resolve(1);
    bool first_passes = false;
    // Where some child passes the first test, libxml2 looks the second
    // variable up at that child: here it is looked up before, and bounds
    // the children to try too.
    const bool waits = form.tests.size() == 2 && !operands[1].resolved;
    if (waits && IndexCandidates(*index, form, operands, &candidates, &first_passes, true) && first_passes)
      resolve(1);
    if (!failed && IndexCandidates(*index, form, operands, &candidates, &first_passes, false, &sure))
      base = &candidates;
  }
  // A node the index is sure of passes a single test without a look.
  if (form.tests.size() != 1 || base != &candidates) sure.clear();
  xmlNodeSetPtr result = failed ? nullptr : xmlXPathNodeSetCreate(nullptr);
  if (result) {
    for (size_t i = 0; i < base->size(); ++i) {
      xmlNodePtr node = (*base)[i];
      if ((i < sure.size() && sure[i]) || holds(node)) xmlXPathNodeSetAddUnique(result, node);
      if (failed) break;
    }
  }
  if (failed || !result) {
    if (result) xmlXPathFreeNodeSet(result);
    if (parser->error == XPATH_EXPRESSION_OK) Fallback(parser, filter, text);
    return;
  }
  valuePush(parser, xmlXPathWrapNodeSet(result));
}

}  // namespace

void RegisterFilters(xsltTransformContextPtr transform) {
  xsltRegisterExtFunction(transform, BAD_CAST kFilter, FastPathsNamespace(), Filter);
}

}  // namespace engine
