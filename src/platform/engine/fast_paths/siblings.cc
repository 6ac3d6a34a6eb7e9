// `count(preceding-sibling::name)` walks all the siblings before the
// context node, for every node it is asked for: numbering the children of
// one parent this way costs the square of their number. The rewritten call
// walks back only to a sibling it counted before and goes on from that
// count, or, far from any, counts all the siblings in one walk forward; the
// nodes it counts are the ones libxml2's axis and name test give.
#include <libxml/xpathInternals.h>
#include <libxslt/extensions.h>

#include "platform/engine/fast_paths/fast_paths.h"
#include "platform/engine/libxml.h"

namespace engine {
namespace {

// libxml2's name test on the preceding-sibling axis: an element of that
// local name in no namespace, or any element for `*`.
bool Matches(xmlNodePtr node, const xmlChar* name) {
  if (node->type != XML_ELEMENT_NODE) return false;
  if (name[0] == '*' && name[1] == 0) return true;
  return !node->ns && xmlStrEqual(node->name, name);
}

// The siblings before `node` that match `name`. `known` holds such counts
// made before, and takes this one: the walk back stops at a sibling in it,
// and far from any (siblings asked for in reverse) every sibling's count is
// made in one walk forward.
double CountBack(xmlNodePtr node, const xmlChar* name, FastPaths::Counts* known) {
  if (known) {
    if (const auto self = known->find(node); self != known->end()) return self->second;
  }
  double count = 0;
  int walked = 0;
  for (xmlNodePtr sibling = PrecedingSibling(node); sibling; sibling = PrecedingSibling(sibling)) {
    if (known && ++walked == kLongWalk && node->parent) {
      double before = 0;
      for (xmlNodePtr child = node->parent->children; child; child = child->next) {
        if (child->type == XML_DTD_NODE) continue;
        (*known)[child] = before;
        if (Matches(child, name)) ++before;
      }
      return (*known)[node];
    }
    const bool matches = Matches(sibling, name);
    if (known) {
      if (const auto before = known->find(sibling); before != known->end()) {
        count += before->second + (matches ? 1 : 0);
        break;
      }
    }
    if (matches) ++count;
  }
  if (known) (*known)[node] = count;
  return count;
}

void CountPrecedingSiblings(xmlXPathParserContextPtr parser, int nargs) {
  if (nargs != 1) {
    xmlXPathErr(parser, XPATH_INVALID_ARITY);
    return;
  }
  XPathObjectPtr name(valuePop(parser));
  if (!name || name->type != XPATH_STRING || !name->stringval) {
    xmlXPathErr(parser, XPATH_INVALID_TYPE);
    return;
  }
  xmlNodePtr node = parser->context->node;
  double count = 0;
  if (node && node->type != XML_ATTRIBUTE_NODE && node->type != XML_NAMESPACE_DECL &&
      node != reinterpret_cast<xmlNodePtr>(parser->context->doc)) {
    FastPaths* fast = FastPaths::Of(xsltXPathGetTransformContext(parser));
    // Only the source document's nodes are remembered: a result tree
    // fragment's nodes are freed, and their addresses used again.
    FastPaths::Counts* known =
        fast && node->doc == fast->source()
            ? &fast->sibling_counts(reinterpret_cast<const char*>(name->stringval))
            : nullptr;
    count = CountBack(node, name->stringval, known);
  }
  valuePush(parser, xmlXPathNewFloat(count));
}

}  // namespace

void RegisterCountPrecedingSiblings(xsltTransformContextPtr transform) {
  xsltRegisterExtFunction(transform, BAD_CAST kCountPrecedingSiblings, FastPathsNamespace(),
                          CountPrecedingSiblings);
}

}  // namespace engine
