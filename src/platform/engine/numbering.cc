// xsl:number counts, for every node it numbers, all the nodes before it
// again. The walk back can stop at a node that the same instruction
// numbered before and go on from its count: in document order (the usual
// case) that is the last node numbered. The walk and the test of a node
// are libxslt's own; the number is formatted by libxslt.
#include <libxslt/imports.h>
#include <libxslt/numbersInternals.h>
#include <libxslt/pattern.h>
#include <libxslt/transform.h>

#include <cstdio>

#include "platform/engine/fast_paths.h"

namespace engine {
namespace {

// The test libxslt applies when xsl:number has no count pattern: the same
// node type and expanded name as the node being numbered.
bool Counts(xmlNodePtr node, xmlNodePtr numbered) {
  if (node->type != numbered->type || !xmlStrEqual(node->name, numbered->name)) return false;
  if (node->ns == numbered->ns) return true;
  return node->ns && numbered->ns && xmlStrEqual(node->ns->href, numbered->ns->href);
}

bool IsDocument(xmlNodePtr node) {
  return node->type == XML_DOCUMENT_NODE || node->type == XML_HTML_DOCUMENT_NODE;
}

// The node before `node` in libxslt's walk of level="any": the preceding
// node in document order, or the parent.
xmlNodePtr PrecedingOrAncestor(xmlNodePtr node) {
  while (node->prev && (node->prev->type == XML_DTD_NODE ||
                        node->prev->type == XML_XINCLUDE_START ||
                        node->prev->type == XML_XINCLUDE_END))
    node = node->prev;
  if (!node->prev) return node->parent;
  for (node = node->prev; node->last; node = node->last) {
  }
  return node;
}

// level="any": the nodes that count, back to the first one that matches
// `from` (counted too) or the document. The walk of a node numbered before
// is the rest of this one, unless this one stops first; without a count
// pattern, only a node of the same kind counted the same nodes.
double CountAny(xsltTransformContextPtr transform, xmlNodePtr numbered, const xsltNumberData& data,
                const FastPaths::Counts& known) {
  auto counts = [&](xmlNodePtr node) {
    return data.countPat ? xsltTestCompMatchList(transform, node, data.countPat) != 0
                         : Counts(node, numbered);
  };
  double count = 0;
  for (xmlNodePtr node = numbered; node; node = PrecedingOrAncestor(node)) {
    const auto before = known.find(node);
    if (before != known.end() && (data.countPat || Counts(node, numbered)))
      return count + before->second;
    if (counts(node)) ++count;
    if (data.fromPat && xsltTestCompMatchList(transform, node, data.fromPat)) break;
    if (IsDocument(node)) break;
  }
  return count;
}

// level="single" without count: the node itself and its preceding siblings
// of its kind, and the count of such a sibling numbered before.
double CountSingle(xmlNodePtr numbered, const FastPaths::Counts& known) {
  double count = 1;
  for (xmlNodePtr node = PrecedingSibling(numbered); node; node = PrecedingSibling(node)) {
    if (!Counts(node, numbered)) continue;
    const auto before = known.find(node);
    if (before != known.end()) return count + before->second;
    ++count;
  }
  return count;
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
  FastPaths::Counts& known = fast->counts(comp);
  const bool any = xmlStrEqual(comp->numdata.level, BAD_CAST "any");
  const double count = any ? CountAny(transform, node, comp->numdata, known) : CountSingle(node, known);
  known[node] = count;
  // As libxslt does after numbering: the patterns' caches hold what holds
  // for the variables of this moment.
  if (comp->numdata.countPat) xsltCompMatchClearCache(transform, comp->numdata.countPat);
  if (comp->numdata.fromPat) xsltCompMatchClearCache(transform, comp->numdata.fromPat);

  // libxslt formats a given value as it formats a count.
  char value[32];
  snprintf(value, sizeof value, "%.0f", count);
  comp->numdata.doc = inst->doc;
  comp->numdata.node = inst;
  xsltNumberData data = comp->numdata;
  data.value = BAD_CAST value;
  xsltNumberFormat(transform, &data, node);
  xpath->node = context_node;
  xpath->namespaces = namespaces;
  xpath->nsNr = namespace_count;
}

bool HasAttribute(xmlNodePtr inst, const char* name) {
  return xmlHasProp(inst, BAD_CAST name) != nullptr;
}

// A count or from pattern whose matches are fixed by the tree alone: one
// that names a variable may match other nodes at the next xsl:number.
bool IsFixedPattern(const xmlChar* pattern, const void* compiled) {
  return !pattern || (compiled && !xmlStrchr(pattern, '$'));
}

// xsl:number without value, at level any (count and from patterns that
// name no variable allowed) or single (default count, no from); the rest
// stays libxslt's.
bool TakesShortcut(xsltStylePreCompPtr comp) {
  const xsltNumberData& data = comp->numdata;
  if (comp->type != XSLT_FUNC_NUMBER || !comp->func || !data.node) return false;
  if (data.value || !data.level) return false;
  if (xmlStrEqual(data.level, BAD_CAST "any")) {
    if (!IsFixedPattern(data.count, data.countPat) || !IsFixedPattern(data.from, data.fromPat))
      return false;
  } else if (!xmlStrEqual(data.level, BAD_CAST "single") || data.count || data.from ||
             data.countPat || data.fromPat) {
    return false;
  }
  for (const char* name : {"lang", "letter-value", "grouping-separator", "grouping-size"})
    if (HasAttribute(data.node, name)) return false;
  return true;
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
