// The result tree of a transformation as the text that is written.
#pragma once

#include <string>

#include "platform/com.h"
#include "platform/engine/libxml.h"

namespace engine {

// Serializes `result` as `style`'s xsl:output says, but for the encoding: the
// label (XML declaration, HTML meta) names `codeset`, and with the xml and
// html methods a character `codeset` cannot hold is a character reference.
// `*out` is UTF-8 all the same; ConvertToCodePage(*out, codeset) then gives
// the file's bytes without loss (the text method's closest fit happens
// there). A set that iconv does not know is taken as UTF-8, label included.
// Changes the encoding of `style` and `result`. Fails with E_OUTOFMEMORY,
// leaving `*out` empty.
HRESULT SerializeResult(xmlDocPtr result, xsltStylesheetPtr style, const std::string& codeset,
                        std::string* out);

}  // namespace engine
