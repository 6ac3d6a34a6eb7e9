// Where libxml2 and libxslt give up for size without asking the allocator.
// They keep a string's length in an int: joining two texts whose lengths
// add up past INT_MAX (xmlStrncat, xmlStrncatNew) gives a null string
// instead of asking for a block past INT_MAX, which the allocator would
// refuse. The callers take the null for an empty text: concat() becomes a
// string whose string-length is -1, translate() of it crashes, a text of
// the result that grows that far comes out empty. Such a give-up ends the
// run as memory that runs out does (NoteMemoryShortage).
//
// Give-ups that the libraries report are caught where the report arrives
// (see EngineMessages): XPath's limit on the size of a node-set ("growing
// nodeset hit limit", ten million nodes) and libxslt's check of a text it
// adds to ("xsltCopyText: text allocation failed"). libxml2's limit on an
// escaped URI (1 MiB, str:encode-uri) gives a string without text, caught
// here. libexslt's str:padding makes at most 100000 characters: a longer
// one stops the run with a message of its own.
#pragma once

#include <libxslt/xsltInternals.h>

namespace engine {

// For the run of `transform`: every XPath function that gives back a
// string without text, and every instruction of its stylesheet (imports
// too) after which the text it added to is gone, ends the run; so does
// str:padding past its limit. Call once the stylesheet's instructions are
// all in place (after the fast paths).
void WatchSizeLimits(xsltTransformContextPtr transform);

}  // namespace engine
