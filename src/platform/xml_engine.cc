#include "platform/xml_engine.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <libexslt/exslt.h>
#include <libxml/parser.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlerror.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <utility>

#include "platform/runtime.h"

namespace {

// DTDs are read and entities substituted, as everyday documents need;
// nothing is fetched from the network; libxml2's safety limits stay on.
constexpr int kParseOptions = XML_PARSE_NOENT | XML_PARSE_DTDLOAD | XML_PARSE_DTDATTR |
                              XML_PARSE_NOCDATA | XML_PARSE_NONET | XML_PARSE_COMPACT |
                              XML_PARSE_BIG_LINES;

template <auto Free>
struct Deleter {
  template <class T>
  void operator()(T* p) const {
    Free(p);
  }
};
using DocPtr = std::unique_ptr<xmlDoc, Deleter<xmlFreeDoc>>;
using ParserPtr = std::unique_ptr<xmlParserCtxt, Deleter<xmlFreeParserCtxt>>;
using StylesheetPtr = std::unique_ptr<xsltStylesheet, Deleter<xsltFreeStylesheet>>;
using TransformPtr = std::unique_ptr<xsltTransformContext, Deleter<xsltFreeTransformContext>>;

xsltSecurityPrefsPtr SecurityPrefs = nullptr;

// The trees of a large document are millions of small blocks, which mimalloc
// makes faster, and in less memory, than the C library. It is loaded for
// large documents only, so that small runs start as fast as they can, and it
// serves libxml2 and libxslt alone: loaded locally, it does not take the
// process's malloc over. Blocks made before the switch go back to the C
// library. Its blocks live in one heap, which is let go of at once when the
// engine stops: the trees in it are not taken apart node by node.
constexpr off_t kLargeDocument = 256 << 10;
// From this size on, large (2 MiB) pages where the system has them: far
// fewer page faults, for a few megabytes more that smaller runs would notice.
constexpr off_t kHugeDocument = 16 << 20;

struct Mimalloc {
  void* (*heap_new)();
  void (*heap_destroy)(void*);
  void* (*heap_malloc)(void*, size_t);
  void* (*heap_realloc)(void*, void*, size_t);
  char* (*heap_strdup)(void*, const char*);
  bool (*is_in_heap_region)(const void*);
  void (*free)(void*);
  void* heap;
};
Mimalloc Fast;

// Our heap is mimalloc's only one, so its region is the heap; the test is
// safe for any pointer.
bool InFastHeap(const void* block) { return Fast.heap && Fast.is_in_heap_region(block); }

void* FastMalloc(size_t size) { return Fast.heap_malloc(Fast.heap, size); }
char* FastStrdup(const char* text) { return Fast.heap_strdup(Fast.heap, text); }

void FastFree(void* block) {
  if (InFastHeap(block)) {
    Fast.free(block);
  } else {
    free(block);
  }
}

void* FastRealloc(void* block, size_t size) {
  return block && !InFastHeap(block) ? realloc(block, size) : Fast.heap_realloc(Fast.heap, block, size);
}

#ifdef TAVREL_PLAIN_ALLOCATOR
constexpr bool kPlainAllocator = true;  // the sanitizers must see every block
#else
constexpr bool kPlainAllocator = false;
#endif

// Switches libxml2 to mimalloc for a document of `size` bytes.
void UseFastAllocator(off_t size) {
  if (kPlainAllocator) return;
  static void* library = [size] {
    // mimalloc reads its settings as it loads; the user's own setting stays.
    if (size >= kHugeDocument) setenv("MIMALLOC_LARGE_OS_PAGES", "1", 0);
    void* loaded = dlopen("libmimalloc.so.2", RTLD_NOW | RTLD_LOCAL);
    const bool complete = loaded && Resolve(loaded, "mi_heap_new", Fast.heap_new) &&
                          Resolve(loaded, "mi_heap_destroy", Fast.heap_destroy) &&
                          Resolve(loaded, "mi_heap_malloc", Fast.heap_malloc) &&
                          Resolve(loaded, "mi_heap_realloc", Fast.heap_realloc) &&
                          Resolve(loaded, "mi_heap_strdup", Fast.heap_strdup) &&
                          Resolve(loaded, "mi_is_in_heap_region", Fast.is_in_heap_region) &&
                          Resolve(loaded, "mi_free", Fast.free);
    return complete ? loaded : nullptr;
  }();
  if (!library || Fast.heap) return;
  Fast.heap = Fast.heap_new();
  if (Fast.heap) xmlMemSetup(FastFree, FastMalloc, FastRealloc, FastStrdup);
}

// Lets go of a tree: one in the fast heap goes with the heap, later; any
// other now.
void ReleaseTree(DocPtr& tree) {
  if (tree && InFastHeap(tree.get())) {
    tree.release();
  } else {
    tree.reset();
  }
}

void ReleaseFastHeap() {
  if (!Fast.heap) return;
  xmlMemSetup(free, malloc, realloc, strdup);
  Fast.heap_destroy(Fast.heap);
  Fast.heap = nullptr;
}

// What libxml2 and libxslt report during one engine call. While it lives the
// libraries' handlers write here; afterwards they write nowhere.
class EngineMessages {
 public:
  EngineMessages() { Install(this); }
  ~EngineMessages() { Install(nullptr); }
  EngineMessages(const EngineMessages&) = delete;
  EngineMessages& operator=(const EngineMessages&) = delete;

  static void Install(EngineMessages* messages) {
    xmlSetGenericErrorFunc(messages, OnGeneric);
    xmlSetStructuredErrorFunc(messages, OnStructured);
    xsltSetGenericErrorFunc(messages, OnGeneric);
  }

  // Also takes the messages of a running transformation, less the output of
  // xsl:message elements that do not terminate it.
  void Watch(xsltTransformContextPtr transform) {
    transform_ = transform;
    xsltSetTransformErrorFunc(transform, this, OnTransform);
  }

  // Also tells, for a document being parsed, which errors refuse it.
  void Watch(xmlParserCtxtPtr parser) { parser_ = parser; }

  // Everything reported, in order, a line a message.
  const std::string& text() const { return text_; }
  bool has_error() const { return has_error_; }
  const std::string& first_error() const { return first_error_; }
  int first_error_line() const { return first_error_line_; }

 private:
  void Append(const char* format, va_list args) {
    if (cut_) return;
    char small[512];
    va_list again;
    va_copy(again, args);
    const int length = vsnprintf(small, sizeof small, format, args);
    if (length >= 0 && static_cast<size_t>(length) < sizeof small) {
      Add(std::string_view(small, length));
    } else if (length >= 0) {
      std::string large(length + 1, '\0');
      vsnprintf(large.data(), large.size(), format, again);
      large.resize(length);
      Add(large);
    }
    va_end(again);
  }

  // A stylesheet can fail once per node of a large document: the text keeps
  // the first messages, enough to tell what went wrong, and says where it
  // stops.
  static constexpr size_t kMaxLines = 100;
  static constexpr size_t kMaxBytes = 16 * 1024;
  void Add(std::string_view piece) {
    if (cut_) return;
    text_ += piece;
    lines_ += std::count(piece.begin(), piece.end(), '\n');
    if (lines_ < kMaxLines && text_.size() < kMaxBytes) return;
    cut_ = true;
    // Whole lines only, within both bounds.
    size_t keep = 0;
    size_t lines = 0;
    for (size_t at; lines < kMaxLines && (at = text_.find('\n', keep)) != std::string::npos &&
                    at < kMaxBytes;
         ++lines)
      keep = at + 1;
    text_.resize(keep);
    text_ += "(further messages left out)\n";
  }

  static void OnGeneric(void* context, const char* format, ...) {
    if (!context) return;
    va_list args;
    va_start(args, format);
    static_cast<EngineMessages*>(context)->Append(format, args);
    va_end(args);
  }

  static void OnTransform(void* context, const char* format, ...) {
    auto* messages = static_cast<EngineMessages*>(context);
    if (!messages || IsQuietMessage(messages->transform_->inst)) return;
    va_list args;
    va_start(args, format);
    messages->Append(format, args);
    va_end(args);
  }

  static bool IsQuietMessage(xmlNodePtr inst) {
    if (!inst || !IS_XSLT_ELEM(inst) || !IS_XSLT_NAME(inst, "message")) return false;
    xmlChar* terminate = xmlGetNsProp(inst, BAD_CAST "terminate", nullptr);
    const bool quiet = !terminate || !xmlStrEqual(terminate, BAD_CAST "yes");
    xmlFree(terminate);
    return quiet;
  }

  static void OnStructured(void* context, xmlErrorPtr error) {
    auto* messages = static_cast<EngineMessages*>(context);
    if (!messages || !error) return;
    std::string message = error->message ? error->message : "Unknown error";
    if (message.empty() || message.back() != '\n') message += '\n';
    if (error->file && error->line > 0)
      messages->Add(Format("%s:%d: %s", error->file, error->line, message.c_str()));
    else
      messages->Add(message);
    // An external DTD that cannot be had (missing, or on the network) does
    // not by itself refuse a document: what it would have defined is missed
    // where it is used. An external entity in the content does.
    const bool in_dtd = messages->parser_ && messages->parser_->inSubset != 0;
    const bool io = error->domain == XML_FROM_IO;
    const bool counts = io ? !in_dtd : error->level >= XML_ERR_ERROR;
    if (counts && !messages->has_error_) {
      messages->has_error_ = true;
      messages->first_error_ = message;
      // Errors of reading report no line of their own: the parser's is the one.
      int line = error->line;
      if (line <= 0 && messages->parser_ && messages->parser_->input) line = messages->parser_->input->line;
      messages->first_error_line_ = line;
    }
  }

  std::string text_;
  size_t lines_ = 0;
  bool cut_ = false;
  bool has_error_ = false;
  std::string first_error_;
  int first_error_line_ = 0;
  xsltTransformContextPtr transform_ = nullptr;
  xmlParserCtxtPtr parser_ = nullptr;
};

class ParseError final : public IXMLDOMParseError {
 public:
  ParseError() = default;
  ParseError(std::string reason, std::string url, int32_t line)
      : reason_(std::move(reason)), url_(std::move(url)), line_(line) {}

  HRESULT reason(std::string* out) override { return Get(out, reason_); }
  HRESULT url(std::string* out) override { return Get(out, url_); }
  HRESULT line(int32_t* out) override { return Get(out, line_); }

 private:
  template <class T>
  static HRESULT Get(T* out, const T& value) {
    SetErrorDescription({});
    if (!out) return E_POINTER;
    *out = value;
    return S_OK;
  }

  std::string reason_;
  std::string url_;
  int32_t line_ = 0;
};

class Document final : public IXMLDOMDocument {
 public:
  ~Document() override { ReleaseTree(tree_); }
  HRESULT load(const std::string& path, bool* loaded) override;
  HRESULT parseError(IXMLDOMParseError** out) override;
  HRESULT documentElement(IXMLDOMElement** out) override;
  HRESULT parentNode(IXMLDOMNode**) override {
    return ReportFailure(E_FAIL, "A document node has no parent");
  }
  HRESULT transformNode(IXMLDOMNode* stylesheet, std::string* out) override;

 private:
  HRESULT Refuse(const std::string& path, std::string reason, int32_t line) {
    parse_error_ = ComPtr<ParseError>::Attach(new ParseError(std::move(reason), path, line));
    return S_FALSE;
  }

  DocPtr tree_;
  ComPtr<ParseError> parse_error_ = ComPtr<ParseError>::Attach(new ParseError());
};


// An element of a loaded document; it keeps its document alive.
class Element final : public IXMLDOMElement {
 public:
  Element(ComPtr<Document> owner, xmlNodePtr node) : owner_(std::move(owner)), node_(node) {}
  HRESULT parentNode(IXMLDOMNode** out) override;
  HRESULT transformNode(IXMLDOMNode*, std::string*) override {
    return ReportFailure(E_NOTIMPL, "Only a document node can be transformed");
  }

 private:
  ComPtr<Document> owner_;
  xmlNodePtr node_;
};

HRESULT Element::parentNode(IXMLDOMNode** out) {
  SetErrorDescription({});
  if (!out) return E_POINTER;
  *out = nullptr;
  xmlNodePtr parent = node_->parent;
  if (parent && parent->type == XML_DOCUMENT_NODE) {
    owner_->AddRef();
    *out = owner_.get();
  } else if (parent && parent->type == XML_ELEMENT_NODE) {
    *out = new Element(owner_, parent);
  } else {
    return ReportFailure(E_FAIL, "The node has no parent");
  }
  return S_OK;
}

HRESULT Document::load(const std::string& path, bool* loaded) {
  SetErrorDescription({});
  if (!loaded) return E_POINTER;
  *loaded = false;
  tree_.reset();
  EngineMessages messages;

  // Not blocking: a pipe without a writer reads as an empty document.
  FileHandle file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat info;
  if (!file || fstat(file.get(), &info) != 0)
    return Refuse(path, Format("The file cannot be read: %s\n", strerror(errno)), 0);
  if (S_ISDIR(info.st_mode))
    return Refuse(path, Format("The file cannot be read: %s\n", strerror(EISDIR)), 0);
  if (info.st_size >= kLargeDocument) UseFastAllocator(info.st_size);

  ParserPtr parser(xmlNewParserCtxt());
  if (!parser) return ReportFailure(E_OUTOFMEMORY, "Not enough memory to parse the document");
  messages.Watch(parser.get());
  DocPtr doc(xmlCtxtReadFd(parser.get(), file.get(), path.c_str(), nullptr, kParseOptions));
  if (!doc || !parser->wellFormed || !parser->nsWellFormed || messages.has_error()) {
    if (!messages.has_error()) return Refuse(path, "The document is not well-formed\n", 0);
    return Refuse(path, messages.first_error(), messages.first_error_line());
  }
  tree_ = std::move(doc);
  parse_error_ = ComPtr<ParseError>::Attach(new ParseError());
  *loaded = true;
  return S_OK;
}

HRESULT Document::parseError(IXMLDOMParseError** out) {
  SetErrorDescription({});
  if (!out) return E_POINTER;
  parse_error_->AddRef();
  *out = parse_error_.get();
  return S_OK;
}

HRESULT Document::documentElement(IXMLDOMElement** out) {
  SetErrorDescription({});
  if (!out) return E_POINTER;
  *out = nullptr;
  xmlNodePtr root = tree_ ? xmlDocGetRootElement(tree_.get()) : nullptr;
  if (!root) return ReportFailure(E_FAIL, "The document has no root element");
  AddRef();
  *out = new Element(ComPtr<Document>::Attach(this), root);
  return S_OK;
}

int AppendToString(void* context, const char* buffer, int length) {
  try {
    static_cast<std::string*>(context)->append(buffer, length);
    return length;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

HRESULT Document::transformNode(IXMLDOMNode* stylesheet, std::string* out) {
  SetErrorDescription({});
  if (!out) return E_POINTER;
  out->clear();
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
  // The text is Unicode, so its label names UTF-8 whatever xsl:output says.
  xmlFree(style->encoding);
  style->encoding = xmlStrdup(BAD_CAST "UTF-8");

  TransformPtr transform(xsltNewTransformContext(style.get(), tree_.get()));
  if (!transform) return ReportFailure(E_OUTOFMEMORY, "Not enough memory to run the stylesheet");
  xsltSetCtxtSecurityPrefs(SecurityPrefs, transform.get());
  xsltSetCtxtParseOptions(transform.get(), kParseOptions);
  messages.Watch(transform.get());
  DocPtr result(xsltApplyStylesheetUser(style.get(), tree_.get(), nullptr, nullptr, nullptr,
                                        transform.get()));
  if (!result || transform->state != XSLT_STATE_OK) return failure("The transformation failed");

  xmlOutputBufferPtr buffer = xmlOutputBufferCreateIO(AppendToString, nullptr, out, nullptr);
  if (!buffer) return ReportFailure(E_OUTOFMEMORY, "Not enough memory to write the result");
  const int saved = xsltSaveResultTo(buffer, result.get(), style.get());
  if (xmlOutputBufferClose(buffer) < 0 || saved < 0) {
    out->clear();
    return ReportFailure(E_OUTOFMEMORY, "Not enough memory to write the result");
  }
  ReleaseTree(result);
  return S_OK;
}

}  // namespace

void StartEngine() {
  xmlInitParser();
  EngineMessages::Install(nullptr);
  xmlSetExternalEntityLoader(xmlNoNetExternalEntityLoader);
  exsltRegisterAll();
  SecurityPrefs = xsltNewSecurityPrefs();
  for (const xsltSecurityOption option : {XSLT_SECPREF_WRITE_FILE, XSLT_SECPREF_CREATE_DIRECTORY,
                                          XSLT_SECPREF_WRITE_NETWORK, XSLT_SECPREF_READ_NETWORK})
    xsltSetSecurityPrefs(SecurityPrefs, option, xsltSecurityForbid);
  xsltSetDefaultSecurityPrefs(SecurityPrefs);
}

void StopEngine() {
  xsltSetDefaultSecurityPrefs(nullptr);
  xsltFreeSecurityPrefs(SecurityPrefs);
  SecurityPrefs = nullptr;
  xsltCleanupGlobals();
  xmlCleanupParser();
  ReleaseFastHeap();
}

IXMLDOMDocument* NewDOMDocument() { return new Document(); }
