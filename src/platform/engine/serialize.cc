#include "platform/engine/serialize.h"

#include <libxml/xmlIO.h>
#include <libxslt/xsltutils.h>

#include <new>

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

}  // namespace

HRESULT SerializeResult(xmlDocPtr result, xsltStylesheetPtr style, std::string* out) {
  xmlOutputBufferPtr buffer = xmlOutputBufferCreateIO(AppendToString, nullptr, out, nullptr);
  if (!buffer) return ReportFailure(E_OUTOFMEMORY, "Not enough memory to write the result");
  const int saved = xsltSaveResultTo(buffer, result, style);
  if (xmlOutputBufferClose(buffer) < 0 || saved < 0) {
    out->clear();
    return ReportFailure(E_OUTOFMEMORY, "Not enough memory to write the result");
  }
  return S_OK;
}

}  // namespace engine
