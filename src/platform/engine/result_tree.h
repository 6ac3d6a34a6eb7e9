// A further result document built from its instruction (exsl:document and
// its equivalents) as libxslt builds it: the instruction's output attributes
// become a stylesheet of their own, and its body runs into a new document.
#pragma once

#include <memory>
#include <string>

#include "platform/engine/libxml.h"

namespace engine {

// The href of the instruction, as each of its forms names it; null when it
// has none.
XmlText ResultHref(xsltTransformContextPtr ctxt, xmlNodePtr inst, xsltStylePreCompPtr comp);
// The output attributes of the instruction, as xsl:output's would be; null
// when memory ran out. The encoding is not among them: the document is
// serialized like the main result, its label naming the user's character set.
StylesheetPtr ResultOutput(xsltTransformContextPtr ctxt, xmlNodePtr inst);
// Runs the instruction's body for `node` into a new document for `output`'s
// method; nested further documents are named relative to `path`. Null, after
// a run-time error, when the method is unknown or memory ran out.
DocPtr BuildResult(xsltTransformContextPtr ctxt, xmlNodePtr node, xmlNodePtr inst, xsltStylesheetPtr output,
                   const std::string& path);

}  // namespace engine
