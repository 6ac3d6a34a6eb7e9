#include <libxslt/transform.h>
#include <libxslt/xsltutils.h>

#include "platform/engine/allocator.h"
#include "platform/engine/compile.h"
#include "platform/engine/document.h"
#include "platform/engine/fast_paths/fast_paths.h"
#include "platform/engine/messages.h"
#include "platform/engine/result_documents.h"
#include "platform/engine/result_stream.h"
#include "platform/engine/security.h"
#include "platform/engine/serialize.h"
#include "platform/engine/size_limits.h"
#include "platform/engine/xinclude.h"
#include "platform/runtime.h"

namespace {

// What the stylesheet said in the last transformation on this thread.
thread_local std::string LastSaid;

}  // namespace

namespace engine {
namespace {

// The compiled stylesheet of the last transformation, kept until the next
// one or until the engine stops: taking a compiled DocBook apart costs a
// tenth of its run, which a process that ends without stopping the engine
// does not pay. It holds nothing of the source document's.
StylesheetPtr Compiled;

}  // namespace

void ReleaseCompiledStylesheet() { Compiled.reset(); }

HRESULT Document::transformNode(IXMLDOMNode* stylesheet, std::string* out) {
  SetErrorDescription({});
  if (!out) return E_POINTER;
  out->clear();
  return Transform(
      stylesheet,
      [out](xmlDocPtr result, xsltStylesheetPtr style) { return SerializeResult(result, style, GetACP(), out); },
      nullptr);
}

HRESULT Document::transformNode(IXMLDOMNode* stylesheet, IResultSink* sink) {
  SetErrorDescription({});
  if (!sink) return E_POINTER;
  const std::string codeset = GetACP();
  // UTF-8 text goes out as it is: it can be handed over while it is made.
  ResultStream stream(sink);
  return Transform(
      stylesheet,
      [&](xmlDocPtr result, xsltStylesheetPtr style) {
        return stream.started() ? stream.Finish(result) : SerializeResult(result, style, codeset, sink);
      },
      IsUtf8(codeset) ? &stream : nullptr);
}

HRESULT Document::Transform(IXMLDOMNode* stylesheet, const SaveResult& save, ResultStream* stream) {
  LastSaid.clear();
  auto* sheet = dynamic_cast<Document*>(stylesheet);
  if (!tree_) return ReportFailure(E_FAIL, "No document is loaded");
  if (!sheet || !sheet->tree_) return ReportFailure(E_INVALIDARG, "The stylesheet is not a loaded document");
  EngineMessages messages;
  auto failure = [&](const char* fallback) {
    return ReportFailure(E_FAIL, messages.Description(fallback));
  };
  // The source's XIncludes are made here, not by load, which reads the
  // stylesheet too: there an xi:include is a literal result element.
  if (!ProcessXIncludes(tree_.get())) return failure("The document's XIncludes cannot be made");

  // Compiling takes the document over and changes it; the loaded stylesheet
  // stays as it is. The copy keeps its URL, so that includes, imports and
  // document('') resolve against the stylesheet's own path.
  Compiled.reset();
  // Reading and compiling the modules of a stylesheet like DocBook's makes
  // half a million small blocks, which the fast heap hands out and takes
  // back in less than half the C library's instructions.
  if (ReadsModules(sheet->tree_.get())) UseFastAllocator(0);
  DocPtr copy(CopyForCompiling(sheet->tree_.get()));
  if (!copy) return ReportFailure(E_OUTOFMEMORY, "Not enough memory");
  RewriteForFastPaths(copy.get(), sheet->tree_.get());
  Compiled.reset(xsltParseStylesheetDoc(copy.get()));
  if (!Compiled) return failure("The stylesheet cannot be compiled");
  copy.release();
  const StylesheetPtr& style = Compiled;
  HoldResultDocuments();
  if (CheckCompiled(style.get(), messages, HoldResultDocument) > 0)
    return failure("The stylesheet cannot be compiled");
  if (style->errors > 0) return failure("The stylesheet cannot be compiled");

  TransformPtr transform(xsltNewTransformContext(style.get(), tree_.get()));
  if (!transform) return ReportFailure(E_OUTOFMEMORY, "Not enough memory");
  Secure(transform.get());
  xsltSetCtxtParseOptions(transform.get(), kParseOptions);
  messages.Watch(transform.get());
  FastPaths fast_paths(transform.get(), tree_.get());
  WatchSizeLimits(transform.get());
  if (stream) stream->Watch(transform.get());
  DocPtr result;
  if (!stream || !stream->WriteSourceCopy(tree_.get(), sheet->tree_.get())) {
    SilencedStderrStream silenced;
    result.reset(xsltApplyStylesheetUser(style.get(), tree_.get(), nullptr, nullptr, nullptr,
                                         transform.get()));
    if (!result || transform->state != XSLT_STATE_OK) return failure("The transformation failed");
  }

  // The further documents are settled before the result is written: the
  // main result may go out as it is serialized, and a refusal must leave
  // every file as it was.
  HRESULT status = ConcludeResultDocuments(transform.get(), !result || HasContent(result.get()));
  if (!FAILED(status)) status = save(result.get(), style.get());
  if (result) ReleaseTree(result);
  LastSaid = messages.said();
  return status;
}

}  // namespace engine

std::string WithStylesheetMessages(const std::string& failure) {
  if (LastSaid.empty()) return failure;
  std::string text = engine::FailureWithMessages(failure, LastSaid);
  text.pop_back();  // the last line break: a failure's text ends without one
  return text;
}
