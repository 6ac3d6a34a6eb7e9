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

#include <string>

#include "platform/engine/fast_paths/fast_paths.h"
#include "platform/engine/libxml.h"

namespace engine {
namespace {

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
  if (!transform || name->type != XPATH_STRING || !name->stringval) return false;
  // A prefixed name means the key of that namespace; an unbound prefix is
  // reported by libxslt's key().
  const xmlChar* local = name->stringval;
  const xmlChar* uri = nullptr;
  std::string prefix;
  if (const xmlChar* colon = xmlStrchr(local, ':')) {
    prefix.assign(reinterpret_cast<const char*>(local), colon - local);
    local = colon + 1;
    uri = xmlXPathNsLookup(parser->context, BAD_CAST prefix.c_str());
    if (!uri || prefix.empty() || !*local || xmlStrchr(local, ':')) return false;
  }
  XmlText text;
  bool none = false;
  if (!KeyValue(value, &text, &none)) return false;
  if (none) return true;
  xsltDocumentPtr document = KeyDocument(transform, parser->context->node);
  if (!document) return false;
  xsltDocumentPtr previous = transform->document;
  transform->document = document;
  BuildKeyTables(transform, document);
  xmlNodeSetPtr group = xsltGetKey(transform, local, uri, text.get());
  transform->document = previous;
  if (group && group->nodeNr > 0) *first = group->nodeTab[0];
  return true;
}

void FirstOfKey(xmlXPathParserContextPtr parser, int nargs) {
  if (nargs != 2) {
    xmlXPathErr(parser, XPATH_INVALID_ARITY);
    return;
  }
  XPathObjectPtr value(valuePop(parser));
  XPathObjectPtr name(valuePop(parser));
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
  XPathObjectPtr group(valuePop(parser));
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
  XPathObjectPtr first(valuePop(parser));
  const bool same = first && first->type == XPATH_NODESET && first->nodesetval &&
                    first->nodesetval->nodeNr == 1 && first->nodesetval->nodeTab[0] == context;
  valuePush(parser, xmlXPathNewBoolean(same));
}

}  // namespace

void RegisterFirstOfKey(xsltTransformContextPtr transform) {
  xsltRegisterExtFunction(transform, BAD_CAST kFirstOfKey, FastPathsNamespace(), FirstOfKey);
  xsltRegisterExtFunction(transform, BAD_CAST kIsFirstOfKey, FastPathsNamespace(), IsFirstOfKey);
}

}  // namespace engine
