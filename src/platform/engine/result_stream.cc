#include "platform/engine/result_stream.h"

#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxslt/imports.h>
#include <libxslt/xsltutils.h>

#include <algorithm>
#include <cstdlib>

#include "platform/engine/allocator.h"
#include "platform/engine/fast_paths/fast_paths.h"
#include "platform/engine/serialize.h"
#include "platform/runtime.h"

namespace engine {
namespace {

// How many instructions run between two looks at the result: enough that a
// look costs nothing beside them, few enough that the finished part stays
// small.
constexpr unsigned kInterval = 1024;

#ifdef TAVREL_TEST_SEAMS
// The test build keeps the whole tree when TAVREL_TEST_WHOLE_RESULT is set,
// and looks every n instructions with TAVREL_TEST_STREAM_EVERY=n, so that
// tests can compare the two and make every look count.
bool Enabled() { return getenv("TAVREL_TEST_WHOLE_RESULT") == nullptr; }
unsigned Interval() {
  const char* setting = getenv("TAVREL_TEST_STREAM_EVERY");
  return setting ? std::max(1, atoi(setting)) : kInterval;
}
#else
bool Enabled() { return true; }
unsigned Interval() { return kInterval; }
#endif

thread_local ResultStream* Active = nullptr;

void BeforeInstruction(xmlNodePtr, xmlNodePtr, xsltTemplatePtr, xsltTransformContextPtr transform) {
  if (Active) Active->Step(transform);
}

// While it lives the result document shows no children to libxml2's
// writer, which would look through them all for a document type at every
// node it is given: as libxslt's own writer does.
class ChildrenHidden {
 public:
  explicit ChildrenHidden(xmlDocPtr doc) : doc_(doc), children_(doc->children) { doc->children = nullptr; }
  ~ChildrenHidden() { doc_->children = children_; }
  ChildrenHidden(const ChildrenHidden&) = delete;
  ChildrenHidden& operator=(const ChildrenHidden&) = delete;

 private:
  xmlDocPtr doc_;
  xmlNodePtr children_;
};

// The document's child after `node` that is written: a document type is not.
xmlNodePtr NextWritten(xmlNodePtr node) {
  node = node->next;
  while (node && node->type == XML_DTD_NODE) node = node->next;
  return node;
}

// libxml2's writer into the sink given as `context`.
int PutToSink(void* context, const char* data, int length) {
  return static_cast<IResultSink*>(context)->Put(data, length) ? length : -1;
}

size_t EndTagLength(xmlNodePtr element) {
  size_t length = 3 + xmlStrlen(element->name);
  if (element->ns && element->ns->prefix) length += xmlStrlen(element->ns->prefix) + 1;
  return length;
}

}  // namespace

ResultStream::~ResultStream() {
  if (Active == this) Active = nullptr;
}

void ResultStream::Watch(xsltTransformContextPtr transform) {
  if (!Enabled()) return;
  xsltStylesheetPtr style = transform->style;
  const xmlChar* method;
  XSLT_GET_IMPORT_PTR(method, style, method)
  if (style->methodURI || (method && !xmlStrEqual(method, BAD_CAST "xml"))) return;
  XSLT_GET_IMPORT_INT(indent_, style, indent)
  if (indent_ == 1) return;
  const xmlChar* public_id;
  const xmlChar* system_id;
  XSLT_GET_IMPORT_PTR(public_id, style, doctypePublic)
  XSLT_GET_IMPORT_PTR(system_id, style, doctypeSystem)
  // With an XHTML document type libxml2 writes XHTML's way, which looks at
  // what an element holds.
  if ((public_id || system_id) && xmlIsXHTML(system_id, public_id) == 1) return;

  static const bool installed = [] {
    // The block libxslt copies its three callbacks from, in its order.
    struct {
      xsltHandleDebuggerCallback handler;
      xsltAddCallCallback add;
      xsltDropCallCallback drop;
    } callbacks = {BeforeInstruction, nullptr, nullptr};
    return xsltSetDebuggerCallbacks(3, &callbacks) == 0;
  }();
  if (!installed) return;
  style_ = style;
  interval_ = Interval();
  watching_ = true;
  Active = this;
  // The state is set on this run alone: libxslt's global one would also
  // leave the source document out of document order.
  transform->debugStatus = XSLT_DEBUG_RUN;
}

void ResultStream::Step(xsltTransformContextPtr transform) {
  if (!watching_ || ++steps_ < interval_) return;
  steps_ = 0;
  xmlDocPtr output = transform->output;
  if (!output || (result_ && output != result_)) return;
  // Only where libxslt writes into the result itself: while it makes the
  // text of an attribute, a comment or a variable, it keeps pointers into the
  // result that a write would leave dangling.
  xmlNodePtr at = transform->insert;
  while (at && at != reinterpret_cast<xmlNodePtr>(output)) at = at->parent;
  if (!at) return;
  // Result tree fragments are named; the result is not.
  if (!result_) {
    if (output->name) return;
    result_ = output;
  }
  Flush(transform);
}

bool ResultStream::Begin(xmlNodePtr first, xmlNodePtr root) {
  const xmlChar* method;
  XSLT_GET_IMPORT_PTR(method, style_, method)
  if (!method && !root->ns && xmlStrcasecmp(root->name, BAD_CAST "html") == 0) {
    xmlNodePtr before = first;
    while (before != root && before->type != XML_ELEMENT_NODE &&
           !(before->type == XML_TEXT_NODE && !xmlIsBlankNode(before)))
      before = before->next;
    // The default method makes this result HTML.
    if (before == root) {
      watching_ = false;
      return false;
    }
  }
  buffer_.reset(xmlOutputBufferCreateIO(PutToSink, nullptr, sink_, nullptr));
  if (!buffer_) {
    watching_ = false;
    return false;
  }
  SetResultEncoding(result_, style_, "UTF-8");
  xmlOutputBufferPtr buffer = buffer_.get();

  // The declaration and the document type as libxslt writes them: the type
  // is named after the root element, and goes before everything else.
  int omitted;
  XSLT_GET_IMPORT_INT(omitted, style_, omitXmlDeclaration)
  if (omitted != 1) {
    int standalone;
    XSLT_GET_IMPORT_INT(standalone, style_, standalone)
    xmlOutputBufferWriteString(buffer, "<?xml version=\"");
    xmlOutputBufferWriteString(buffer, result_->version ? reinterpret_cast<const char*>(result_->version) : "1.0");
    xmlOutputBufferWriteString(buffer, "\" encoding=\"UTF-8\"");
    if (standalone == 0) xmlOutputBufferWriteString(buffer, " standalone=\"no\"");
    if (standalone == 1) xmlOutputBufferWriteString(buffer, " standalone=\"yes\"");
    xmlOutputBufferWriteString(buffer, "?>\n");
  }
  const xmlChar* public_id;
  const xmlChar* system_id;
  XSLT_GET_IMPORT_PTR(public_id, style_, doctypePublic)
  XSLT_GET_IMPORT_PTR(system_id, style_, doctypeSystem)
  if (public_id || system_id) {
    XmlText name((root->ns && root->ns->prefix) ? xmlBuildQName(root->name, root->ns->prefix, nullptr, 0)
                                                : xmlStrdup(root->name));
    std::unique_ptr<xmlDtd, Deleter<xmlFreeDtd>> doctype(xmlNewDtd(nullptr, name.get(), public_id, system_id));
    const ChildrenHidden hidden(result_);
    if (doctype) xmlNodeDumpOutput(buffer, result_, reinterpret_cast<xmlNodePtr>(doctype.get()), 0, 0, "UTF-8");
    if (indent_) xmlOutputBufferWriteString(buffer, "\n");
  }
  return true;
}

bool ResultStream::Start() {
  const xmlNodePtr root = xmlDocGetRootElement(result_);
  if (!root) return false;
  const xmlNodePtr first = result_->children;
  if (!Begin(first, root)) return false;
  const ChildrenHidden hidden(result_);
  for (xmlNodePtr node = first; node != root; node = node->next) WriteTop(node);
  next_top_ = root;
  started_ = true;
  return true;
}

namespace {

// While it lives `doc` is labelled, if it was not: libxml2 writes the
// characters beyond ASCII of attribute values as references in a document
// without a label, and as they are in the result, which has one.
class Labelled {
 public:
  explicit Labelled(xmlDocPtr doc) : doc_(doc), unlabelled_(!doc->encoding) {
    if (unlabelled_) doc->encoding = BAD_CAST "UTF-8";
  }
  ~Labelled() {
    if (unlabelled_) doc_->encoding = nullptr;
  }
  Labelled(const Labelled&) = delete;
  Labelled& operator=(const Labelled&) = delete;

 private:
  xmlDocPtr doc_;
  bool unlabelled_;
};

}  // namespace

bool ResultStream::WriteSourceCopy(xmlDocPtr source, xmlDocPtr stylesheet) {
  if (!watching_ || style_->cdataSection || !IsIdentityStylesheet(stylesheet)) return false;
  const xmlNodePtr root = xmlDocGetRootElement(source);
  if (!root || !SourceWritesAsItsCopy(source)) return false;
  // The result as libxslt begins it: empty, of the stylesheet's version.
  copy_.reset(xmlNewDoc(style_->version));
  if (!copy_) return false;
  result_ = copy_.get();
  if (!Begin(source->children, root)) {
    result_ = nullptr;
    return false;
  }
  {
    const Labelled labelled(source);
    WriteTopFrom(source->children);
  }
  started_ = true;
  watching_ = false;
  Active = nullptr;
  return true;
}

void ResultStream::Flush(xsltTransformContextPtr transform) {
  if (!started_ && !Start()) return;
  const ChildrenHidden hidden(result_);
  freed_ = false;
  // Down the chain of last children: all before each last one is finished.
  xmlNodePtr parent = reinterpret_cast<xmlNodePtr>(result_);
  for (size_t depth = 0;; ++depth) {
    const xmlNodePtr last = parent->last;
    if (depth == 0) {
      for (xmlNodePtr child = next_top_; child != last; child = next_top_) {
        if (!open_.empty() && child == open_[0]) {
          CloseFrom(0);
        } else {
          WriteTop(child);
          next_top_ = child->next;
        }
      }
    } else {
      // Children before the last are freed as they are written: the first
      // one here may be the open element of an earlier look.
      if (depth < open_.size() && parent->children == open_[depth] && open_[depth] != last) CloseFrom(depth);
      WriteRun(parent, last);
    }
    // An element without children may yet take attributes.
    if (!last || last->type != XML_ELEMENT_NODE || !last->children) break;
    if (depth == open_.size()) Open(last);
    parent = last;
  }
  // libxslt's buffer for the text it is adding to may have been freed.
  if (freed_) {
    transform->lasttext = nullptr;
    transform->lasttsize = 0;
    transform->lasttuse = 0;
  }
}

void ResultStream::Open(xmlNodePtr element) {
  // libxml2 writes the start tag of the element given an empty text for its
  // children; its end tag, known, is cut off.
  xmlNode empty = {};
  empty.type = XML_TEXT_NODE;
  empty.name = xmlStringText;
  empty.content = const_cast<xmlChar*>(BAD_CAST "");
  empty.parent = element;
  empty.doc = result_;
  const xmlNodePtr children = element->children;
  const xmlNodePtr last = element->last;
  element->children = element->last = &empty;
  std::unique_ptr<xmlOutputBuffer, Deleter<xmlOutputBufferClose>> scratch(xmlAllocOutputBuffer(nullptr));
  if (scratch) xmlNodeDumpOutput(scratch.get(), result_, element, 0, 0, "UTF-8");
  element->children = children;
  element->last = last;
  if (!scratch || xmlOutputBufferFlush(scratch.get()) < 0) {
    NoteMemoryShortage();
    return;
  }
  const size_t size = xmlOutputBufferGetSize(scratch.get()) - EndTagLength(element);
  xmlOutputBufferWrite(buffer_.get(), static_cast<int>(size),
                       reinterpret_cast<const char*>(xmlOutputBufferGetContent(scratch.get())));
  open_.push_back(element);
}

void ResultStream::CloseFrom(size_t depth) {
  while (open_.size() > depth) {
    const xmlNodePtr element = open_.back();
    open_.pop_back();
    WriteRun(element, nullptr);
    xmlOutputBufferPtr buffer = buffer_.get();
    xmlOutputBufferWrite(buffer, 2, "</");
    if (element->ns && element->ns->prefix) {
      xmlOutputBufferWriteString(buffer, reinterpret_cast<const char*>(element->ns->prefix));
      xmlOutputBufferWrite(buffer, 1, ":");
    }
    xmlOutputBufferWriteString(buffer, reinterpret_cast<const char*>(element->name));
    xmlOutputBufferWrite(buffer, 1, ">");
    if (open_.empty()) {
      next_top_ = element->next;  // the result's own children stay, for libxslt's last look
    } else {
      Release(element);
    }
  }
}

// A child of the result document, with the line break libxslt writes after
// a comment that something follows. The document type is never among them:
// Begin writes it first, and libxslt adds the result's own only at the end.
void ResultStream::WriteTop(xmlNodePtr node) {
  Write(node);
  if (indent_ && node->type == XML_COMMENT_NODE && NextWritten(node))
    xmlOutputBufferWriteString(buffer_.get(), "\n");
}

// The children of a document from `node` to the end, and the line break
// that ends the text.
void ResultStream::WriteTopFrom(xmlNodePtr node) {
  for (; node; node = node->next)
    if (node->type != XML_DTD_NODE) WriteTop(node);
  if (indent_) xmlOutputBufferWriteString(buffer_.get(), "\n");
}

void ResultStream::Write(xmlNodePtr node) { xmlNodeDumpOutput(buffer_.get(), result_, node, 0, 0, "UTF-8"); }

void ResultStream::WriteRun(xmlNodePtr parent, xmlNodePtr end) {
  const xmlNodePtr first = parent->children;
  if (first == end) return;
  // The run moves into a fragment, which libxml2 writes in one go without
  // tags of its own, and is freed with it.
  xmlNode fragment = {};
  fragment.type = XML_DOCUMENT_FRAG_NODE;
  fragment.doc = result_;
  fragment.children = first;
  fragment.last = end ? end->prev : parent->last;
  fragment.last->next = nullptr;
  parent->children = end;
  if (end) {
    end->prev = nullptr;
  } else {
    parent->last = nullptr;
  }
  first->prev = nullptr;
  for (xmlNodePtr node = first; node; node = node->next) node->parent = &fragment;
  Write(&fragment);
  xmlFreeNodeList(first);
  freed_ = true;
}

void ResultStream::Release(xmlNodePtr node) {
  xmlUnlinkNode(node);
  xmlFreeNode(node);
  freed_ = true;
}

HRESULT ResultStream::Finish(xmlDocPtr result) {
  watching_ = false;
  Active = nullptr;
  if (!copy_) {
    if (result != result_) return ReportFailure(E_FAIL, "The result was not the one written");
    const ChildrenHidden hidden(result_);
    CloseFrom(0);
    WriteTopFrom(next_top_);
  }
  if (xmlOutputBufferClose(buffer_.release()) < 0)
    return ReportFailure(E_FAIL, "The result could not be handed over");
  return S_OK;
}

}  // namespace engine
