// `count(preceding-sibling::name)` walks all the siblings before the
// context node, for every node it is asked for: numbering the children of
// one parent this way costs the square of their number. The rewritten call
// walks back only to a sibling it counted before and goes on from that
// count, or, far from any, counts all the siblings in one walk forward; the
// nodes it counts are the ones libxml2's axis and name test give.
// `sum(preceding-sibling::name/child)` (or of the siblings themselves, or
// of an attribute of theirs) is made the same way from the sum before a
// sibling: libxml2 adds the values in document order, starting from 0, so
// the sum before a node is the sum before an earlier sibling with the
// values between added in order, to the last bit.
#include <libxml/xpathInternals.h>
#include <libxslt/extensions.h>

#include <string>
#include <vector>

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

// Adds to `sum`, in document order, the values that `part` takes of
// `sibling` if it matches `name`: its own (an empty `part`), its children's
// of that name (or `*`), or its attribute's (`@name`).
void AddValues(xmlNodePtr sibling, const xmlChar* name, const xmlChar* part, double* sum) {
  if (!Matches(sibling, name)) return;
  if (!part[0]) {
    *sum += xmlXPathCastNodeToNumber(sibling);
  } else if (part[0] == '@') {
    for (xmlAttrPtr attr = sibling->properties; attr; attr = attr->next)
      if (!attr->ns && xmlStrEqual(attr->name, part + 1)) *sum += xmlXPathCastNodeToNumber(reinterpret_cast<xmlNodePtr>(attr));
  } else {
    for (xmlNodePtr child = sibling->children; child; child = child->next)
      if (Matches(child, part)) *sum += xmlXPathCastNodeToNumber(child);
  }
}

// The sum of those values over the siblings before `node`, as CountBack
// counts them: `known` holds the sums before siblings made earlier.
double SumBack(xmlNodePtr node, const xmlChar* name, const xmlChar* part, FastPaths::Counts* known) {
  if (known) {
    if (const auto self = known->find(node); self != known->end()) return self->second;
  }
  std::vector<xmlNodePtr> walked;
  double sum = 0;
  for (xmlNodePtr sibling = PrecedingSibling(node); sibling; sibling = PrecedingSibling(sibling)) {
    if (known && walked.size() == kLongWalk && node->parent) {
      double before = 0;
      for (xmlNodePtr child = node->parent->children; child; child = child->next) {
        if (child->type == XML_DTD_NODE) continue;
        (*known)[child] = before;
        AddValues(child, name, part, &before);
      }
      return (*known)[node];
    }
    if (known) {
      if (const auto before = known->find(sibling); before != known->end()) {
        sum = before->second;
        AddValues(sibling, name, part, &sum);
        break;
      }
    }
    walked.push_back(sibling);
  }
  for (auto sibling = walked.rbegin(); sibling != walked.rend(); ++sibling) AddValues(*sibling, name, part, &sum);
  if (known) (*known)[node] = sum;
  return sum;
}

// Whether libxml2's preceding-sibling axis from `node` holds nothing to
// count: an attribute, a namespace or the document itself.
bool HasNoSiblings(xmlXPathParserContextPtr parser, xmlNodePtr node) {
  return !node || node->type == XML_ATTRIBUTE_NODE || node->type == XML_NAMESPACE_DECL ||
         node == reinterpret_cast<xmlNodePtr>(parser->context->doc);
}

// Only the source document's nodes are remembered: a result tree
// fragment's nodes are freed, and their addresses used again.
FastPaths::Counts* Known(xmlXPathParserContextPtr parser, xmlNodePtr node, const std::string& name) {
  FastPaths* fast = FastPaths::Of(xsltXPathGetTransformContext(parser));
  return fast && node->doc == fast->source() ? &fast->sibling_counts(name) : nullptr;
}

void SumPrecedingSiblings(xmlXPathParserContextPtr parser, int nargs) {
  if (nargs != 2) {
    xmlXPathErr(parser, XPATH_INVALID_ARITY);
    return;
  }
  XPathObjectPtr part(valuePop(parser));
  XPathObjectPtr name(valuePop(parser));
  if (!name || name->type != XPATH_STRING || !name->stringval || !part || part->type != XPATH_STRING ||
      !part->stringval) {
    xmlXPathErr(parser, XPATH_INVALID_TYPE);
    return;
  }
  xmlNodePtr node = parser->context->node;
  double sum = 0;
  if (!HasNoSiblings(parser, node)) {
    // A key no name can be, apart from the counts' own.
    const std::string key = std::string("sum(") + reinterpret_cast<const char*>(name->stringval) + "/" +
                            reinterpret_cast<const char*>(part->stringval) + ")";
    sum = SumBack(node, name->stringval, part->stringval, Known(parser, node, key));
  }
  valuePush(parser, xmlXPathNewFloat(sum));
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
  if (!HasNoSiblings(parser, node))
    count = CountBack(node, name->stringval, Known(parser, node, reinterpret_cast<const char*>(name->stringval)));
  valuePush(parser, xmlXPathNewFloat(count));
}

}  // namespace

void RegisterCountPrecedingSiblings(xsltTransformContextPtr transform) {
  xsltRegisterExtFunction(transform, BAD_CAST kCountPrecedingSiblings, FastPathsNamespace(),
                          CountPrecedingSiblings);
  xsltRegisterExtFunction(transform, BAD_CAST kSumPrecedingSiblings, FastPathsNamespace(),
                          SumPrecedingSiblings);
}

}  // namespace engine
