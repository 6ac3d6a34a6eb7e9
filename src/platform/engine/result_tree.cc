/*
 * Turns an instruction that asks for a further document into a libxml2 document of its own,
 * working through libxslt's run context. ResultHref evaluates the document's name, and
 * ResultOutput gathers the output attributes in a fresh stylesheet, which is the one to hand to
 * BuildResult. BuildResult makes an empty document to suit the method, points the context at it,
 * runs the instruction's body and then adds the document type, which has to wait until the root
 * element is known. The context is back on the surrounding result when BuildResult returns.
 */
#include "platform/engine/result_tree.h"

#include <libxml/HTMLtree.h>
#include <libxml/parserInternals.h>
#include <libxslt/extra.h>
#include <libxslt/templates.h>
#include <libxslt/transform.h>
#include <libxslt/xsltutils.h>

namespace engine {
namespace {

const char* Text(const xmlChar* text) { return reinterpret_cast<const char*>(text); }

// `*flag` from a yes/no attribute; any other value is a run-time error.
void ReadFlag(xsltTransformContextPtr ctxt, xmlNodePtr inst, const char* name, int* flag) {
  // An absent attribute gives null and leaves `*flag` alone, so that the new stylesheet's "not
  // set" stays distinct from "no".
  const XmlText value(xsltEvalAttrValueTemplate(ctxt, inst, BAD_CAST name, nullptr));
  if (!value) return;
  if (xmlStrEqual(value.get(), BAD_CAST "yes")) {
    *flag = 1;
  } else if (xmlStrEqual(value.get(), BAD_CAST "no")) {
    *flag = 0;
  } else {
    xsltTransformError(ctxt, nullptr, inst, "invalid value for %s: %s\n", name, Text(value.get()));
  }
}

void ReadText(xsltTransformContextPtr ctxt, xmlNodePtr inst, const char* name, xmlChar** field) {
  xmlChar* value = xsltEvalAttrValueTemplate(ctxt, inst, BAD_CAST name, nullptr);
  if (!value) return;
  // The stylesheet owns the string in `*field`, so the old one is freed before the new one takes
  // its place; an absent attribute keeps the old one.
  xmlFree(*field);
  *field = value;
}

void ReadOutput(xsltTransformContextPtr ctxt, xmlNodePtr inst, xsltStylesheetPtr style) {
  ReadText(ctxt, inst, "version", &style->version);
  if (xmlChar* method = xsltEvalAttrValueTemplate(ctxt, inst, BAD_CAST "method", nullptr)) {
    // Replaces `method` by its local part and returns the namespace of its prefix, null without
    // one: "x:foo" becomes "foo" and the URI bound to x. An undeclared prefix frees the string and
    // leaves `method` null, so that is tested before `uri`.
    const xmlChar* uri = xsltGetQNameURI(inst, &method);
    if (!method) {
      style->errors++;
    } else if (uri) {
      // The stylesheet takes `method` over, but `uri` belongs to the namespace declaration and has
      // to be copied.
      style->method = method;
      style->methodURI = xmlStrdup(uri);
    } else if (xmlStrEqual(method, BAD_CAST "xml") || xmlStrEqual(method, BAD_CAST "html") ||
               xmlStrEqual(method, BAD_CAST "text")) {
      style->method = method;
    } else {
      // style->method stays null after this error, which NewResult takes as xml.
      xsltTransformError(ctxt, nullptr, inst, "invalid value for method: %s\n", Text(method));
      xmlFree(method);
    }
  }
  ReadText(ctxt, inst, "doctype-system", &style->doctypeSystem);
  ReadText(ctxt, inst, "doctype-public", &style->doctypePublic);
  ReadFlag(ctxt, inst, "standalone", &style->standalone);
  ReadFlag(ctxt, inst, "indent", &style->indent);
  ReadFlag(ctxt, inst, "omit-xml-declaration", &style->omitXmlDeclaration);
  // Has to be a heap copy: SetResultEncoding frees it when it puts the final label in.
  style->encoding = xmlStrdup(BAD_CAST "UTF-8");

  const XmlText elements(xsltEvalAttrValueTemplate(ctxt, inst, BAD_CAST "cdata-section-elements", nullptr));
  if (!elements) return;
  if (!style->stripSpaces) style->stripSpaces = xmlHashCreate(10);
  if (!style->stripSpaces) return;
  for (const xmlChar* at = elements.get(); *at;) {
    while (IS_BLANK_CH(*at)) ++at;
    // With "a  p:b " the first round takes "a", the second "b" with the namespace of p, and the
    // third finds only the end of the string and stops.
    const xmlChar* end = at;
    while (*end && !IS_BLANK_CH(*end)) ++end;
    if (end == at) break;
    // A copy of its own, since xsltGetQNameURI may free the string and put another, or null, in
    // its place.
    xmlChar* element = xmlStrndup(at, end - at);
    const xmlChar* uri = xsltGetQNameURI(inst, &element);
    if (element) xmlHashAddEntry2(style->stripSpaces, element, uri, BAD_CAST "cdata");
    xmlFree(element);
    at = end;
  }
}

// The public and system identifiers that the html method writes for an HTML
// version.
struct HtmlVersion {
  const char* version;
  const char* public_id;
  const char* system_id;
};
constexpr HtmlVersion kHtmlVersions[] = {
    {"5", nullptr, "about:legacy-compat"},
    {"4.01frame", "-//W3C//DTD HTML 4.01 Frameset//EN", "http://www.w3.org/TR/1999/REC-html401-19991224/frameset.dtd"},
    {"4.01strict", "-//W3C//DTD HTML 4.01//EN", "http://www.w3.org/TR/1999/REC-html401-19991224/strict.dtd"},
    {"4.01trans", "-//W3C//DTD HTML 4.01 Transitional//EN", "http://www.w3.org/TR/1999/REC-html401-19991224/loose.dtd"},
    {"4.01", "-//W3C//DTD HTML 4.01 Transitional//EN", "http://www.w3.org/TR/1999/REC-html401-19991224/loose.dtd"},
    {"4.0strict", "-//W3C//DTD HTML 4.01//EN", "http://www.w3.org/TR/html4/strict.dtd"},
    {"4.0trans", "-//W3C//DTD HTML 4.01 Transitional//EN", "http://www.w3.org/TR/html4/loose.dtd"},
    {"4.0frame", "-//W3C//DTD HTML 4.01 Frameset//EN", "http://www.w3.org/TR/html4/frameset.dtd"},
    {"4.0", "-//W3C//DTD HTML 4.01 Transitional//EN", "http://www.w3.org/TR/html4/loose.dtd"},
    {"3.2", "-//W3C//DTD HTML 3.2//EN", nullptr},
};

// Compares whole versions without regard to case: "4.01Strict" finds the "4.01strict" row, not
// "4.01". A null or unknown version leaves both identifiers as they were, and a row may set one of
// them to null.
void HtmlIds(const xmlChar* version, const xmlChar** public_id, const xmlChar** system_id) {
  if (!version) return;
  for (const HtmlVersion& known : kHtmlVersions) {
    if (xmlStrcasecmp(version, BAD_CAST known.version) == 0) {
      *public_id = BAD_CAST known.public_id;
      *system_id = BAD_CAST known.system_id;
      return;
    }
  }
}

// An empty result document for the method, sharing the run's dictionary.
DocPtr NewResult(xsltTransformContextPtr ctxt, xmlNodePtr inst, xsltStylesheetPtr style,
                 xsltOutputType* type) {
  const xmlChar* method = style->method;
  const xmlChar* public_id = style->doctypePublic;
  const xmlChar* system_id = style->doctypeSystem;
  DocPtr result;
  if (!method || xmlStrEqual(method, BAD_CAST "xml")) {
    *type = XSLT_OUTPUT_XML;
    result.reset(xmlNewDoc(style->version));
  } else if (xmlStrEqual(method, BAD_CAST "html")) {
    *type = XSLT_OUTPUT_HTML;
    if (public_id || system_id) {
      result.reset(htmlNewDoc(system_id, public_id));
    } else {
      // Identifiers given on the instruction come before those of the version. If the version
      // gives none either, htmlNewDocNoDtD adds no document type, where htmlNewDoc would add a
      // default one.
      HtmlIds(style->version, &public_id, &system_id);
      result.reset(htmlNewDocNoDtD(system_id, public_id));
    }
  } else if (xmlStrEqual(method, BAD_CAST "text")) {
    *type = XSLT_OUTPUT_TEXT;
    result.reset(xmlNewDoc(style->version));
  } else {
    // ReadOutput stores an unknown name only when it has a namespace, so this is where such a
    // method ends.
    xsltTransformError(ctxt, nullptr, inst, "unsupported method for a further document: %s\n", Text(method));
    return nullptr;
  }
  if (!result) {
    xsltTransformError(ctxt, nullptr, inst, "Not enough memory for a further document\n");
    return nullptr;
  }
  // Names made during the run live in its dictionary, and the document must know that dictionary
  // to tell them from strings it frees itself. xmlFreeDoc gives up one reference, so one is taken
  // here.
  result->dict = ctxt->dict;
  xmlDictReference(result->dict);
  result->charset = XML_CHAR_ENCODING_UTF8;
  result->encoding = xmlStrdup(BAD_CAST "UTF-8");
  return result;
}

// Names the document type after the root element, and takes a result whose
// root is <html> for HTML when no method was asked for.
void FinishResult(xsltTransformContextPtr ctxt, xsltStylesheetPtr style, xmlDocPtr result,
                  xsltOutputType* type) {
  xmlNodePtr root = xmlDocGetRootElement(result);
  if (!root) return;
  const xmlChar* doctype = nullptr;
  // A prefixed root gives the qualified name, so <svg:svg> has the document type svg:svg; without
  // a prefix the plain name serves.
  if (root->ns && root->ns->prefix) doctype = xmlDictQLookup(ctxt->dict, root->ns->prefix, root->name);
  if (!doctype) doctype = root->name;
  const xmlChar* public_id = style->doctypePublic;
  const xmlChar* system_id = style->doctypeSystem;
  if (!style->method && !root->ns && xmlStrcasecmp(root->name, BAD_CAST "html") == 0) {
    // Only comments, processing instructions and blank text may come before the root: "x<html>"
    // stays XML. An <html> in a namespace, as in XHTML, never gets here.
    xmlNodePtr before = result->children;
    while (before && before != root && before->type != XML_ELEMENT_NODE &&
           !(before->type == XML_TEXT_NODE && !xmlIsBlankNode(before)))
      before = before->next;
    if (before == root) {
      *type = XSLT_OUTPUT_HTML;
      // The document itself has to carry the change, because IsUnlabelledXml looks at this type
      // when no method was given.
      result->type = XML_HTML_DOCUMENT_NODE;
      if (!public_id && !system_id) HtmlIds(style->version, &public_id, &system_id);
      if (public_id || system_id) result->intSubset = xmlCreateIntSubset(result, doctype, public_id, system_id);
    }
  }
  // A document made for the html method got its document type in NewResult, so only XML is left to
  // handle.
  if (*type == XSLT_OUTPUT_XML && (public_id || system_id))
    result->intSubset = xmlCreateIntSubset(result, doctype, public_id, system_id);
}

// What an instruction changes in the context while its body runs. The main
// result's stream does not follow the body, which writes another document.
class BodyScope {
 public:
  BodyScope(xsltTransformContextPtr ctxt, const std::string& path, xmlDocPtr result, xsltOutputType type)
      : ctxt_(ctxt), output_(ctxt->output), insert_(ctxt->insert), type_(ctxt->type),
        output_file_(ctxt->outputFile), debug_status_(ctxt->debugStatus) {
    // The context keeps this bare pointer, so `path` must outlive the scope and stay unchanged.
    ctxt->outputFile = path.c_str();
    ctxt->output = result;
    // New nodes go directly under the document, which libxml2 lets stand in for a node as a
    // parent.
    ctxt->insert = reinterpret_cast<xmlNodePtr>(result);
    ctxt->type = type;
    ctxt->debugStatus = XSLT_DEBUG_NONE;
  }
  // Puts back what the constructor found, so a document nested in another's body returns the
  // context to the outer document, not to the main result.
  ~BodyScope() {
    ctxt_->output = output_;
    ctxt_->insert = insert_;
    ctxt_->type = type_;
    ctxt_->outputFile = output_file_;
    ctxt_->debugStatus = debug_status_;
  }
  BodyScope(const BodyScope&) = delete;
  BodyScope& operator=(const BodyScope&) = delete;

 private:
  xsltTransformContextPtr ctxt_;
  xmlDocPtr output_;
  xmlNodePtr insert_;
  xsltOutputType type_;
  const char* output_file_;
  int debug_status_;
};

}  // namespace

XmlText ResultHref(xsltTransformContextPtr ctxt, xmlNodePtr inst, xsltStylePreCompPtr comp) {
  // A name already settled when the stylesheet was compiled needs no evaluation; it is copied
  // because the caller frees what it gets.
  if (comp->filename) return XmlText(xmlStrdup(comp->filename));
  const xmlChar* name = inst->name;
  if (xmlStrEqual(name, BAD_CAST "output")) {
    XmlText file(xsltEvalAttrValueTemplate(ctxt, inst, BAD_CAST "file", XSLT_SAXON_NAMESPACE));
    return file ? std::move(file)
                : XmlText(xsltEvalAttrValueTemplate(ctxt, inst, BAD_CAST "href", XSLT_SAXON_NAMESPACE));
  }
  if (xmlStrEqual(name, BAD_CAST "write")) {
    // Evaluated twice: first as an attribute value template, then as XPath, so that
    // select="concat('a', '.xml')" names a.xml. Without a select, `file` is tried before `href`.
    XmlText select(xsltEvalAttrValueTemplate(ctxt, inst, BAD_CAST "select", XSLT_XALAN_NAMESPACE));
    if (select) {
      // The select of xalan:write is an XPath expression.
      const xmlXPathCompExprPtr expression = xmlXPathCtxtCompile(ctxt->xpathCtxt, select.get());
      XmlText value(xsltEvalXPathString(ctxt, expression));
      xmlXPathFreeCompExpr(expression);
      return value;
    }
    XmlText file(xsltEvalAttrValueTemplate(ctxt, inst, BAD_CAST "file", XSLT_XALAN_NAMESPACE));
    return file ? std::move(file)
                : XmlText(xsltEvalAttrValueTemplate(ctxt, inst, BAD_CAST "href", XSLT_XALAN_NAMESPACE));
  }
  if (xmlStrEqual(name, BAD_CAST "document"))
    return XmlText(xsltEvalAttrValueTemplate(ctxt, inst, BAD_CAST "href", nullptr));
  return nullptr;
}


StylesheetPtr ResultOutput(xsltTransformContextPtr ctxt, xmlNodePtr inst) {
  // Serves only to carry the output settings; freeing it also frees the strings that ReadOutput
  // stored.
  StylesheetPtr style(xsltNewStylesheet());
  if (style) ReadOutput(ctxt, inst, style.get());
  return style;
}

DocPtr BuildResult(xsltTransformContextPtr ctxt, xmlNodePtr node, xmlNodePtr inst, xsltStylesheetPtr output,
                   const std::string& path) {
  xsltOutputType type;
  DocPtr result = NewResult(ctxt, inst, output, &type);
  if (!result) return nullptr;
  const BodyScope scope(ctxt, path, result.get(), type);
  // Runs the body with `node` as the current node. It returns no status: errors are left in the
  // context, and the document is returned with whatever was built.
  xsltApplyOneTemplate(ctxt, node, inst->children, nullptr, nullptr);
  // Has to run inside the scope, since ctxt->type is the surrounding result's again afterwards. A
  // change to HTML made here outlives the scope only in the document's own type.
  FinishResult(ctxt, output, result.get(), &ctxt->type);
  return result;
}

}  // namespace engine
