#include "platform/engine/serialize.h"

#include <libxml/encoding.h>
#include <libxml/xmlIO.h>
#include <libxslt/imports.h>
#include <libxslt/xsltutils.h>

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <utility>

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

// Gathers libxml2's small writes into pieces of kStreamPiece bytes for the
// sink; after the sink refuses one, everything else is refused too.
class PieceBuffer {
 public:
  explicit PieceBuffer(IResultSink* sink) : sink_(sink) { pending_.reserve(kStreamPiece); }

  static int Write(void* context, const char* data, int length) {
    auto* self = static_cast<PieceBuffer*>(context);
    return self->Append(data, length) ? length : -1;
  }

  bool Append(const char* data, size_t length) {
    while (length > 0 && !refused_) {
      const size_t taken = std::min(length, kStreamPiece - pending_.size());
      pending_.append(data, taken);
      data += taken;
      length -= taken;
      if (pending_.size() == kStreamPiece) Flush();
    }
    return !refused_;
  }

  // Hands over what is left; false when the sink refused any piece.
  bool Flush() {
    if (!pending_.empty() && !refused_) refused_ = !sink_->Put(pending_.data(), pending_.size());
    pending_.clear();
    return !refused_;
  }

  bool refused() const { return refused_; }

 private:
  IResultSink* sink_;
  std::string pending_;
  bool refused_ = false;
};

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

using EncoderPtr = std::unique_ptr<xmlCharEncodingHandler, Deleter<xmlCharEncCloseFunc>>;

// Writes `result` into `*out` through `encoder` (none: UTF-8 as it is), which
// turns what its set cannot hold into references; false when memory runs out.
bool Save(xmlDocPtr result, xsltStylesheetPtr style, EncoderPtr encoder, std::string* out) {
  xmlOutputBufferPtr buffer = xmlOutputBufferCreateIO(AppendToString, nullptr, out, encoder.get());
  if (!buffer) return false;
  encoder.release();  // the buffer's now
  const int saved = xsltSaveResultTo(buffer, result, style);
  return xmlOutputBufferClose(buffer) >= 0 && saved >= 0;
}

}  // namespace

bool HasContent(xmlDocPtr result) {
  const xmlNode* first = result->children;
  return first && (first->type != XML_DTD_NODE || first->next);
}

HRESULT SerializeResult(xmlDocPtr result, xsltStylesheetPtr style, const std::string& codeset,
                        IResultSink* sink) {
  std::optional<PieceBuffer> pieces;
  try {
    pieces.emplace(sink);
  } catch (const std::bad_alloc&) {
    return ReportFailure(E_OUTOFMEMORY, "Not enough memory");
  }
  if (!IsUtf8(codeset) && !IsTextMethod(style)) {
    std::string text;
    const HRESULT saved = SerializeResult(result, style, codeset, &text);
    if (FAILED(saved)) return saved;
    pieces->Append(text.data(), text.size());
  } else {
    // UTF-8 needs no encoder, and neither does text, which has no label.
    SetEncoding(result, style, "UTF-8");
    xmlOutputBufferPtr buffer = xmlOutputBufferCreateIO(PieceBuffer::Write, nullptr, &*pieces, nullptr);
    if (!buffer) return ReportFailure(E_OUTOFMEMORY, "Not enough memory");
    const int written = xsltSaveResultTo(buffer, result, style);
    const bool closed = xmlOutputBufferClose(buffer) >= 0;
    if (!pieces->refused() && (written < 0 || !closed))
      return ReportFailure(E_OUTOFMEMORY, "Not enough memory");
  }
  if (!pieces->Flush()) return ReportFailure(E_FAIL, "The result could not be handed over");
  return S_OK;
}

HRESULT SerializeResult(xmlDocPtr result, xsltStylesheetPtr style, const std::string& codeset,
                        std::string* out) {
  out->clear();
  // Text has no references: its characters go to ConvertToCodePage as they
  // are, and no label is written.
  EncoderPtr encoder(IsUtf8(codeset) || IsTextMethod(style) ? nullptr
                                                            : xmlFindCharEncodingHandler(codeset.c_str()));
  SetEncoding(result, style, encoder ? codeset : "UTF-8");
  bool saved;
  if (!encoder) {
    saved = Save(result, style, nullptr, out);
  } else {
    std::string bytes;
    saved = Save(result, style, std::move(encoder), &bytes);
    try {
      if (saved) *out = ConvertFromCodePage(bytes, codeset);
    } catch (const std::bad_alloc&) {
      saved = false;
    }
  }
  if (!saved) {
    out->clear();
    return ReportFailure(E_OUTOFMEMORY, "Not enough memory");
  }
  return S_OK;
}

}  // namespace engine
