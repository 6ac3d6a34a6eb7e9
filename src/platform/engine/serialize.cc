#include "platform/engine/serialize.h"

#include <libxml/encoding.h>
#include <libxml/xmlIO.h>
#include <libxslt/imports.h>
#include <libxslt/xsltutils.h>

#include <new>

#include "platform/runtime.h"

namespace engine {
namespace {

int AppendToString(void* context, const char* buffer, int length) {
  try {
    static_cast<std::string*>(context)->append(buffer, length);
    return length;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

bool IsTextMethod(xsltStylesheetPtr style) {
  const xmlChar* method;
  XSLT_GET_IMPORT_PTR(method, style, method)
  return method && xmlStrEqual(method, BAD_CAST "text");
}

// Both the label and libxml2's choice between raw characters and references
// in attribute values follow these.
void SetEncoding(xmlDocPtr result, xsltStylesheetPtr style, const std::string& label) {
  xmlFree(style->encoding);
  style->encoding = xmlStrdup(BAD_CAST label.c_str());
  xmlFree(const_cast<xmlChar*>(result->encoding));
  result->encoding = xmlStrdup(BAD_CAST label.c_str());
}

// Writes `result` into `*out` through `encoder` (none: UTF-8 as it is), which
// turns what its set cannot hold into references; false when memory runs out.
bool Save(xmlDocPtr result, xsltStylesheetPtr style, xmlCharEncodingHandlerPtr encoder, std::string* out) {
  xmlOutputBufferPtr buffer = xmlOutputBufferCreateIO(AppendToString, nullptr, out, encoder);
  if (!buffer) {
    // Only a buffer that was made owns the encoder.
    if (encoder) xmlCharEncCloseFunc(encoder);
    return false;
  }
  const int saved = xsltSaveResultTo(buffer, result, style);
  return xmlOutputBufferClose(buffer) >= 0 && saved >= 0;
}

}  // namespace

HRESULT SerializeResult(xmlDocPtr result, xsltStylesheetPtr style, const std::string& codeset,
                        std::string* out) {
  out->clear();
  xmlCharEncodingHandlerPtr encoder =
      IsUtf8(codeset) ? nullptr : xmlFindCharEncodingHandler(codeset.c_str());
  SetEncoding(result, style, encoder ? codeset : "UTF-8");
  bool saved;
  if (!encoder || IsTextMethod(style)) {
    // Text has no references: its characters go to ConvertToCodePage as
    // they are.
    if (encoder) xmlCharEncCloseFunc(encoder);
    saved = Save(result, style, nullptr, out);
  } else {
    std::string bytes;
    saved = Save(result, style, encoder, &bytes);
    try {
      if (saved) *out = ConvertFromCodePage(bytes, codeset);
    } catch (const std::bad_alloc&) {
      saved = false;
    }
  }
  if (!saved) {
    out->clear();
    return ReportFailure(E_OUTOFMEMORY, "Not enough memory to write the result");
  }
  return S_OK;
}

}  // namespace engine
