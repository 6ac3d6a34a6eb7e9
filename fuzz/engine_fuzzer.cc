#include "engine_fuzzer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/com.h"
#include "platform/runtime.h"
#include "platform/xml_engine.h"

namespace {

// Bytes as a file the engine can open by path.
class MemoryFile {
 public:
  MemoryFile(const uint8_t* data, size_t size) : fd_(memfd_create("tavrel-fuzz", MFD_CLOEXEC)) {
    if (fd_ < 0 || !WriteAll(fd_, reinterpret_cast<const char*>(data), size)) __builtin_trap();
  }
  ~MemoryFile() { close(fd_); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

 private:
  int fd_;
};

// Takes a streamed result and lets it go.
class Discarded final : public IResultSink {
 public:
  bool Put(const char*, size_t) override { return true; }
};

// A loaded document, or an empty reference when the engine refused it.
ComPtr<IXMLDOMDocument> Load(const uint8_t* data, size_t size) {
  static const bool entered = CoInitialize(nullptr) == S_OK;
  if (!entered) __builtin_trap();
  ComPtr<IXMLDOMDocument> doc;
  if (CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                       doc.PutVoid()) != S_OK)
    __builtin_trap();
  const MemoryFile file(data, size);
  bool loaded = false;
  if (FAILED(doc->load(file.path(), &loaded))) __builtin_trap();
  if (loaded) return doc;
  ComPtr<IXMLDOMParseError> error;
  std::string reason;
  std::string url;
  int32_t line = 0;
  if (FAILED(doc->parseError(error.Put())) || FAILED(error->reason(&reason)) ||
      FAILED(error->url(&url)) || FAILED(error->line(&line)) || reason.empty() || url != file.path())
    __builtin_trap();  // a refusal always says why
  return {};
}

}  // namespace

void LoadAndTransform(const uint8_t* document, size_t document_size, const uint8_t* stylesheet,
                      size_t stylesheet_size) {
  ComPtr<IXMLDOMDocument> doc = Load(document, document_size);
  if (!doc) return;
  ComPtr<IXMLDOMDocument> sheet = Load(stylesheet, stylesheet_size);
  if (!sheet) return;
  ComPtr<IXMLDOMElement> element;
  ComPtr<IXMLDOMNode> node;
  if (FAILED(doc->documentElement(element.Put())) || FAILED(element->parentNode(node.Put())))
    __builtin_trap();  // a loaded document has a root element under its document node
  std::string text;
  if (FAILED(node->transformNode(sheet.get(), &text)) && EngineFailureMessage(E_FAIL).empty())
    __builtin_trap();
  // Once more with the result written while it is made, looked at before
  // every instruction.
  static const bool streamed = setenv("TAVREL_TEST_STREAM_EVERY", "1", 1) == 0;
  if (!streamed) __builtin_trap();
  Discarded sink;
  if (FAILED(node->transformNode(sheet.get(), &sink)) && EngineFailureMessage(E_FAIL).empty())
    __builtin_trap();
}
