#include "platform/engine/xinclude.h"

#include <libxml/xinclude.h>
#include <libxslt/documents.h>
#include <libxslt/xsltutils.h>

namespace engine {
namespace {

// Without the start and end markers the tree holds only the nodes that
// XPath and tavrel's shortcuts know.
constexpr int kXIncludeOptions = kParseOptions | XML_PARSE_NOXINCNODE;

xsltDocLoaderFunc LoadWithoutXIncludes = nullptr;

bool IsXIncludeElement(xmlNodePtr node) {
  return node->type == XML_ELEMENT_NODE && node->ns && node->ns->href &&
         (xmlStrEqual(node->ns->href, XINCLUDE_NS) || xmlStrEqual(node->ns->href, XINCLUDE_OLD_NS));
}

// The next node of `doc` in document order after `node`, or null.
xmlNodePtr Next(xmlNodePtr node, bool into_children) {
  if (into_children && node->type == XML_ELEMENT_NODE && node->children) return node->children;
  while (!node->next) {
    node = node->parent;
    if (!node || node->type != XML_ELEMENT_NODE) return nullptr;
  }
  return node->next;
}

bool HasXIncludes(xmlDocPtr doc) {
  for (xmlNodePtr node = doc->children; node; node = Next(node, true))
    if (IsXIncludeElement(node)) return true;
  return false;
}

// libxml2 frees the xi:include elements it replaces, and their fallbacks,
// node by node. An attribute value that a large document stores once
// (shared_values.h) would be freed under the attributes that borrow it, so
// each borrower first gets a text node of its own.
bool OwnAttributeValues(xmlDocPtr doc) {
  for (xmlNodePtr node = doc->children; node; node = Next(node, true)) {
    if (node->type != XML_ELEMENT_NODE) continue;
    for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next) {
      xmlNodePtr text = attribute->children;
      if (!text || text->parent == reinterpret_cast<xmlNodePtr>(attribute)) continue;
      xmlNodePtr own = xmlNewDocText(doc, text->content);
      if (!own) return false;
      own->parent = reinterpret_cast<xmlNodePtr>(attribute);
      attribute->children = attribute->last = own;
    }
  }
  return true;
}

// libxslt's loader, then XInclude for what document() reads. A document
// whose inclusion fails stops the transformation: its text would be missing
// without a word.
xmlDocPtr LoadWithXIncludes(const xmlChar* uri, xmlDictPtr dict, int options, void* context, xsltLoadType type) {
  xmlDocPtr doc = LoadWithoutXIncludes(uri, dict, options, context, type);
  if (!doc || type != XSLT_LOAD_DOCUMENT || ProcessXIncludes(doc)) return doc;
  auto* transform = static_cast<xsltTransformContextPtr>(context);
  xsltTransformError(transform, nullptr, nullptr, "document('%s'): its XIncludes cannot be made\n",
                     reinterpret_cast<const char*>(uri));
  if (transform) transform->state = XSLT_STATE_STOPPED;
  FreeDocument(doc);
  return nullptr;
}

}  // namespace

void StartXIncludes() {
  if (LoadWithoutXIncludes) return;
  LoadWithoutXIncludes = xsltDocDefaultLoader;
  xsltSetLoaderFunc(LoadWithXIncludes);
}

bool ProcessXIncludes(xmlDocPtr doc) {
  if (!HasXIncludes(doc)) return true;
  if (!OwnAttributeValues(doc)) return false;
  return xmlXIncludeProcessFlags(doc, kXIncludeOptions) >= 0;
}

}  // namespace engine
