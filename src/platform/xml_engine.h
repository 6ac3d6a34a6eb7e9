// The XML engine: document, node, element and parse-failure objects over
// libxml2 and libxslt, reached through counted references. Every call clears
// the thread's error description first; a failing call leaves its reason
// there. Nothing the libraries report is ever printed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/com.h"

constexpr CLSID CLSID_DOMDocument = {
    0x2933BF90, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
constexpr IID IID_IXMLDOMDocument = {
    0x2933BF81, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

// What went wrong in the last load of a document: empty texts and line 0
// when the last load succeeded or there was none.
class IXMLDOMParseError : public IUnknown {
 public:
  // A human text that ends with a line break.
  virtual HRESULT reason(std::string* out) = 0;
  // The path exactly as it was handed to load.
  virtual HRESULT url(std::string* out) = 0;
  // The line of the failure; 0 where there is none.
  virtual HRESULT line(int32_t* out) = 0;
};

// Takes a transformation's result as it is serialized: pieces of the text,
// in order, that together are what the string form of transformNode stores.
// Pieces may come while the run still goes; they are the result only when
// transformNode succeeds. Put returns false to stop the serialization.
class IResultSink {
 public:
  virtual bool Put(const char* data, size_t size) = 0;

 protected:
  ~IResultSink() = default;
};

class IXMLDOMNode : public IUnknown {
 public:
  // The parent of this node; the parent of the root element is the document.
  // Fails for a node without a parent.
  virtual HRESULT parentNode(IXMLDOMNode** out) = 0;
  // Runs `stylesheet`, a loaded document, from this node and stores the
  // serialized result as UTF-8 text. Its encoding label, where the output
  // method writes one, names the user's character set (GetACP), and with the
  // xml and html methods every character that set cannot hold is a character
  // reference, so ConvertToCodePage loses nothing of it. Fails on a compile
  // or run-time error and on xsl:message terminate="yes", with the engine's
  // messages, one per line, as the description.
  virtual HRESULT transformNode(IXMLDOMNode* stylesheet, std::string* out) = 0;
  // The same text handed to `sink` in pieces as it is serialized, which for
  // the xml method in UTF-8 is while the run makes it: a failure may come
  // after the first pieces. An empty result hands over none. A piece `sink`
  // refuses fails the call.
  virtual HRESULT transformNode(IXMLDOMNode* stylesheet, IResultSink* sink) = 0;
};

class IXMLDOMElement : public IXMLDOMNode {};

class IXMLDOMDocument : public IXMLDOMNode {
 public:
  // Parses the file at `path`; `*loaded` tells whether it became the
  // document's content. A refused load is not a failing status: parseError
  // then says why.
  virtual HRESULT load(const std::string& path, bool* loaded) = 0;
  virtual HRESULT parseError(IXMLDOMParseError** out) = 0;
  // The root element; fails when nothing is loaded.
  virtual HRESULT documentElement(IXMLDOMElement** out) = 0;
};

// The engine's side of the apartment: start-up before the first object and
// shut-down after the last one is gone.
void StartEngine();
void StopEngine();
// Called when memory runs out inside the engine, where it cannot go on:
// libxml2 2.9 does not check every allocation and may follow a null pointer
// past a failed one. `url` and `line` name the document being loaded (url
// null when none is). The handler must end the process, without freeing
// anything of the engine's.
using MemoryShortageHandler = void (*)(const char* url, int32_t line);
void SetMemoryShortageHandler(MemoryShortageHandler handler);
// A new, empty document with one reference for the caller.
IXMLDOMDocument* NewDOMDocument();
// `failure`, then on lines of their own what the stylesheet said through
// xsl:message in the last transformNode on this thread, within the bounds of
// an engine description: for a failure that the caller finds in a result.
// The description of a failing transformNode ends with these lines already.
std::string WithStylesheetMessages(const std::string& failure);

// Whether `text` is an absolute URI: a scheme and `:` (http://..., file:/...).
bool IsAbsoluteUri(const std::string& text);
// The local file that `uri` stands for: what the XML catalog maps it to,
// else for a file: URI or an absolute path (escapes undone) the file it
// names. Empty when there is none; the network is never asked.
std::string LocalFileOfUri(const std::string& uri);

// Further result documents (exsl:document and its equivalents): a stylesheet
// may write them only inside the folder of the output file and its
// subfolders, named relative to that folder. transformNode holds them; the
// caller writes them once the run has succeeded.
// The output file of the next transformNode. A device or a pipe stands for
// the current folder; the null device takes no further documents.
void SetOutputFile(const std::string& path);
// How many further documents the last transformNode holds; 0 when it failed.
size_t ResultDocumentCount();
// The full path and the text (UTF-8, handed over) of held document `index`,
// once the folders below the output file's folder that it goes in exist.
// Fails when one cannot be made, or a link now leads out of that folder.
HRESULT PrepareResultDocument(size_t index, std::string* path, std::string* text);
