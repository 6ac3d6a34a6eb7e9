#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include <libxml/SAX2.h>
#include <libxml/parserInternals.h>

#include "platform/engine/allocator.h"
#include "platform/engine/document.h"
#include "platform/engine/input_file.h"
#include "platform/engine/messages.h"
#include "platform/runtime.h"

namespace engine {
namespace {

int ReadInput(void* file, char* buffer, int size) { return static_cast<InputFile*>(file)->Read(buffer, size); }

// Parses as xmlCtxtReadFd does, but hands the tree over even when it is not
// well-formed: the caller decides, from the errors, whether it is refused.
DocPtr Read(xmlParserCtxtPtr parser, InputFile* file, const char* url) {
  xmlCtxtReset(parser);
  // No close callback: the file is closed by its owner.
  xmlParserInputBufferPtr buffer = xmlParserInputBufferCreateIO(ReadInput, nullptr, file, XML_CHAR_ENCODING_NONE);
  if (!buffer) return nullptr;
  xmlParserInputPtr input = xmlNewIOInputStream(parser, buffer, XML_CHAR_ENCODING_NONE);
  if (!input) {
    xmlFreeParserInputBuffer(buffer);
    return nullptr;
  }
  inputPush(parser, input);
  xmlCtxtUseOptions(parser, kParseOptions);
  input->filename = reinterpret_cast<char*>(xmlStrdup(reinterpret_cast<const xmlChar*>(url)));
  xmlParseDocument(parser);
  return DocPtr(std::exchange(parser->myDoc, nullptr));
}

// A document's external DTD, DocBook's some 2,000 declarations, is many small
// blocks: it is read into the fast heap, as the modules of a stylesheet are.
void ReadExternalSubset(void* parser, const xmlChar* name, const xmlChar* public_id, const xmlChar* system_id) {
  UseFastAllocator(0);
  xmlSAX2ExternalSubset(parser, name, public_id, system_id);
}

}  // namespace

HRESULT Document::load(const std::string& path, bool* loaded) {
  SetErrorDescription({});
  if (!loaded) return E_POINTER;
  *loaded = false;
  tree_.reset();
  EngineMessages messages;

  // Read as cat reads it: a pipe or FIFO waits for its writer.
  FileHandle file(OpenPath(path, O_RDONLY | O_CLOEXEC | O_NOCTTY));
  struct stat info;
  if (!file || fstat(file.get(), &info) != 0)
    return Refuse(path, Format("The file cannot be read: %s\n", strerror(errno)), 0);
  if (S_ISDIR(info.st_mode))
    return Refuse(path, Format("The file cannot be read: %s\n", strerror(EISDIR)), 0);
  // Held until it is read: a writer that locks (another tavrel) is refused
  // instead of mixing two versions into one document.
  if (S_ISREG(info.st_mode) && !LockFile(file.get(), false))
    return Refuse(path, Format("The file cannot be read: %s\n", strerror(errno)), 0);
  // Compressed, a document's tree is as large as its inflated text.
  const off_t size = S_ISREG(info.st_mode) ? TextSize(file.get(), info.st_size) : info.st_size;
  if (size >= kLargeDocument) UseFastAllocator(size);

  ShortageScope reading(path);
  InputFile input(file.get());
  ParserPtr parser(xmlNewParserCtxt());
  if (!parser) return Refuse(path, "Not enough memory\n", 0);
  reading.Follow(parser.get());
  parser->sax->externalSubset = ReadExternalSubset;
  messages.Watch(parser.get(), path);
  DocPtr doc = Read(parser.get(), &input, path.c_str());
  // libxml2 also marks a document not namespace-well-formed for a namespace
  // name that is no URI, which it may be: the errors themselves decide.
  const bool parsed = doc && parser->wellFormed && !messages.has_error();
  if (!parsed) input.ReadToEnd();
  // Broken compressed data is the fault, whatever the parser made of it.
  if (!input.failure().empty()) return Refuse(path, input.failure(), 0);
  if (!parsed) {
    if (!messages.has_error()) return Refuse(path, "The document is not well-formed\n", 0);
    return Refuse(path, messages.first_error() + messages.skipped(), messages.first_error_line());
  }
  tree_ = std::move(doc);
  parse_error_ = ComPtr<ParseError>::Attach(new ParseError());
  *loaded = true;
  return S_OK;
}
}  // namespace engine
