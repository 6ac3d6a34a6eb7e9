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

// The xml method's text when no declaration labels it: readers then take
// the bytes as UTF-8. (The html method's label is its meta element.)
bool IsUnlabelledXml(xmlDocPtr result, xsltStylesheetPtr style) {
  const xmlChar* method;
  XSLT_GET_IMPORT_PTR(method, style, method)
  int omitted;
  XSLT_GET_IMPORT_INT(omitted, style, omitXmlDeclaration)
  if (!method && result->type == XML_HTML_DOCUMENT_NODE) return false;
  return omitted == 1 && (!method || xmlStrEqual(method, BAD_CAST "xml"));
}

bool IsAscii(const xmlChar* text) {
  for (; text && *text; ++text)
    if (*text >= 0x80) return false;
  return true;
}

// What of the markup of `node` and its attributes holds a character beyond
// ASCII where no character reference can stand, as "kind \"name\"", or
// empty when nothing does.
std::string NameBeyondAscii(xmlNodePtr node) {
  const auto named = [](const char* kind, const xmlChar* name) {
    return Format("%s \"%s\"", kind, reinterpret_cast<const char*>(name));
  };
  switch (node->type) {
    case XML_ELEMENT_NODE:
      if (!IsAscii(node->name)) return named("the element name", node->name);
      if (node->ns && !IsAscii(node->ns->prefix)) return named("the namespace prefix", node->ns->prefix);
      for (xmlNsPtr ns = node->nsDef; ns; ns = ns->next)
        if (!IsAscii(ns->prefix)) return named("the namespace prefix", ns->prefix);
      for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next) {
        if (!IsAscii(attribute->name)) return named("the attribute name", attribute->name);
        if (attribute->ns && !IsAscii(attribute->ns->prefix))
          return named("the namespace prefix", attribute->ns->prefix);
      }
      return {};
    case XML_PI_NODE:
      return IsAscii(node->name) ? std::string() : named("the processing instruction", node->name);
    case XML_ENTITY_REF_NODE:
      return IsAscii(node->name) ? std::string() : named("the entity reference", node->name);
    case XML_DTD_NODE: {
      const auto* dtd = reinterpret_cast<xmlDtdPtr>(node);
      if (!IsAscii(dtd->name)) return named("the document type", dtd->name);
      if (!IsAscii(dtd->SystemID)) return named("the system identifier", dtd->SystemID);
      return IsAscii(dtd->ExternalID) ? std::string() : named("the public identifier", dtd->ExternalID);
    }
    default:
      return {};
  }
}

// The first name in `result` that cannot be written in ASCII, or empty.
std::string FirstNameBeyondAscii(xmlDocPtr result) {
  for (xmlNodePtr node = result->children; node; node = NextInDocument(node)) {
    std::string name = NameBeyondAscii(node);
    if (!name.empty()) return name;
  }
  return {};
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

void SetResultEncoding(xmlDocPtr result, xsltStylesheetPtr style, const std::string& label) {
  xmlFree(style->encoding);
  style->encoding = xmlStrdup(BAD_CAST label.c_str());
  xmlFree(const_cast<xmlChar*>(result->encoding));
  result->encoding = xmlStrdup(BAD_CAST label.c_str());
}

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
    SetResultEncoding(result, style, "UTF-8");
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
  // Unlabelled, the text is read as UTF-8: only ASCII reads the same in
  // that set and in the user's, so every other character is a reference.
  if (encoder && IsUnlabelledXml(result, style)) {
    if (const std::string name = FirstNameBeyondAscii(result); !name.empty())
      return ReportFailure(E_FAIL, Format("The result cannot be written: %s holds a character beyond ASCII. "
                                          "Without an XML declaration (omit-xml-declaration=\"yes\") only "
                                          "ASCII reads the same in %s and in UTF-8, and a name has no "
                                          "character references; a UTF-8 locale writes it",
                                          name.c_str(), codeset.c_str()));
    encoder.reset(xmlFindCharEncodingHandler("ASCII"));
  }
  SetResultEncoding(result, style, encoder ? codeset : "UTF-8");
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
