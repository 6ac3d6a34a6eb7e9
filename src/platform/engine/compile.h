// What compiling a loaded stylesheet needs beyond libxslt: a copy to compile
// that names every node's line, and the check that XSLT 1.0 makes of unknown
// elements in the XSLT namespace.
#pragma once

#include "platform/engine/libxml.h"
#include "platform/engine/messages.h"

namespace engine {

// A copy of `doc` for libxslt, which changes what it compiles. Its text
// nodes keep their lines too, so that a compile error names its line. Null
// when memory runs out.
DocPtr CopyForCompiling(xmlDocPtr doc);

// An element in the XSLT namespace that libxslt does not know is an error
// where the nearest version attribute (version on XSLT elements, xsl:version
// on others) says 1.0; elsewhere it is processed forwards-compatibly. Looks
// through every module of a compiled `style`, tells `messages` what libxslt
// did not, and returns how many such errors there are.
int CountUnknownXsltElements(xsltStylesheetPtr style, EngineMessages& messages);

}  // namespace engine
