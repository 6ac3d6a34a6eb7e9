// The result tree of a transformation as the text that is written.
#pragma once

#include <string>

#include "platform/com.h"
#include "platform/engine/libxml.h"

namespace engine {

// Serializes `result` as `style`'s xsl:output says into `*out`; fails with
// E_OUTOFMEMORY, leaving `*out` empty.
HRESULT SerializeResult(xmlDocPtr result, xsltStylesheetPtr style, std::string* out);

}  // namespace engine
