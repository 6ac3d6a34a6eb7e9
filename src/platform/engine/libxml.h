// What the engine's modules share of libxml2 and libxslt: owning pointers
// with the libraries' free functions, and the parser's options.
#pragma once

#include <libxml/parser.h>
#include <libxml/xmlmemory.h>
#include <libxml/xpath.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>

#include <memory>

namespace engine {

// DTDs are read and entities substituted, as everyday documents need;
// nothing is fetched from the network; libxml2's safety limits stay on.
constexpr int kParseOptions = XML_PARSE_NOENT | XML_PARSE_DTDLOAD | XML_PARSE_DTDATTR |
                              XML_PARSE_NOCDATA | XML_PARSE_NONET | XML_PARSE_COMPACT |
                              XML_PARSE_BIG_LINES;

template <auto Free>
struct Deleter {
  template <class T>
  void operator()(T* p) const {
    Free(p);
  }
};
using DocPtr = std::unique_ptr<xmlDoc, Deleter<xmlFreeDoc>>;
using ParserPtr = std::unique_ptr<xmlParserCtxt, Deleter<xmlFreeParserCtxt>>;
using StylesheetPtr = std::unique_ptr<xsltStylesheet, Deleter<xsltFreeStylesheet>>;
using TransformPtr = std::unique_ptr<xsltTransformContext, Deleter<xsltFreeTransformContext>>;
using XPathObjectPtr = std::unique_ptr<xmlXPathObject, Deleter<xmlXPathFreeObject>>;
using XPathCompiledPtr = std::unique_ptr<xmlXPathCompExpr, Deleter<xmlXPathFreeCompExpr>>;

// The node after `node` in document order among a document's children and
// their descendants (into an element's children, then on past its end), or
// null after the last. Attributes, and the content of other nodes (a DTD's
// declarations), are passed over.
inline xmlNodePtr NextInDocument(xmlNodePtr node) {
  if (node->type == XML_ELEMENT_NODE && node->children) return node->children;
  while (!node->next) {
    node = node->parent;
    if (!node || node->type != XML_ELEMENT_NODE) return nullptr;
  }
  return node->next;
}

// A text that the libraries allocated. xmlFree is a variable that libxml2's
// allocator can be swapped behind, so it is called, not named as a deleter.
struct XmlFree {
  void operator()(void* p) const { xmlFree(p); }
};
using XmlText = std::unique_ptr<xmlChar, XmlFree>;

}  // namespace engine
