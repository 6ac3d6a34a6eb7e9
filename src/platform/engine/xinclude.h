// XInclude in the source document and in the documents that document()
// reads, as xsltproc --xinclude does: xi:include with xi:fallback,
// parse="text" and xpointer, read through the resolver (the catalog first,
// never the network). Stylesheets, and what they include or import, are
// read as they are.
#pragma once

#include "platform/engine/libxml.h"

namespace engine {

// Makes document() process XInclude in what it reads; once, before the
// first transformation.
void StartXIncludes();
// Replaces each xi:include of `doc` with what it names, or its fallback,
// and puts its elements in document order for XPath (xmlXPathOrderDocElems).
// False when one could be neither (the handlers were told why, with the
// file and line of each fault); what was included stays.
bool ProcessXIncludes(xmlDocPtr doc);

}  // namespace engine
