#include "platform/engine/shared_values.h"

#include <libxml/SAX2.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace engine {
namespace {

// Values remembered at a time. More would share more (a 100 MB order list:
// 65,536 slots take 3 % more off its peak than 4,096) but cost an identity
// copy more time than they save, as the values it reads are spread wider.
constexpr size_t kSlots = 4096;

// The reader of the document being parsed; one parse runs at a time.
SharedValues* Reading = nullptr;
// Documents in which some attribute borrowed another's text node.
std::vector<xmlDocPtr> Borrowing;

// With XML_PARSE_COMPACT, a text shorter than two pointers is kept inside
// its node, in the two pointers' place, which are zero past its end.
static_assert(2 * sizeof(void*) == 2 * sizeof(uint64_t), "two words of 64 bits");
bool Inside(xmlNodePtr text) { return text->content == reinterpret_cast<xmlChar*>(&text->properties); }

unsigned Hash(xmlNodePtr text) {
  if (Inside(text)) {
    uint64_t words[2];
    memcpy(words, &text->properties, sizeof words);
    const uint64_t mixed = (words[0] * 0x9e3779b97f4a7c15u) ^ (words[1] * 0xc2b2ae3d27d4eb4fu);
    return static_cast<unsigned>(mixed >> 32) ^ static_cast<unsigned>(mixed);
  }
  unsigned hash = 2166136261u;
  for (const xmlChar* c = text->content; *c; ++c) hash = (hash ^ *c) * 16777619u;
  return hash;
}

bool Same(xmlNodePtr a, xmlNodePtr b) {
  if (Inside(a) && Inside(b)) return memcmp(&a->properties, &b->properties, 2 * sizeof(uint64_t)) == 0;
  return xmlStrEqual(a->content, b->content);
}

// Makes each attribute that borrowed a text node let go of it.
void GiveBack(xmlDocPtr doc) {
  xmlNodePtr node = doc->children;
  while (node) {
    if (node->type == XML_ELEMENT_NODE) {
      for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next) {
        if (attribute->children && attribute->children->parent != reinterpret_cast<xmlNodePtr>(attribute))
          attribute->children = attribute->last = nullptr;
      }
      if (node->children) {
        node = node->children;
        continue;
      }
    }
    while (!node->next) {
      node = node->parent;
      if (!node || node->type != XML_ELEMENT_NODE) return;
    }
    node = node->next;
  }
}

}  // namespace

SharedValues::SharedValues(xmlParserCtxtPtr parser)
    : parser_(parser), start_element_(parser->sax ? parser->sax->startElementNs : nullptr) {
  if (!start_element_ || Reading) return;
  slots_.resize(kSlots);
  Reading = this;
  parser->sax->startElementNs = StartElement;
}

SharedValues::~SharedValues() {
  if (Reading != this) return;
  Reading = nullptr;
  parser_->sax->startElementNs = start_element_;
}

void SharedValues::StartElement(void* context, const xmlChar* name, const xmlChar* prefix, const xmlChar* uri,
                                int namespaces, const xmlChar** declarations, int attributes, int defaulted,
                                const xmlChar** values) {
  auto* parser = static_cast<xmlParserCtxtPtr>(context);
  xmlNodePtr parent = parser->node;
  Reading->start_element_(context, name, prefix, uri, namespaces, declarations, attributes, defaulted, values);
  // Entities are parsed by parsers of their own, into trees of their own:
  // only the document's elements take part.
  xmlNodePtr element = parser->node;
  if (parser != Reading->parser_ || attributes == 0 || !element || element == parent) return;
  for (xmlAttrPtr attribute = element->properties; attribute; attribute = attribute->next)
    Reading->Share(attribute);
}

void SharedValues::Share(xmlAttrPtr attribute) {
  xmlNodePtr text = attribute->children;
  if (!text || text->next || text->type != XML_TEXT_NODE || !text->content) return;
  const unsigned hash = Hash(text);
  Slot& slot = slots_[hash & (slots_.size() - 1)];
  if (slot.text && slot.hash == hash && Same(slot.text, text)) {
    if (!shared_) {
      shared_ = true;
      Borrowing.push_back(parser_->myDoc);
    }
    attribute->children = attribute->last = slot.text;
    // The node goes back to the parser, which makes its next node of it.
    if (!Inside(text) && !xmlDictOwns(parser_->dict, text->content)) xmlFree(text->content);
    text->next = parser_->freeElems;
    parser_->freeElems = text;
    ++parser_->freeElemsNr;
    slot.reused = true;
  } else if (!slot.reused) {
    slot = {text, hash, false};
  }
}

void FreeDocument(xmlDocPtr doc) {
  if (!doc) return;
  auto borrowing = std::find(Borrowing.begin(), Borrowing.end(), doc);
  if (borrowing != Borrowing.end()) {
    Borrowing.erase(borrowing);
    GiveBack(doc);
  }
  xmlFreeDoc(doc);
}

}  // namespace engine
