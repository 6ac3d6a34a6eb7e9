#include "platform/engine/messages.h"

#include <libxslt/xslt.h>
#include <libxslt/xsltutils.h>

#include <algorithm>
#include <cstdio>

#include "platform/engine/resolver.h"
#include "platform/runtime.h"

namespace engine {
namespace {

// A stylesheet can fail once per node of a large document: the text keeps
// the first messages, enough to tell what went wrong, and says where it
// stops.
constexpr size_t kMaxLines = 100;
constexpr size_t kMaxBytes = 16 * 1024;

// Whether an error of libxml2's, met while parsing a document, refuses it:
// only what makes it not well-formed or not namespace-well-formed does.
// tavrel does not validate, so no validity problem refuses a document.
bool RefusesDocument(const xmlError& error, bool in_dtd) {
  switch (error.domain) {
    case XML_FROM_VALID:
    case XML_FROM_DTD:
      return false;
    case XML_FROM_IO:
      // An external DTD that cannot be had (missing, or on the network) does
      // not by itself refuse a document: what it would have defined is
      // missed where it is used. An external entity in the content does.
      return !in_dtd;
    case XML_FROM_NAMESPACE:
      // A namespace name need not be a valid or absolute URI.
      if (error.code == XML_WAR_NS_URI || error.code == XML_WAR_NS_URI_RELATIVE ||
          error.code == XML_WAR_NS_COLUMN)
        return false;
      break;
    default:
      break;
  }
  // The parser reports some validity problems in its own domain, and a
  // system identifier that is not a URI, which is no well-formedness error.
  if (error.code >= XML_DTD_ATTRIBUTE_DEFAULT && error.code <= XML_DTD_DUP_TOKEN) return false;
  if (error.code == XML_ERR_INVALID_URI) return false;
  // An entity that nothing declares is a well-formedness error only where no
  // external DTD could have declared it; it refuses the document anyway, as
  // its text would otherwise be lost without a word.
  return error.level >= XML_ERR_ERROR;
}

}  // namespace

void EngineMessages::Install(EngineMessages* messages) {
  xmlSetGenericErrorFunc(messages, OnGeneric);
  xmlSetStructuredErrorFunc(messages, OnStructured);
  xsltSetGenericErrorFunc(messages, OnGeneric);
}

void EngineMessages::Watch(xsltTransformContextPtr transform) {
  transform_ = transform;
  xsltSetTransformErrorFunc(transform, this, OnTransform);
}

void EngineMessages::Append(const char* format, va_list args) {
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

void EngineMessages::Add(std::string_view piece) {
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

void EngineMessages::OnGeneric(void* context, const char* format, ...) {
  if (!context) return;
  va_list args;
  va_start(args, format);
  static_cast<EngineMessages*>(context)->Append(format, args);
  va_end(args);
}

void EngineMessages::OnTransform(void* context, const char* format, ...) {
  auto* messages = static_cast<EngineMessages*>(context);
  if (!messages || IsQuietMessage(messages->transform_->inst)) return;
  va_list args;
  va_start(args, format);
  messages->Append(format, args);
  va_end(args);
}

bool EngineMessages::IsQuietMessage(xmlNodePtr inst) {
  if (!inst || !IS_XSLT_ELEM(inst) || !IS_XSLT_NAME(inst, "message")) return false;
  xmlChar* terminate = xmlGetNsProp(inst, BAD_CAST "terminate", nullptr);
  const bool quiet = !terminate || !xmlStrEqual(terminate, BAD_CAST "yes");
  xmlFree(terminate);
  return quiet;
}

void EngineMessages::OnStructured(void* context, xmlErrorPtr error) {
  auto* messages = static_cast<EngineMessages*>(context);
  if (!messages || !error) return;
  std::string message = error->message ? error->message : "Unknown error";
  if (message.empty() || message.back() != '\n') message += '\n';
  if (error->file && error->line > 0)
    messages->Add(Format("%s:%d: %s", error->file, error->line, message.c_str()));
  else
    messages->Add(message);
  if (!messages->parser_ || InCatalogLookup()) return;
  const xmlParserCtxtPtr parser = messages->parser_;
  const bool in_dtd = parser->inSubset != 0;
  if (error->domain == XML_FROM_IO && messages->skipped_.empty() &&
      (error->code == XML_IO_LOAD_ERROR || error->code == XML_IO_NETWORK_ATTEMPT) && error->str1)
    messages->NoteSkipped(error->str1, error->code == XML_IO_NETWORK_ATTEMPT);
  if (RefusesDocument(*error, in_dtd) && !messages->has_error_) {
    messages->has_error_ = true;
    messages->first_error_ = message;
    // Errors of reading report no line of their own: the parser's is the one.
    int line = error->line;
    if (line <= 0 && parser->input) line = parser->input->line;
    messages->first_error_line_ = line;
  }
}

void EngineMessages::NoteSkipped(const char* url, bool on_network) {
  // The external DTD is asked for while the document itself is the only
  // input; a parameter entity, or an entity in the content, comes later. The
  // DTD is named as the document's DOCTYPE names it.
  std::string what = Format("entity \"%s\"", url);
  if (parser_->inSubset == 2 && parser_->inputNr == 1) {
    what = Format("DTD \"%s\"", parser_->extSubURI ? reinterpret_cast<const char*>(parser_->extSubURI) : url);
    if (parser_->extSubSystem) what += Format(" (PUBLIC \"%s\")", parser_->extSubSystem);
  }
  skipped_ = Format("The external %s was skipped: %s; an XML catalog entry that maps it to a local "
                    "file fixes this.\n",
                    what.c_str(),
                    on_network ? "it is on the network, which tavrel never uses"
                               : "it cannot be read, and tavrel never uses the network");
}

}  // namespace engine
