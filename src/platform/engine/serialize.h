// The result tree of a transformation as the text that is written.
#pragma once

#include <string>

#include "platform/com.h"
#include "platform/engine/libxml.h"
#include "platform/xml_engine.h"

namespace engine {

// Whether serializing `result` writes anything: libxslt writes nothing for a
// tree without content, or with a document type alone.
bool HasContent(xmlDocPtr result);

// Labels `result` and `style` with `label`: both the XML declaration and
// libxml2's choice between raw characters and references in attribute
// values follow these.
void SetResultEncoding(xmlDocPtr result, xsltStylesheetPtr style, const std::string& label);

// Serializes `result` as `style`'s xsl:output says, but for the encoding: the
// label (XML declaration, HTML meta) names `codeset`, and with the xml and
// html methods a character `codeset` cannot hold is a character reference.
// `*out` is UTF-8 all the same; ConvertToCodePage(*out, codeset) then gives
// the file's bytes without loss (the text method's closest fit happens
// there). With the xml method and no XML declaration, outside UTF-8 every
// character beyond ASCII is a reference, so that the unlabelled text reads
// the same as UTF-8. A set that iconv does not know is taken as UTF-8, label
// included. Changes the encoding of `style` and `result`. Fails with
// E_OUTOFMEMORY, and with E_FAIL for an unlabelled text whose markup names
// hold a character beyond ASCII; `*out` is then empty.
HRESULT SerializeResult(xmlDocPtr result, xsltStylesheetPtr style, const std::string& codeset,
                        std::string* out);

// The same text handed to `sink` in pieces of kStreamPiece bytes (the last
// one shorter) while it is made, so the whole text is never held. In a set
// other than UTF-8 the text is made whole first, then handed over in pieces.
// Fails with E_OUTOFMEMORY, and with E_FAIL when `sink` refuses a piece; the
// pieces it took stay taken.
constexpr size_t kStreamPiece = 1 << 20;
HRESULT SerializeResult(xmlDocPtr result, xsltStylesheetPtr style, const std::string& codeset,
                        IResultSink* sink);

}  // namespace engine
