// xsl:number counts, for every node it numbers, all the nodes before it
// again. The walk back can stop at a node that the same instruction
// numbered before and go on from its count: in document order (the usual
// case) that is the last node numbered. Where the walk back runs long
// (nodes numbered in reverse), one walk forward counts the siblings, or at
// level any the whole document, at once. The walk and the test of a node
// are libxslt's own; the number is formatted by libxslt.
#include <libxslt/imports.h>
#include <libxslt/numbersInternals.h>
#include <libxslt/pattern.h>
#include <libxslt/transform.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <optional>
#include <utility>
#include <vector>

#include "platform/engine/fast_paths/fast_paths.h"
#include "platform/engine/libxml.h"

namespace engine {
namespace {

// The test libxslt applies when xsl:number has no count pattern: the same
// node type and expanded name as the node being numbered.
bool SameKind(xmlNodePtr node, xmlNodePtr numbered) {
  if (node->type != numbered->type || !xmlStrEqual(node->name, numbered->name)) return false;
  if (node->ns == numbered->ns) return true;
  return node->ns && numbered->ns && xmlStrEqual(node->ns->href, numbered->ns->href);
}

bool IsDocument(xmlNodePtr node) {
  return node->type == XML_DOCUMENT_NODE || node->type == XML_HTML_DOCUMENT_NODE;
}

// Counts for one xsl:number instruction: the pattern's test of a node, and
// what the instruction counted before.
class Counter {
 public:
  Counter(xsltTransformContextPtr transform, xmlNodePtr numbered, const xsltNumberData& data,
          FastPaths::Numbered& known)
      : transform_(transform), numbered_(numbered), data_(data), known_(known) {}

  // Whether `node` is counted: it matches the count pattern or, without one,
  // is of the numbered node's kind.
  bool Counts(xmlNodePtr node) const {
    return data_.countPat ? xsltTestCompMatchList(transform_, node, data_.countPat) != 0
                          : SameKind(node, numbered_);
  }
  bool From(xmlNodePtr node) const {
    return data_.fromPat && xsltTestCompMatchList(transform_, node, data_.fromPat) != 0;
  }
  // What was counted for `node`, if it was, and may go on from there: without
  // a count pattern only a node of the same kind counted the same nodes.
  const double* Known(xmlNodePtr node) const {
    const auto before = known_.counts.find(node);
    if (before == known_.counts.end() || (!data_.countPat && !SameKind(node, numbered_)))
      return nullptr;
    return &before->second;
  }
  void Remember(xmlNodePtr node, double count) { known_.counts[node] = count; }
  FastPaths::Numbered& known() { return known_; }

 private:
  xsltTransformContextPtr transform_;
  xmlNodePtr numbered_;
  const xsltNumberData& data_;
  FastPaths::Numbered& known_;
};

bool IsSkippedSibling(xmlNodePtr node) {
  return node->type == XML_DTD_NODE || node->type == XML_XINCLUDE_START || node->type == XML_XINCLUDE_END;
}

// The node before `node` in libxslt's walk of level="any": the preceding
// node in document order, or the parent.
xmlNodePtr PrecedingOrAncestor(xmlNodePtr node) {
  while (node->prev && IsSkippedSibling(node->prev)) node = node->prev;
  if (!node->prev) return node->parent;
  for (node = node->prev; node->last; node = node->last) {
  }
  return node;
}

// The level="any" count of every counted node of `doc`, in one walk
// forward: the walk back from a node meets every node before it in
// document order, so its count is that of the nodes counted since the last
// one that matches `from`, itself included. False, with nothing counted,
// where the tree holds what the walk back treats apart (XInclude marks, an
// entity's nodes).
bool CountAllAny(Counter& counter, xmlDocPtr doc) {
  std::vector<std::pair<xmlNodePtr, double>> counted;
  double count = 0;
  const auto visit = [&](xmlNodePtr node) {
    if (counter.From(node)) count = 0;
    if (counter.Counts(node)) counted.emplace_back(node, ++count);
  };
  visit(reinterpret_cast<xmlNodePtr>(doc));
  for (xmlNodePtr node = doc->children; node; node = NextInDocument(node)) {
    if (node->type == XML_XINCLUDE_START || node->type == XML_XINCLUDE_END ||
        node->type == XML_ENTITY_REF_NODE)
      return false;
    if (node->type != XML_DTD_NODE) visit(node);
  }
  for (const auto& [counted_node, its_count] : counted) counter.Remember(counted_node, its_count);
  return true;
}

// level="any": the nodes that count, back to the first one that matches
// `from` (counted too) or the document. The walk of a node numbered before
// is the rest of this one, unless this one stops first.
double CountAny(Counter& counter, xmlNodePtr numbered) {
  double count = 0;
  int walked = 0;
  for (xmlNodePtr node = numbered; node; node = PrecedingOrAncestor(node)) {
    if (const double* before = counter.Known(node)) return count + *before;
    if (counter.Counts(node)) ++count;
    if (counter.From(node) || IsDocument(node)) break;
    // After the second long walk every count is made at once.
    if (++walked == kLongWalk && ++counter.known().long_walks == 2 && CountAllAny(counter, numbered->doc)) {
      if (const double* made = counter.Known(numbered)) return *made;
    }
  }
  return count;
}

// The count of `counted` among its siblings that count: itself and those
// before it, back to one counted before. A long walk counts all the
// siblings at once.
double SiblingCount(Counter& counter, xmlNodePtr counted) {
  if (const double* before = counter.Known(counted)) return *before;
  double count = 1;
  int walked = 0;
  for (xmlNodePtr node = PrecedingSibling(counted); node; node = PrecedingSibling(node)) {
    if (++walked == kLongWalk && counted->parent) {
      double index = 0;
      for (xmlNodePtr sibling = counted->parent->children; sibling; sibling = sibling->next)
        if (sibling->type != XML_DTD_NODE && counter.Counts(sibling)) counter.Remember(sibling, ++index);
      return *counter.Known(counted);
    }
    if (!counter.Counts(node)) continue;
    if (const double* before = counter.Known(node)) {
      count += *before;
      break;
    }
    ++count;
  }
  counter.Remember(counted, count);
  return count;
}

// level="single" and "multiple": the node and its ancestors that count,
// the nearest first, up to `most` of them, back to one that matches `from`
// (not counted) or the document, each with its count among its siblings.
std::vector<double> CountLevels(Counter& counter, xmlNodePtr numbered, size_t most) {
  std::vector<double> counts;
  for (xmlNodePtr node = numbered; node && !IsDocument(node) && counts.size() < most; node = node->parent) {
    if (counter.From(node)) break;
    if (counter.Counts(node)) counts.push_back(SiblingCount(counter, node));
  }
  return counts;
}

// A format of xsl:number cut as libxslt cuts it: the text before the first
// token, each token with the separator before it (none before the first),
// and the text after the last. Only formats in ASCII, whose letters and
// digits are plain to tell.
struct NumberFormat {
  std::string start, end;
  struct Token {
    std::optional<std::string> separator;
    std::string text;
  };
  std::vector<Token> tokens;
};

std::optional<NumberFormat> CutFormat(const xmlChar* text) {
  const std::string format = reinterpret_cast<const char*>(text);
  auto alphanumeric = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  for (const char c : format)
    if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
  NumberFormat cut;
  size_t i = 0;
  while (i < format.size() && !alphanumeric(format[i])) ++i;
  cut.start = format.substr(0, i);
  std::optional<std::string> separator;
  while (i < format.size()) {
    if (cut.tokens.size() >= 1000) return std::nullopt;
    const size_t token = i;
    while (i < format.size() && alphanumeric(format[i])) ++i;
    const size_t gap = i;
    while (i < format.size() && !alphanumeric(format[i])) ++i;
    cut.tokens.push_back({cut.tokens.empty() ? std::nullopt : separator, format.substr(token, gap - token)});
    separator = i > gap ? std::optional<std::string>(format.substr(gap, i - gap)) : std::nullopt;
  }
  if (separator) cut.end = *separator;
  return cut;
}

// The text libxslt's xsl:number makes of `value` in `format`, made into a
// node of no document and read back; the transformation's own text run is
// left as it was.
std::string FormatOne(xsltTransformContextPtr transform, const xsltNumberData& numdata, xmlNodePtr node,
                      double value, const std::string& format) {
  xmlNodePtr scratch = xmlNewNode(nullptr, BAD_CAST " number");
  if (!scratch) return {};
  xmlNodePtr const insert = transform->insert;
  const xmlChar* const last_text = transform->lasttext;
  const int last_size = transform->lasttsize, last_use = transform->lasttuse;
  char number[32];
  snprintf(number, sizeof number, "%.0f", value);
  xsltNumberData data = numdata;
  data.value = BAD_CAST number;
  data.format = BAD_CAST format.c_str();
  transform->insert = scratch;
  xsltNumberFormat(transform, &data, node);
  transform->insert = insert;
  transform->lasttext = last_text;
  transform->lasttsize = last_size;
  transform->lasttuse = last_use;
  std::string text;
  for (xmlNodePtr child = scratch->children; child; child = child->next)
    if (child->content) text += reinterpret_cast<const char*>(child->content);
  xmlFreeNode(scratch);
  return text;
}

// The numbers of level="multiple", the outermost first, as libxslt puts
// them together: each in its token's format (the last token's past the
// end, 1 without any), after its token's separator or a full stop.
std::string FormatLevels(xsltTransformContextPtr transform, const xsltNumberData& numdata, xmlNodePtr node,
                         const NumberFormat& format, const std::vector<double>& levels) {
  std::string text = format.start;
  for (size_t i = 0; i < levels.size(); ++i) {
    const NumberFormat::Token* token = nullptr;
    if (!format.tokens.empty()) token = &format.tokens[std::min(i, format.tokens.size() - 1)];
    if (i > 0) text += token && token->separator ? *token->separator : ".";
    text += FormatOne(transform, numdata, node, levels[levels.size() - 1 - i], token ? token->text : "1");
  }
  return text + format.end;
}

bool IsCountedKind(xmlNodePtr node) {
  switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
      return true;
    default:
      return false;
  }
}

void NumberInOrder(xsltTransformContextPtr transform, xmlNodePtr node, xmlNodePtr inst,
                   xsltElemPreCompPtr precomp) {
  auto* comp = reinterpret_cast<xsltStylePreCompPtr>(precomp);
  FastPaths* fast = FastPaths::Of(transform);
  // Only the source document's nodes: a result tree fragment's nodes are
  // freed, and their addresses used again, while the run goes on.
  if (!fast || !comp || !node || !inst || node->doc != fast->source() || !IsCountedKind(node)) {
    xsltNumber(transform, node, inst, precomp);
    return;
  }
  // The namespaces in scope for the walk and the format, as libxslt sets them.
  xmlXPathContextPtr xpath = transform->xpathCtxt;
  xmlNodePtr const context_node = xpath->node;
  xmlNsPtr* const namespaces = xpath->namespaces;
  const int namespace_count = xpath->nsNr;
  xpath->namespaces = comp->nsList;
  xpath->nsNr = comp->nsNr;
  Counter counter(transform, node, comp->numdata, fast->numbered(comp));
  std::vector<double> levels;
  const bool any = xmlStrEqual(comp->numdata.level, BAD_CAST "any");
  const bool multiple = xmlStrEqual(comp->numdata.level, BAD_CAST "multiple");
  if (any) {
    levels.push_back(CountAny(counter, node));
    counter.Remember(node, levels.back());
  } else {
    levels = CountLevels(counter, node, multiple ? 1024 : 1);
  }
  // As libxslt does after numbering: the patterns' caches hold what holds
  // for the variables of this moment.
  if (comp->numdata.countPat) xsltCompMatchClearCache(transform, comp->numdata.countPat);
  if (comp->numdata.fromPat) xsltCompMatchClearCache(transform, comp->numdata.fromPat);
  const std::optional<NumberFormat> format = multiple ? CutFormat(comp->numdata.format) : std::nullopt;
  const bool formatted = !levels.empty() && (!multiple || format);
  if (formatted) {
    comp->numdata.doc = inst->doc;
    comp->numdata.node = inst;
    if (multiple) {
      const std::string text = FormatLevels(transform, comp->numdata, node, *format, levels);
      xsltCopyTextString(transform, transform->insert, BAD_CAST text.c_str(), 0);
    } else {
      // libxslt formats a given value as it formats a count.
      char value[32];
      snprintf(value, sizeof value, "%.0f", levels[0]);
      xsltNumberData data = comp->numdata;
      data.value = BAD_CAST value;
      xsltNumberFormat(transform, &data, node);
    }
  }
  xpath->node = context_node;
  xpath->namespaces = namespaces;
  xpath->nsNr = namespace_count;
  // No number at all, or a format not cut here: libxslt's own walk.
  if (!formatted) xsltNumber(transform, node, inst, precomp);
}

// Whether every attribute of `inst` is one that the shortcut reads through
// libxslt's own compiled form: level, count, from, format and grouping, in
// no namespace (libxslt reads xsl:value as value), and it holds nothing.
bool HasPlainAttributes(xmlNodePtr inst) {
  if (inst->children) return false;
  for (xmlAttrPtr attribute = inst->properties; attribute; attribute = attribute->next) {
    if (attribute->ns) return false;
    bool known = false;
    for (const char* name : {"level", "count", "from", "format", "grouping-separator", "grouping-size"})
      if (xmlStrEqual(attribute->name, BAD_CAST name)) known = true;
    if (!known) return false;
  }
  return true;
}

// Whether `pattern` calls a function that is not a core one: a prefixed
// name before a bracket.
bool CallsExtension(const std::string& pattern) {
  const auto in_name = [](unsigned char c) { return isalnum(c) || c == '-' || c == '_' || c == '.' || c >= 0x80; };
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  for (size_t colon = pattern.find(':'); colon != std::string::npos; colon = pattern.find(':', colon + 1)) {
    if (colon + 1 < pattern.size() && pattern[colon + 1] == ':') {
      ++colon;  // an axis
      continue;
    }
    size_t i = colon + 1;
    while (i < pattern.size() && in_name(pattern[i])) ++i;
    while (i < pattern.size() && blank(pattern[i])) ++i;
    if (i < pattern.size() && pattern[i] == '(') return true;
  }
  return false;
}

// A count or from pattern whose matches are fixed by the tree alone, and
// whose test has nothing to show for how often it ran: one that names a
// variable or the current node may match other nodes at the next
// xsl:number; the walk tests fewer nodes than libxslt's, and in another
// order, so no generate-id() (Debian's numbers nodes in the order it first
// sees them), document() or extension function either.
bool IsFixedPattern(const xmlChar* pattern, const void* compiled) {
  if (!pattern) return true;
  const std::string text = reinterpret_cast<const char*>(pattern);
  if (!compiled || text.find('$') != std::string::npos) return false;
  for (const char* word : {"current", "generate-id", "document"})
    if (text.find(word) != std::string::npos) return false;
  return !CallsExtension(text);
}

// xsl:number with only level, count, from, format and grouping attributes,
// whose count and from patterns are fixed; at level multiple, with a format
// that is no attribute value template. The rest stays libxslt's.
bool TakesShortcut(xsltStylePreCompPtr comp) {
  const xsltNumberData& data = comp->numdata;
  if (comp->type != XSLT_FUNC_NUMBER || !comp->func || !data.node) return false;
  if (data.value || !data.level || !HasPlainAttributes(data.node)) return false;
  if (!IsFixedPattern(data.count, data.countPat) || !IsFixedPattern(data.from, data.fromPat)) return false;
  if (xmlStrEqual(data.level, BAD_CAST "multiple")) return data.format != nullptr;
  return xmlStrEqual(data.level, BAD_CAST "any") || xmlStrEqual(data.level, BAD_CAST "single");
}

}  // namespace

void RerouteNumbering(xsltStylesheetPtr style) {
  for (; style; style = xsltNextImport(style)) {
    for (xsltElemPreCompPtr item = style->preComps; item; item = item->next) {
      auto* comp = reinterpret_cast<xsltStylePreCompPtr>(item);
      if (TakesShortcut(comp)) comp->func = NumberInOrder;
    }
  }
}

}  // namespace engine
