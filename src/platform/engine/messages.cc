#include "platform/engine/messages.h"

#include <libxslt/xslt.h>
#include <libxslt/xsltutils.h>

#include <algorithm>
#include <cstdio>

#include "platform/runtime.h"

namespace engine {
namespace {

// A stylesheet can fail once per node of a large document: the text keeps
// the first messages, enough to tell what went wrong, and says where it
// stops.
constexpr size_t kMaxLines = 100;
constexpr size_t kMaxBytes = 16 * 1024;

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

}  // namespace engine
