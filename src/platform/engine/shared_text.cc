#include "platform/engine/shared_text.h"

#include <new>
#include <string_view>
#include <unordered_map>

namespace engine {
namespace {

// Calls `visit` on each element of `doc`, in document order, without
// recursion: documents may be deep.
template <class Visit>
void ForEachElement(xmlDocPtr doc, Visit visit) {
  xmlNodePtr node = doc->children;
  while (node) {
    if (node->type == XML_ELEMENT_NODE) visit(node);
    if (node->type == XML_ELEMENT_NODE && node->children) {
      node = node->children;
      continue;
    }
    while (node && !node->next) {
      node = node->parent;
      if (node == reinterpret_cast<xmlNodePtr>(doc)) return;
    }
    if (node) node = node->next;
  }
}

// The attribute's value as its one text node; null for anything else.
xmlNodePtr SoleText(xmlAttrPtr attribute) {
  xmlNodePtr text = attribute->children;
  if (!text || text != attribute->last || text->type != XML_TEXT_NODE || !text->content) return nullptr;
  return text;
}

}  // namespace

bool ShareAttributeText(xmlDocPtr doc) {
  // Keyed by the first node's own text, which lives as long as the tree.
  std::unordered_map<std::string_view, xmlNodePtr> first;
  bool shared = false;
  // Each step leaves a sound tree: short of memory, the rest stays unshared.
  try {
    ForEachElement(doc, [&](xmlNodePtr element) {
      for (xmlAttrPtr attribute = element->properties; attribute; attribute = attribute->next) {
        xmlNodePtr text = SoleText(attribute);
        if (!text || attribute->atype == XML_ATTRIBUTE_ID) continue;
        const auto [owner, added] = first.try_emplace(reinterpret_cast<const char*>(text->content), text);
        if (added) continue;
        attribute->children = attribute->last = owner->second;
        xmlFreeNode(text);
        shared = true;
      }
    });
  } catch (const std::bad_alloc&) {
  }
  return shared;
}

void UnshareAttributeText(xmlDocPtr doc) {
  ForEachElement(doc, [](xmlNodePtr element) {
    for (xmlAttrPtr attribute = element->properties; attribute; attribute = attribute->next) {
      xmlNodePtr text = attribute->children;
      if (text && text->parent != reinterpret_cast<xmlNodePtr>(attribute))
        attribute->children = attribute->last = nullptr;
    }
  });
}

}  // namespace engine
