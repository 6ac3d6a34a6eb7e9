#include "platform/engine/compile.h"

#include <libxslt/extensions.h>
#include <libxslt/preproc.h>
#include <libxslt/xsltutils.h>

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

// The name of `node` as libxslt knows it; empty when libxslt does not.
std::string_view KnownXsltName(xmlNodePtr node) {
  const std::string_view name(reinterpret_cast<const char*>(node->name));
  for (const std::string_view known : kKnownXsltElements)
    if (known.size() == name.size() && known[0] == name[0] && known == name) return known;
  return {};
}

bool NearestVersionIs10(xmlNodePtr node) {
  for (; node && node->type == XML_ELEMENT_NODE; node = node->parent) {
    const XmlText version(xmlGetNsProp(node, BAD_CAST "version", IS_XSLT_ELEM(node) ? nullptr : XSLT_NAMESPACE));
    if (version) return xmlStrEqual(version.get(), BAD_CAST "1.0");
  }
  return false;
}

// One walk through the elements of a compiled module: the unknown XSLT
// elements, and the instructions that write further documents.
struct StylesheetWalk {
  xsltStylesheetPtr module;
  EngineMessages& messages;
  xsltTransformFunction writer;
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

  // The name of `node`, an XSLT element, when libxslt compiles it; counts it
  // when it is not and the nearest version says 1.0.
  std::string_view Check(xmlNodePtr node) {
    if (const std::string_view known = KnownXsltName(node); !known.empty()) return known;
    if (!NearestVersionIs10(node)) return {};
    ++errors;
    // libxslt reports them itself (an unknown instruction, an unknown
    // top-level element) in a module that it does not take as
    // forwards-compatible.
    if (module->forwards_compatible)
      messages.Add(Format("compilation error: file %s line %ld element %s\n"
                          "xsl:%s is not an XSLT 1.0 element\n",
                          node->doc->URL, xmlGetLineNo(node), node->name, node->name));
    return {};
  }

  // Compiling leaves each instruction's and each extension element's
  // precomputed form in its psvi (xsltExtMarker for an extension element
  // unknown then), and nothing in a literal result element's. Every form
  // begins with libxslt's xsltElemPreComp. Of the XSLT elements only
  // xsl:document can write a further document.
  void Redirect(xmlNodePtr node) {
    if (!node->psvi || node->psvi == xsltExtMarker) return;
    auto* compiled = static_cast<xsltElemPreCompPtr>(node->psvi);
    if (compiled->type == XSLT_FUNC_DOCUMENT) compiled->func = writer;
  }

  // Template content: instructions, extension elements and literal result
  // elements, at any depth.
  void Content(xmlNodePtr node) {
    for (; node; node = node->next) {
      if (node->type != XML_ELEMENT_NODE) continue;
      if (!IsXsltElement(node) || Check(node) == "document") Redirect(node);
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
      const bool compiled =
          IsXsltElement(top) ? !Check(top).empty() : top->ns && xsltCheckExtURI(module, top->ns->href);
      if (compiled) Content(top->children);
    }
  }
};

}  // namespace

bool ReadsModules(xmlDocPtr doc) {
  xmlNodePtr root = xmlDocGetRootElement(doc);
  if (!root || !IS_XSLT_ELEM(root)) return false;
  for (xmlNodePtr top = root->children; top; top = top->next)
    if (IS_XSLT_ELEM(top) && (IS_XSLT_NAME(top, "import") || IS_XSLT_NAME(top, "include"))) return true;
  return false;
}

DocPtr CopyForCompiling(xmlDocPtr doc) {
  DocPtr copy(xmlCopyDoc(doc, 1));
  if (copy) CopyLines(doc->children, copy->children);
  return copy;
}

int CheckCompiled(xsltStylesheetPtr style, EngineMessages& messages, xsltTransformFunction writer) {
  StylesheetWalk walk{style, messages, writer};
  walk.Document(style->doc);
  for (xsltDocumentPtr included = style->docList; included; included = included->next)
    walk.Document(included->doc);
  int errors = walk.errors;
  for (xsltStylesheetPtr imported = style->imports; imported; imported = imported->next)
    errors += CheckCompiled(imported, messages, writer);
  return errors;
}

}  // namespace engine
