/*
 * Hands out the nodes around a loaded tree, and starts and stops the libraries beneath it. A node
 * handed out carries a reference for the caller, and an element also holds its document, since it
 * points into that document's tree.
 */
#include <libexslt/exslt.h>
#include <libxslt/xslt.h>

#include "platform/engine/document.h"
#include "platform/engine/messages.h"
#include "platform/engine/resolver.h"
#include "platform/engine/security.h"
#include "platform/engine/xinclude.h"

namespace engine {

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
  // The new element's owner takes over this reference, so the document outlives the caller's own
  // pointer to it.
  AddRef();
  *out = new Element(ComPtr<Document>::Attach(this), root);
  return S_OK;
}

}  // namespace engine

void StartEngine() {
  xmlInitParser();
  engine::StartAllocator();
  engine::EngineMessages::Install(nullptr);
  engine::StartResolver();
  exsltRegisterAll();
  engine::StartSecurity();
  engine::StartXIncludes();
}

void StopEngine() {
  engine::ReleaseCompiledStylesheet();
  engine::StopSecurity();
  xsltCleanupGlobals();
  xmlCleanupParser();
  // Last, because the steps before it still free blocks that may lie in the fast heap.
  engine::ReleaseFastHeap();
}

IXMLDOMDocument* NewDOMDocument() { return new engine::Document(); }
