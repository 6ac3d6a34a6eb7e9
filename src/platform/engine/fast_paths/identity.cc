// The identity stylesheet: one template that copies every node and
// attribute as it is. Its result is the source document without its
// document type, which libxml2 can write from the source tree itself where
// libxslt's copies would be written the same: see SourceWritesAsItsCopy.

#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxslt/xsltutils.h>

#include <algorithm>
#include <initializer_list>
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

// Whether every attribute of `element` is one of `allowed`, in no
// namespace: xml:space="preserve" would keep the stylesheet's white space
// as text of the result, and any other attribute may mean what the copy
// does not do.
bool HasOnlyAttributes(xmlNodePtr element, std::initializer_list<const char*> allowed) {
  for (xmlAttrPtr attribute = element->properties; attribute; attribute = attribute->next) {
    if (attribute->ns) return false;
    if (std::none_of(allowed.begin(), allowed.end(),
                     [&](const char* name) { return xmlStrEqual(attribute->name, BAD_CAST name); }))
      return false;
  }
  return true;
}

std::string AttributeValue(xmlNodePtr element, const char* name) {
  const XmlText value(xmlGetNoNsProp(element, BAD_CAST name));
  return value ? reinterpret_cast<const char*>(value.get()) : std::string();
}

// The tokens of `expr` (its names, `@`, `*`, `|` and brackets), or nothing
// where it holds anything else; XPath's white space parts them.
std::vector<std::string> Tokens(const std::string& expr) {
  std::vector<std::string> tokens;
  for (size_t i = 0; i < expr.size();) {
    const char c = expr[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      ++i;
    } else if (c >= 'a' && c <= 'z') {
      const size_t start = i;
      while (i < expr.size() && expr[i] >= 'a' && expr[i] <= 'z') ++i;
      tokens.push_back(expr.substr(start, i - start));
    } else if (c == '@' || c == '*' || c == '|' || c == '(' || c == ')') {
      tokens.emplace_back(1, c);
      ++i;
    } else {
      return {};
    }
  }
  return tokens;
}

// Whether the attribute `name` of `element` is `@*|node()` in either order,
// with white space between its tokens or none.
bool SelectsAttributesAndChildren(xmlNodePtr element, const char* name) {
  const std::vector<std::string> tokens = Tokens(AttributeValue(element, name));
  const std::vector<std::string> attributes_first = {"@", "*", "|", "node", "(", ")"};
  const std::vector<std::string> children_first = {"node", "(", ")", "|", "@", "*"};
  return tokens == attributes_first || tokens == children_first;
}

// xsl:output as XSLT 1.0 has it: what it asks for is read from the compiled
// stylesheet by the result stream.
bool IsPlainOutput(xmlNodePtr output) {
  return !output->children && !output->nsDef &&
         HasOnlyAttributes(output, {"method", "version", "encoding", "omit-xml-declaration", "standalone",
                                    "doctype-public", "doctype-system", "cdata-section-elements", "indent",
                                    "media-type"});
}

}  // namespace

bool IsIdentityStylesheet(xmlDocPtr stylesheet) {
  if (!FastPathsEnabled()) return false;
  // A document type may give the elements attributes by default (xml:space
  // among them) that libxslt reads without their being in the tree.
  if (stylesheet->intSubset || stylesheet->extSubset) return false;
  const xmlNodePtr root = xmlDocGetRootElement(stylesheet);
  if (!root || !(IsXslt(root, "stylesheet") || IsXslt(root, "transform"))) return false;
  if (!HasOnlyAttributes(root, {"version"}) || AttributeValue(root, "version") != "1.0") return false;
  xmlNodePtr template_ = nullptr;
  for (xmlNodePtr child = root->children; child; child = child->next) {
    if (child->type == XML_ELEMENT_NODE) {
      if (IsXslt(child, "template") && !template_) {
        template_ = child;
      } else if (!IsXslt(child, "output") || !IsPlainOutput(child)) {
        return false;
      }
    } else if (!IsPassedOver(child)) {
      return false;
    }
  }
  if (!template_ || template_->nsDef || !HasOnlyAttributes(template_, {"match"}) ||
      !SelectsAttributesAndChildren(template_, "match"))
    return false;
  const xmlNodePtr copy = OnlyElement(template_);
  if (!copy || !IsXslt(copy, "copy") || copy->nsDef || !HasOnlyAttributes(copy, {})) return false;
  const xmlNodePtr apply = OnlyElement(copy);
  return apply && IsXslt(apply, "apply-templates") && !apply->nsDef && !apply->children &&
         HasOnlyAttributes(apply, {"select"}) && SelectsAttributesAndChildren(apply, "select");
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
