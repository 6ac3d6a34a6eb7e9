// libxslt builds a key's table with xmlXPathNodeSetAdd, which looks through
// the whole group for a duplicate before each node it adds: a key of few
// groups costs the square of its nodes. For a key name that one xsl:key
// defines, its nodes come in document order, each once, so the only
// duplicate a group can meet is the node just added. This builds such
// tables as libxslt's xsltInitCtxtKey does, step for step, but for that
// test; libxslt then finds them built and builds only the rest.
#include <libxml/hash.h>
#include <libxml/xpathInternals.h>
#include <libxslt/imports.h>
#include <libxslt/xsltutils.h>

#include <cstring>

#include "platform/engine/fast_paths.h"

namespace engine {
namespace {

bool SameName(const xmlChar* name, const xmlChar* uri, const xmlChar* other_name,
              const xmlChar* other_uri) {
  return (uri != nullptr) == (other_uri != nullptr) && xmlStrEqual(name, other_name) &&
         xmlStrEqual(uri, other_uri);
}

int DefinitionsOf(xsltTransformContextPtr transform, xsltKeyDefPtr key) {
  int count = 0;
  for (xsltStylesheetPtr style = transform->style; style; style = xsltNextImport(style))
    for (auto* other = static_cast<xsltKeyDefPtr>(style->keys); other; other = other->next)
      if (SameName(key->name, key->nameURI, other->name, other->nameURI)) ++count;
  return count;
}

bool HasTable(xsltDocumentPtr document, xsltKeyDefPtr key) {
  for (auto* table = static_cast<xsltKeyTablePtr>(document->keys); table; table = table->next)
    if (SameName(key->name, key->nameURI, table->name, table->nameURI)) return true;
  return false;
}

void MarkKeyed(xmlNodePtr node, xsltKeyDefPtr key) {
  switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_PI_NODE:
    case XML_COMMENT_NODE:
      node->psvi = key;
      break;
    case XML_ATTRIBUTE_NODE:
      reinterpret_cast<xmlAttrPtr>(node)->psvi = key;
      break;
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
      reinterpret_cast<xmlDocPtr>(node)->psvi = key;
      break;
    default:
      break;
  }
}

// Adds `node` to the group of `value`, taking `value` over.
bool AddToGroup(xmlHashTablePtr groups, xmlChar* value, xmlNodePtr node) {
  auto* group = static_cast<xmlNodeSetPtr>(xmlHashLookup(groups, value));
  bool added = true;
  if (!group) {
    group = xmlXPathNodeSetCreate(node);
    added = group && xmlHashAddEntry(groups, value, group) == 0;
    if (!added && group) xmlXPathFreeNodeSet(group);
  } else if (group->nodeTab[group->nodeNr - 1] != node) {
    xmlXPathNodeSetAddUnique(group, node);
  }
  xmlFree(value);
  return added;
}

// The values of `use` for one node, each handed to `add`, as libxslt
// takes them: a node-set's string values, or the one value as a string.
template <class Add>
void ForEachValue(xmlXPathObjectPtr use, const Add& add) {
  if (use->type == XPATH_NODESET) {
    if (!use->nodesetval) return;
    for (int k = 0; k < use->nodesetval->nodeNr; ++k)
      if (xmlChar* value = xmlXPathCastNodeToString(use->nodesetval->nodeTab[k])) add(value);
    return;
  }
  xmlChar* value = nullptr;
  if (use->type == XPATH_STRING) {
    value = use->stringval;
    use->stringval = nullptr;
  } else {
    value = xmlXPathCastToString(use);
  }
  if (value) add(value);
}

void BuildTable(xsltTransformContextPtr transform, xsltDocumentPtr document, xsltKeyDefPtr key) {
  ++transform->keyInitLevel;
  ++document->nbKeysComputed;
  xmlXPathContextPtr xpath = transform->xpathCtxt;
  const xmlNodePtr old_inst = transform->inst, old_node = transform->node;
  const xsltDocumentPtr old_document = transform->document;
  const xmlNodePtr old_xpath_node = xpath->node;
  const xmlDocPtr old_xpath_doc = xpath->doc;
  const int old_position = xpath->proximityPosition, old_size = xpath->contextSize;
  const int old_ns_count = xpath->nsNr;
  xmlNsPtr* const old_namespaces = xpath->namespaces;

  transform->document = document;
  transform->node = reinterpret_cast<xmlNodePtr>(document->doc);
  transform->inst = key->inst;
  xpath->doc = document->doc;
  xpath->node = reinterpret_cast<xmlNodePtr>(document->doc);
  xpath->namespaces = key->nsList;
  xpath->nsNr = key->nsNr;

  xmlXPathObjectPtr matched = xmlXPathCompiledEval(key->comp, xpath);
  if (!matched) {
    xsltTransformError(transform, nullptr, key->inst, "Failed to evaluate the 'match' expression.\n");
    transform->state = XSLT_STATE_STOPPED;
  } else if (matched->type != XPATH_NODESET) {
    xsltTransformError(transform, nullptr, key->inst,
                       "The 'match' expression did not evaluate to a node set.\n");
    transform->state = XSLT_STATE_STOPPED;
  } else {
    // Where libxslt would make no table (nothing matched), an empty one
    // tells it as well that the key is built, and finds the same nothing.
    auto* table = static_cast<xsltKeyTablePtr>(xmlMalloc(sizeof(xsltKeyTable)));
    if (table) {
      memset(table, 0, sizeof *table);
      table->name = xmlStrdup(key->name);
      if (key->nameURI) table->nameURI = xmlStrdup(key->nameURI);
      table->keys = xmlHashCreate(0);
      table->next = static_cast<xsltKeyTablePtr>(document->keys);
      document->keys = table;
    }
    xpath->contextSize = 1;
    xpath->proximityPosition = 1;
    xmlNodeSetPtr nodes = matched->nodesetval;
    for (int i = 0; table && table->keys && nodes && i < nodes->nodeNr; ++i) {
      xmlNodePtr node = nodes->nodeTab[i];
      if (!IS_XSLT_REAL_NODE(node)) continue;
      transform->node = node;
      xpath->node = node;
      xmlXPathObjectPtr use = xmlXPathCompiledEval(key->usecomp, xpath);
      if (!use) {
        xsltTransformError(transform, nullptr, key->inst, "Failed to evaluate the 'use' expression.\n");
        transform->state = XSLT_STATE_STOPPED;
        break;
      }
      ForEachValue(use, [&](xmlChar* value) {
        if (AddToGroup(table->keys, value, node)) MarkKeyed(node, key);
      });
      xmlXPathFreeObject(use);
    }
  }
  if (matched) xmlXPathFreeObject(matched);

  --transform->keyInitLevel;
  xpath->node = old_xpath_node;
  xpath->doc = old_xpath_doc;
  xpath->nsNr = old_ns_count;
  xpath->namespaces = old_namespaces;
  xpath->proximityPosition = old_position;
  xpath->contextSize = old_size;
  transform->node = old_node;
  transform->document = old_document;
  transform->inst = old_inst;
}

}  // namespace

void BuildKeyTables(xsltTransformContextPtr transform, xsltDocumentPtr document) {
  if (document->nbKeysComputed >= transform->nbKeys || transform->keyInitLevel != 0) return;
  for (xsltStylesheetPtr style = transform->style; style; style = xsltNextImport(style)) {
    for (auto* key = static_cast<xsltKeyDefPtr>(style->keys); key; key = key->next) {
      if (!key->comp || !key->usecomp || HasTable(document, key)) continue;
      if (DefinitionsOf(transform, key) == 1) BuildTable(transform, document, key);
      if (transform->state != XSLT_STATE_OK) return;
    }
  }
}

}  // namespace engine
