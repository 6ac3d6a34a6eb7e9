// The identity stylesheet: one template that copies every node and
// attribute as it is. Its result is the source document without its
// document type, which libxml2 can write from the source tree itself where
// libxslt's copies would be written the same: see SourceWritesAsItsCopy.

#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxslt/xsltutils.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/engine/fast_paths/fast_paths.h"
#include "platform/engine/libxml.h"

namespace engine {
namespace {

bool IsXslt(xmlNodePtr node, const char* name) {
  return node->type == XML_ELEMENT_NODE && node->ns && xmlStrEqual(node->ns->href, XSLT_NAMESPACE) &&
         xmlStrEqual(node->name, BAD_CAST name);
}

// White space, a comment or a processing instruction: nothing to XSLT here.
bool IsPassedOver(xmlNodePtr node) {
  return node->type == XML_TEXT_NODE ? xmlIsBlankNode(node) != 0
                                     : node->type == XML_COMMENT_NODE || node->type == XML_PI_NODE;
}

// The only element child of `node`, passing over the rest; null when there
// is another element or anything else.
xmlNodePtr OnlyElement(xmlNodePtr node) {
  xmlNodePtr only = nullptr;
  for (xmlNodePtr child = node->children; child; child = child->next) {
    if (child->type == XML_ELEMENT_NODE) {
      if (only) return nullptr;
      only = child;
    } else if (!IsPassedOver(child)) {
      return nullptr;
    }
  }
  return only;
}

// Whether `element` has exactly the one attribute `name` (or none when
// `name` is null), and no namespace of its own.
bool HasOnlyAttribute(xmlNodePtr element, const char* name) {
  const xmlAttrPtr first = element->properties;
  if (!name) return !first;
  return first && !first->next && !first->ns && xmlStrEqual(first->name, BAD_CAST name);
}

// Whether the attribute `name` of `element` is `@*|node()` in either order,
// with any spacing.
bool SelectsAttributesAndChildren(xmlNodePtr element, const char* name) {
  if (!HasOnlyAttribute(element, name)) return false;
  const XmlText value(xmlNodeListGetString(element->doc, element->properties->children, 1));
  if (!value) return false;
  std::string text;
  for (const xmlChar* at = value.get(); *at; ++at)
    if (!IS_BLANK_CH(*at)) text += static_cast<char>(*at);
  return text == "@*|node()" || text == "node()|@*";
}

}  // namespace

bool IsIdentityStylesheet(xmlDocPtr stylesheet) {
  if (!FastPathsEnabled()) return false;
  const xmlNodePtr root = xmlDocGetRootElement(stylesheet);
  if (!root || !(IsXslt(root, "stylesheet") || IsXslt(root, "transform"))) return false;
  xmlNodePtr template_ = nullptr;
  for (xmlNodePtr child = root->children; child; child = child->next) {
    if (child->type == XML_ELEMENT_NODE) {
      if (IsXslt(child, "template") && !template_) {
        template_ = child;
      } else if (!IsXslt(child, "output")) {
        return false;
      }
    } else if (!IsPassedOver(child)) {
      return false;
    }
  }
  if (!template_ || !SelectsAttributesAndChildren(template_, "match")) return false;
  const xmlNodePtr copy = OnlyElement(template_);
  if (!copy || !IsXslt(copy, "copy") || !HasOnlyAttribute(copy, nullptr)) return false;
  const xmlNodePtr apply = OnlyElement(copy);
  return apply && IsXslt(apply, "apply-templates") && SelectsAttributesAndChildren(apply, "select") &&
         !apply->children;
}

bool SourceWritesAsItsCopy(xmlDocPtr source) {
  for (xmlNodePtr node = source->children; node; node = NextInDocument(node)) {
    switch (node->type) {
      case XML_ELEMENT_NODE: {
        // A name whose prefix was never declared stays unbound; libxslt
        // would undeclare the default namespace on its copy.
        if (!node->ns && xmlStrchr(node->name, ':')) return false;
        // libxslt drops a declaration that repeats the binding in scope.
        for (xmlNsPtr ns = node->nsDef; ns; ns = ns->next) {
          if (ns->prefix && xmlStrEqual(ns->prefix, BAD_CAST "xml")) return false;
          const xmlNsPtr outer = node->parent && node->parent->type == XML_ELEMENT_NODE
                                     ? xmlSearchNs(source, node->parent, ns->prefix)
                                     : nullptr;
          if (outer && xmlStrEqual(outer->href, ns->href)) return false;
        }
        for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next) {
          if (attribute->ns && !attribute->ns->prefix) return false;
          for (xmlNodePtr part = attribute->children; part; part = part->next)
            if (part->type != XML_TEXT_NODE) return false;
        }
        break;
      }
      case XML_TEXT_NODE:
      case XML_COMMENT_NODE:
      case XML_PI_NODE:
        break;
      case XML_DTD_NODE:
        if (node->parent == reinterpret_cast<xmlNodePtr>(source)) break;
        return false;
      default:
        // Character data sections, entity references: written otherwise.
        return false;
    }
  }
  return true;
}

}  // namespace engine
