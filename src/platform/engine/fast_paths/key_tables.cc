// libxslt builds a key's table with xmlXPathNodeSetAdd, which looks through
// the whole group for a duplicate before each node it adds: a key of few
// groups costs the square of its nodes. For a key name that one xsl:key
// defines, its nodes come in document order, each once, so the only
// duplicate a group can meet is the node just added. This builds such
// tables as libxslt's xsltInitCtxtKey does, step for step, but for that
// test and for the mark that tells a node is keyed, which only templates
// with key() in their pattern read; libxslt then finds them built and
// builds only the rest.
#include <libxml/hash.h>
#include <libxml/xpathInternals.h>
#include <libxslt/imports.h>
#include <libxslt/xsltutils.h>

#include <cstring>

#include "platform/engine/fast_paths/fast_paths.h"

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

// A template whose pattern calls key() matches only nodes that libxslt's own
// key builder has marked as keyed; how it marks them differs between
// libxslt's releases (Debian's keeps a flag bit in the node), so where such
// a pattern exists every table is left to libxslt.
bool HasKeyPatterns(xsltTransformContextPtr transform) {
  for (xsltStylesheetPtr style = transform->style; style; style = xsltNextImport(style))
    if (style->keyMatch) return true;
  return false;
}

bool HasTable(xsltDocumentPtr document, xsltKeyDefPtr key) {
  for (auto* table = static_cast<xsltKeyTablePtr>(document->keys); table; table = table->next)
    if (SameName(key->name, key->nameURI, table->name, table->nameURI)) return true;
  return false;
}

// Adds `node` to the group of `value`, taking `value` over.
void AddToGroup(xmlHashTablePtr groups, xmlChar* value, xmlNodePtr node) {
  auto* group = static_cast<xmlNodeSetPtr>(xmlHashLookup(groups, value));
  if (!group) {
    group = xmlXPathNodeSetCreate(node);
    if (group && xmlHashAddEntry(groups, value, group) != 0) xmlXPathFreeNodeSet(group);
  } else if (group->nodeTab[group->nodeNr - 1] != node) {
    xmlXPathNodeSetAddUnique(group, node);
  }
  xmlFree(value);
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

  // Where libxslt makes no table (nothing matched, or the match failed),
  // an empty one tells it as well that the key is built: it neither builds
  // it again nor reports its failure twice, and finds the same nothing.
  auto* table = static_cast<xsltKeyTablePtr>(xmlMalloc(sizeof(xsltKeyTable)));
  if (table) {
    memset(table, 0, sizeof *table);
    table->name = xmlStrdup(key->name);
    if (key->nameURI) table->nameURI = xmlStrdup(key->nameURI);
    table->keys = xmlHashCreate(0);
    table->next = static_cast<xsltKeyTablePtr>(document->keys);
    document->keys = table;
  }
  xmlXPathObjectPtr matched = xmlXPathCompiledEval(key->comp, xpath);
  if (!matched) {
    xsltTransformError(transform, nullptr, key->inst, "Failed to evaluate the 'match' expression.\n");
    transform->state = XSLT_STATE_STOPPED;
  } else if (matched->type != XPATH_NODESET) {
    xsltTransformError(transform, nullptr, key->inst,
                       "The 'match' expression did not evaluate to a node set.\n");
    transform->state = XSLT_STATE_STOPPED;
  } else {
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
      ForEachValue(use, [&](xmlChar* value) { AddToGroup(table->keys, value, node); });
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
  if (document->nbKeysComputed >= transform->nbKeys || transform->keyInitLevel != 0 ||
      HasKeyPatterns(transform))
    return;
  // In libxslt's order, up to the first table left to it: the rest is then
  // built by libxslt in the same order, so that what the keys' expressions
  // report, and the ids they generate, come as they would.
  for (xsltStylesheetPtr style = transform->style; style; style = xsltNextImport(style)) {
    for (auto* key = static_cast<xsltKeyDefPtr>(style->keys); key; key = key->next) {
      if (HasTable(document, key)) continue;
      if (!key->comp || !key->usecomp || DefinitionsOf(transform, key) != 1) return;
      BuildTable(transform, document, key);
      if (transform->state != XSLT_STATE_OK) return;
    }
  }
}

}  // namespace engine
