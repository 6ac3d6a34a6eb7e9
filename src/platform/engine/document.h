// The engine's objects: a document, an element of one and the parse failure
// of a load. Each call clears the thread's error description first.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "platform/engine/allocator.h"
#include "platform/engine/libxml.h"
#include "platform/xml_engine.h"

namespace engine {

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
  HRESULT load(const std::string& path, bool* loaded) override;  // load.cc
  HRESULT parseError(IXMLDOMParseError** out) override;
  HRESULT documentElement(IXMLDOMElement** out) override;
  HRESULT parentNode(IXMLDOMNode**) override {
    return ReportFailure(E_FAIL, "A document node has no parent");
  }
  HRESULT transformNode(IXMLDOMNode* stylesheet, std::string* out) override;  // transform_node.cc
  HRESULT transformNode(IXMLDOMNode* stylesheet, IResultSink* sink) override;  // transform_node.cc

 private:
  // Compiles and runs `stylesheet` on this document, then lets `save` write
  // the result tree out; `stream`, if any, follows the run and may have
  // written part of it already.
  using SaveResult = std::function<HRESULT(xmlDocPtr result, xsltStylesheetPtr style)>;
  HRESULT Transform(IXMLDOMNode* stylesheet, const SaveResult& save,
                    class ResultStream* stream);  // transform_node.cc

  HRESULT Refuse(const std::string& path, std::string reason, int32_t line) {
    parse_error_ = ComPtr<ParseError>::Attach(new ParseError(std::move(reason), path, line));
    return S_FALSE;
  }

  DocPtr tree_;
  ComPtr<ParseError> parse_error_ = ComPtr<ParseError>::Attach(new ParseError());
};

// Frees the compiled stylesheet that the last transformation keeps; the
// engine's stop does it before the libraries' globals go.
void ReleaseCompiledStylesheet();

// An element of a loaded document; it keeps its document alive.
class Element final : public IXMLDOMElement {
 public:
  Element(ComPtr<Document> owner, xmlNodePtr node) : owner_(std::move(owner)), node_(node) {}
  HRESULT parentNode(IXMLDOMNode** out) override;
  HRESULT transformNode(IXMLDOMNode*, std::string*) override {
    return ReportFailure(E_NOTIMPL, "Only a document node can be transformed");
  }
  HRESULT transformNode(IXMLDOMNode*, IResultSink*) override {
    return ReportFailure(E_NOTIMPL, "Only a document node can be transformed");
  }

 private:
  ComPtr<Document> owner_;
  xmlNodePtr node_;
};

}  // namespace engine
