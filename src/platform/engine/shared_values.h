// Repeated attribute values of a large document, stored once. An order list
// names the same few regions, customers and items over and over; each value
// is a text node of its own in libxml2's tree, about 120 bytes. While such a
// document is parsed, an attribute whose value was seen before takes the
// earlier attribute's text node instead of its own, which the parser makes
// its next node of, so the tree never holds it.
//
// libxml2 and libxslt only read an attribute's text (its value); none of
// them walks up from it or edits it. Only freeing the document would free a
// shared node twice: FreeDocument, the deleter of every tree, first makes
// each attribute that borrowed a text node let go of it, and load.cc reads
// documents so that libxml2 never frees one itself.
#pragma once

#include <vector>

#include "platform/engine/libxml.h"

namespace engine {

// While it lives, the document that `parser` reads stores repeated
// attribute values once.
class SharedValues {
 public:
  explicit SharedValues(xmlParserCtxtPtr parser);
  ~SharedValues();
  SharedValues(const SharedValues&) = delete;
  SharedValues& operator=(const SharedValues&) = delete;

 private:
  struct Slot {
    xmlNodePtr text = nullptr;  // the value's text node, owned by the attribute that made it
    unsigned hash = 0;
    bool reused = false;        // taken by a later attribute: kept for good
  };

  static void StartElement(void* context, const xmlChar* name, const xmlChar* prefix, const xmlChar* uri,
                           int namespaces, const xmlChar** declarations, int attributes, int defaulted,
                           const xmlChar** values);
  void Share(xmlAttrPtr attribute);

  xmlParserCtxtPtr parser_;
  startElementNsSAX2Func start_element_;
  std::vector<Slot> slots_;
  bool shared_ = false;  // whether the document has borrowed a text node yet
};

}  // namespace engine
