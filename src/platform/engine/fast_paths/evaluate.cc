// dyn:evaluate compiles its text anew on every call, also where one
// expression calls it on each node of a set (DocBook's man pages choose
// their 800 character substitutions so, at 50,000 instructions a compile).
// Here a text is compiled once per transformation and the same namespaces
// in scope, and evaluated as libexslt evaluates it: the compiled form is
// libxml2's xmlXPathEval's, which keeps the context's recursion depth as it
// was, and a text that does not compile is compiled, with its errors, on
// every call, as before.
#include <libxml/xpathInternals.h>
#include <libxslt/extensions.h>
#include <libxslt/xsltutils.h>

#include <string>

#include "platform/engine/fast_paths/fast_paths.h"
#include "platform/engine/libxml.h"

namespace engine {
namespace {

const xmlChar kDynamicNamespace[] = "http://exslt.org/dynamic";

void Evaluate(xmlXPathParserContextPtr parser, int nargs) {
  FastPaths* paths = FastPaths::Of(xsltXPathGetTransformContext(parser));
  if (nargs != 1 || !paths) {
    // libexslt's own reports the wrong number of arguments.
    if (xmlXPathFunction own = xsltExtModuleFunctionLookup(BAD_CAST "evaluate", kDynamicNamespace))
      own(parser, nargs);
    return;
  }
  XmlText text(xmlXPathPopString(parser));
  if (!text || !*text) {
    valuePush(parser, xmlXPathNewNodeSet(nullptr));
    return;
  }
  xmlXPathContextPtr context = parser->context;
  // The namespaces by what they bind, not by where their list lies: libxslt
  // makes and frees a list for each evaluation of some instructions (the
  // name of xsl:element), and the next one may lie at the same address. A
  // compiled call keeps the function its prefix first named.
  std::string key = reinterpret_cast<const char*>(text.get());
  AddNamespacesInScope(context, &key);
  XPathCompiledPtr& compiled = paths->evaluated(key);
  if (!compiled) compiled.reset(xmlXPathCtxtCompile(context, text.get()));
  xmlXPathObjectPtr result = compiled ? xmlXPathCompiledEval(compiled.get(), context) : nullptr;
  if (!result) {
    xsltGenericError(xsltGenericErrorContext, "dyn:evaluate() : unable to evaluate expression '%s'\n",
                     text.get());
    result = xmlXPathNewNodeSet(nullptr);
  }
  valuePush(parser, result);
}

}  // namespace

void AddNamespacesInScope(xmlXPathContextPtr context, std::string* key) {
  for (int i = 0; i < context->nsNr; ++i) {
    const xmlNsPtr ns = context->namespaces[i];
    *key += '\0';
    if (ns->prefix) *key += reinterpret_cast<const char*>(ns->prefix);
    *key += '\0';
    if (ns->href) *key += reinterpret_cast<const char*>(ns->href);
  }
}

xmlXPathObjectPtr EvaluateKeepingContext(xmlXPathContextPtr context, XPathCompiledPtr* compiled, const char* text) {
  if (!*compiled) compiled->reset(xmlXPathCtxtCompile(context, BAD_CAST text));
  if (!*compiled) return nullptr;
  const xmlNodePtr node = context->node;
  const int size = context->contextSize, position = context->proximityPosition;
  xmlXPathObjectPtr result = xmlXPathCompiledEval(compiled->get(), context);
  context->node = node;
  context->contextSize = size;
  context->proximityPosition = position;
  return result;
}

void RegisterEvaluate(xsltTransformContextPtr transform) {
  // The transformation's own functions come before the extension modules'.
  xsltRegisterExtFunction(transform, BAD_CAST "evaluate", kDynamicNamespace, Evaluate);
}

}  // namespace engine
