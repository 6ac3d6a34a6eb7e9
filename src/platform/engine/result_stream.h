// The main result written while the transformation makes it, so that a large
// copy holds little more than its source tree. libxslt only ever adds to the
// last child of a node on the chain of last children from the result
// document down, and gives an element no attribute or namespace once it has
// a child: every other child of that chain is finished. Those are written
// and freed as the run goes, an element's start tag with its first finished
// child, in the very bytes the whole tree would give, to a sink that holds
// them until the run has succeeded. One stream follows one run on one thread.
#pragma once

#include <memory>
#include <vector>

#include "platform/com.h"
#include "platform/engine/libxml.h"
#include "platform/xml_engine.h"

namespace engine {

class ResultStream {
 public:
  // The text goes to `sink` as it is made.
  explicit ResultStream(IResultSink* sink) : sink_(sink) {}
  ~ResultStream();
  ResultStream(const ResultStream&) = delete;
  ResultStream& operator=(const ResultStream&) = delete;

  // Follows the run of `transform`, whose result is UTF-8. Outputs whose text
  // for a node depends on what comes after it are left whole: the html and
  // text methods, indent="yes", an XHTML document type, and a result that
  // the default method makes HTML. Documents that document() reads are still
  // put in document order, which libxslt leaves out while it is followed.
  void Watch(xsltTransformContextPtr transform);

  // For the identity stylesheet, on a source that libxml2 writes as
  // libxslt's copy of it, writes the whole result from `source` itself, so
  // that no transformation need run; false, with nothing written, otherwise.
  bool WriteSourceCopy(xmlDocPtr source, xmlDocPtr stylesheet);

  // Whether part of the result has been written: Finish must then write it.
  bool started() const { return started_; }

  // Writes what is left of `result` (null after WriteSourceCopy). Fails
  // with E_FAIL when the sink refused a piece.
  HRESULT Finish(xmlDocPtr result);

  // Called before each instruction of the run.
  void Step(xsltTransformContextPtr transform);

 private:
  bool Begin(xmlNodePtr first, xmlNodePtr root);
  bool Start();
  void Flush(xsltTransformContextPtr transform);
  void Open(xmlNodePtr element);
  void CloseFrom(size_t depth);
  void WriteTop(xmlNodePtr node);
  void WriteTopFrom(xmlNodePtr node);
  void Write(xmlNodePtr node);
  void WriteRun(xmlNodePtr parent, xmlNodePtr end);
  void Release(xmlNodePtr node);

  IResultSink* sink_;
  xsltStylesheetPtr style_ = nullptr;
  xmlDocPtr result_ = nullptr;
  DocPtr copy_;  // the empty result of WriteSourceCopy
  int indent_ = -1;
  unsigned interval_ = 0;
  unsigned steps_ = 0;
  bool watching_ = false;
  bool started_ = false;
  bool freed_ = false;
  std::unique_ptr<xmlOutputBuffer, Deleter<xmlOutputBufferClose>> buffer_;
  // The elements whose start tags are written, from the root down.
  std::vector<xmlNodePtr> open_;
  // The first child of the result document not yet written whole.
  xmlNodePtr next_top_ = nullptr;
};

}  // namespace engine
