// Document bytes, transformed by a fixed stylesheet that walks every node.
#include <cstring>

#include "engine_fuzzer.h"

namespace {

// Both templates match text nodes with the same default priority, -0.5, so the later one wins:
// text gets its blanks collapsed and a, b, c made capitals, while elements, attributes and
// comments are copied.
const char kStylesheet[] =
    "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
    "<xsl:output method='xml' indent='yes'/>"
    "<xsl:template match='@*|node()'><xsl:copy><xsl:apply-templates select='@*|node()'/>"
    "</xsl:copy></xsl:template>"
    "<xsl:template match='text()'><xsl:value-of select='normalize-space(translate(., \"abc\", \"ABC\"))'/>"
    "</xsl:template></xsl:stylesheet>";

}  // namespace

// The length leaves out the terminating NUL, which is no part of the stylesheet.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LoadAndTransform(data, size, reinterpret_cast<const uint8_t*>(kStylesheet), strlen(kStylesheet));
  return 0;
}
