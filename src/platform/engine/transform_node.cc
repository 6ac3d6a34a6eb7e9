#include <libxslt/transform.h>
#include <libxslt/xsltutils.h>

#include "platform/engine/document.h"
#include "platform/engine/messages.h"
#include "platform/engine/security.h"
#include "platform/engine/serialize.h"
#include "platform/runtime.h"

namespace engine {

HRESULT Document::transformNode(IXMLDOMNode* stylesheet, std::string* out) {
  SetErrorDescription({});
  if (!out) return E_POINTER;
  out->clear();
  return Transform(stylesheet, [out](xmlDocPtr result, xsltStylesheetPtr style) {
    return SerializeResult(result, style, GetACP(), out);
  });
}

HRESULT Document::transformNode(IXMLDOMNode* stylesheet, IResultSink* sink) {
  SetErrorDescription({});
  if (!sink) return E_POINTER;
  return Transform(stylesheet, [sink](xmlDocPtr result, xsltStylesheetPtr style) {
    return SerializeResult(result, style, GetACP(), sink);
  });
}

HRESULT Document::Transform(IXMLDOMNode* stylesheet, const SaveResult& save) {
  auto* sheet = dynamic_cast<Document*>(stylesheet);
  if (!tree_) return ReportFailure(E_FAIL, "No document is loaded");
  if (!sheet || !sheet->tree_) return ReportFailure(E_INVALIDARG, "The stylesheet is not a loaded document");
  EngineMessages messages;
  auto failure = [&](const char* fallback) {
    return ReportFailure(E_FAIL, messages.text().empty() ? fallback : messages.text());
  };

  // Compiling takes the document over and changes it; the loaded stylesheet
  // stays as it is. The copy keeps its URL, so that includes, imports and
  // document('') resolve against the stylesheet's own path.
  DocPtr copy(xmlCopyDoc(sheet->tree_.get(), 1));
  if (!copy) return ReportFailure(E_OUTOFMEMORY, "Not enough memory to compile the stylesheet");
  StylesheetPtr style(xsltParseStylesheetDoc(copy.get()));
  if (!style) return failure("The stylesheet cannot be compiled");
  copy.release();
  if (style->errors > 0) return failure("The stylesheet cannot be compiled");

  TransformPtr transform(xsltNewTransformContext(style.get(), tree_.get()));
  if (!transform) return ReportFailure(E_OUTOFMEMORY, "Not enough memory to run the stylesheet");
  Secure(transform.get());
  xsltSetCtxtParseOptions(transform.get(), kParseOptions);
  messages.Watch(transform.get());
  DocPtr result(xsltApplyStylesheetUser(style.get(), tree_.get(), nullptr, nullptr, nullptr,
                                        transform.get()));
  if (!result || transform->state != XSLT_STATE_OK) return failure("The transformation failed");

  const HRESULT saved = save(result.get(), style.get());
  ReleaseTree(result);
  return saved;
}

}  // namespace engine
