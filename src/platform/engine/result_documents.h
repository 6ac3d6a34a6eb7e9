// Further result documents (exsl:document, xsl:document, saxon:output,
// xalan:write): a transformation builds and serializes each one as libxslt
// would, but holds its text instead of writing it. Only inside the folder of
// the output file and its subfolders; never over an input document; at most
// kMaxResultDocuments documents and kMaxResultBytes bytes in one run, as
// they are finally written: a later document of a name replaces the
// earlier one. A refused document stops the
// transformation with one message that names it and the rule.
#pragma once

#include <cstddef>
#include <string>

#include "platform/com.h"
#include "platform/engine/libxml.h"

namespace engine {

constexpr size_t kMaxResultDocuments = 10'000;
constexpr size_t kMaxResultBytes = size_t{1} << 30;

// Drops what an earlier transformation held.
void HoldResultDocuments();
// The holder, which runs in place of libxslt's writer of further documents
// (see CheckCompiled): builds the document from the instruction's body and
// serializes it, to be written once the whole run has succeeded.
void HoldResultDocument(xsltTransformContextPtr ctxt, xmlNodePtr node, xmlNodePtr inst,
                        xsltElemPreCompPtr precomputed);
// Ends the transformation `ctxt` that succeeded, before its main result is
// written (`main_result`: it writes anything): fails when the main result is
// written and a further document has the output file's name, or when a
// further document would write over a document that the run read after
// making it; otherwise the held documents are ready to be written.
HRESULT ConcludeResultDocuments(xsltTransformContextPtr ctxt, bool main_result);

}  // namespace engine
