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

// A walk back longer than this counts all the siblings at once.
constexpr int kLongWalk = 256;

// libxml2's name test on the preceding-sibling axis: an element of that
// local name in no namespace, or any element for `*`.
bool Matches(xmlNodePtr node, const xmlChar* name) {
  if (node->type != XML_ELEMENT_NODE) return false;
  if (name[0] == '*' && name[1] == 0) return true;
  return !node->ns && xmlStrEqual(node->name, name);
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
    const auto self = known ? known->find(node) : FastPaths::Counts::iterator();
    if (known && self != known->end()) {
      count = self->second;
    } else {
      bool found = false;
      int walked = 0;
      for (xmlNodePtr sibling = PrecedingSibling(node); sibling && !found;
           sibling = PrecedingSibling(sibling)) {
        if (known && ++walked == kLongWalk && node->parent) {
          // Far from any sibling counted before (siblings asked for in
          // reverse): every sibling's count, in one walk forward.
          double before = 0;
          for (xmlNodePtr child = node->parent->children; child; child = child->next) {
            if (child->type == XML_DTD_NODE) continue;
            (*known)[child] = before;
            if (Matches(child, name->stringval)) ++before;
          }
          count = (*known)[node];
          break;
        }
        const bool matches = Matches(sibling, name->stringval);
        if (known) {
          const auto before = known->find(sibling);
          if (before != known->end()) {
            count += before->second + (matches ? 1 : 0);
            found = true;
            continue;
          }
        }
        if (matches) ++count;
      }
      if (known) (*known)[node] = count;
    }
  }
  valuePush(parser, xmlXPathNewFloat(count));
}

}  // namespace

void RegisterCountPrecedingSiblings(xsltTransformContextPtr transform) {
  xsltRegisterExtFunction(transform, BAD_CAST kCountPrecedingSiblings, kFastPathsNamespace,
                          CountPrecedingSiblings);
}

}  // namespace engine
