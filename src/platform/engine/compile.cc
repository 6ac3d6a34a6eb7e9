#include "platform/engine/compile.h"

#include <libxslt/extensions.h>
#include <libxslt/xsltutils.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/runtime.h"

namespace engine {
namespace {

// libxml2's copy keeps the lines of elements only. The copy has the shape of
// the original, node for node, so each node takes its twin's line. The
// document type node is no xmlNode and has no line: where an xmlNode keeps
// it, an xmlDtd keeps its system identifier.
void CopyLines(xmlNodePtr from, xmlNodePtr to) {
  for (; from && to && from->type == to->type; from = from->next, to = to->next) {
    if (from->type == XML_DTD_NODE) continue;
    to->line = from->line;
    // Past line 65535 the parser keeps a text node's line there.
    if (from->type == XML_TEXT_NODE && from->line == 65535) to->psvi = from->psvi;
    if (from->type == XML_ELEMENT_NODE) CopyLines(from->children, to->children);
  }
}

// The XSLT elements that libxslt compiles.
constexpr std::array<std::string_view, 36> kKnownXsltElements{
    "apply-imports", "apply-templates", "attribute", "attribute-set", "call-template", "choose",
    "comment", "copy", "copy-of", "decimal-format", "document", "element", "fallback", "for-each",
    "if", "import", "include", "key", "message", "namespace-alias", "number", "otherwise", "output",
    "param", "preserve-space", "processing-instruction", "sort", "strip-space", "stylesheet",
    "template", "text", "transform", "value-of", "variable", "when", "with-param"};

bool IsKnownXsltElement(xmlNodePtr node) {
  const std::string_view name(reinterpret_cast<const char*>(node->name));
  return std::find(kKnownXsltElements.begin(), kKnownXsltElements.end(), name) != kKnownXsltElements.end();
}

bool NearestVersionIs10(xmlNodePtr node) {
  for (; node && node->type == XML_ELEMENT_NODE; node = node->parent) {
    const XmlText version(xmlGetNsProp(node, BAD_CAST "version", IS_XSLT_ELEM(node) ? nullptr : XSLT_NAMESPACE));
    if (version) return xmlStrEqual(version.get(), BAD_CAST "1.0");
  }
  return false;
}

struct UnknownElementSearch {
  xsltStylesheetPtr module;
  EngineMessages& messages;
  int errors = 0;
  // The namespace last found to be XSLT's: the elements of a module share a
  // few, and comparing its name each time is most of the cost of the search.
  xmlNsPtr xslt = nullptr;

  bool IsXsltElement(xmlNodePtr node) {
    if (!node->ns) return false;
    if (node->ns == xslt) return true;
    if (!xmlStrEqual(node->ns->href, XSLT_NAMESPACE)) return false;
    xslt = node->ns;
    return true;
  }

  // Whether `node`, an XSLT element, is one that libxslt compiles; counts it
  // when it is not and the nearest version says 1.0.
  bool Check(xmlNodePtr node) {
    if (IsKnownXsltElement(node)) return true;
    if (!NearestVersionIs10(node)) return false;
    ++errors;
    // libxslt reports them itself (an unknown instruction, an unknown
    // top-level element) in a module that it does not take as
    // forwards-compatible.
    if (module->forwards_compatible)
      messages.Add(Format("compilation error: file %s line %ld element %s\n"
                          "xsl:%s is not an XSLT 1.0 element\n",
                          node->doc->URL, xmlGetLineNo(node), node->name, node->name));
    return false;
  }

  // Template content: instructions and literal result elements, at any depth.
  void Content(xmlNodePtr node) {
    for (; node; node = node->next) {
      if (node->type != XML_ELEMENT_NODE) continue;
      if (IsXsltElement(node)) Check(node);
      Content(node->children);
    }
  }

  void Document(xmlDocPtr doc) {
    xmlNodePtr root = xmlDocGetRootElement(doc);
    if (!root) return;
    if (!IsXsltElement(root)) return Content(root);  // a literal result element as the stylesheet
    // Of the top-level elements, data elements of other namespaces hold no
    // instructions.
    for (xmlNodePtr top = root->children; top; top = top->next) {
      if (top->type != XML_ELEMENT_NODE) continue;
      const bool compiled = IsXsltElement(top) ? Check(top) : top->ns && xsltCheckExtURI(module, top->ns->href);
      if (compiled) Content(top->children);
    }
  }
};

}  // namespace

DocPtr CopyForCompiling(xmlDocPtr doc) {
  DocPtr copy(xmlCopyDoc(doc, 1));
  if (copy) CopyLines(doc->children, copy->children);
  return copy;
}

int CountUnknownXsltElements(xsltStylesheetPtr style, EngineMessages& messages) {
  UnknownElementSearch search{style, messages};
  search.Document(style->doc);
  for (xsltDocumentPtr included = style->docList; included; included = included->next)
    search.Document(included->doc);
  int errors = search.errors;
  for (xsltStylesheetPtr imported = style->imports; imported; imported = imported->next)
    errors += CountUnknownXsltElements(imported, messages);
  return errors;
}

}  // namespace engine
