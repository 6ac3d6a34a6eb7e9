// What compiling a loaded stylesheet needs beyond libxslt: a copy to compile
// that names every node's line, the check that XSLT 1.0 makes of unknown
// elements in the XSLT namespace, and the writer of further documents.
#pragma once

#include "platform/engine/libxml.h"
#include "platform/engine/messages.h"

namespace engine {

// A copy of `doc` for libxslt, which changes what it compiles. Its text
// nodes keep their lines too, so that a compile error names its line. Null
// when memory runs out.
DocPtr CopyForCompiling(xmlDocPtr doc);

// Whether the stylesheet `doc` imports or includes other modules: then
// compiling it is the larger part of a short run.
bool ReadsModules(xmlDocPtr doc);

// Goes once through every element of every module of a compiled `style`.
// An element in the XSLT namespace that libxslt does not know is an error
// where the nearest version attribute (version on XSLT elements, xsl:version
// on others) says 1.0; elsewhere it is processed forwards-compatibly: tells
// `messages` what libxslt did not, and returns how many such errors there
// are. Each instruction that writes a further document (xsl:document,
// exsl:document and the other extension elements that libxslt runs as one)
// runs `writer` in place of libxslt's own.
int CheckCompiled(xsltStylesheetPtr style, EngineMessages& messages, xsltTransformFunction writer);

}  // namespace engine
