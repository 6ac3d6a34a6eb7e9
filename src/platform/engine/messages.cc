#include "platform/engine/messages.h"

#include <libxslt/xslt.h>
#include <libxslt/xsltutils.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/engine/allocator.h"
#include "platform/engine/libxml.h"
#include "platform/engine/resolver.h"
#include "platform/runtime.h"

namespace engine {
namespace {

// A stylesheet can fail once per node of a large document: the text keeps
// the first messages, enough to tell what went wrong, and says where it
// stops.
constexpr size_t kMaxLines = 100;
constexpr size_t kMaxBytes = 16 * 1024;
constexpr const char* kBlanks = " \t\r\n";

// libxml2 and libxslt advise options of their API and of xsltproc
// (XML_PARSE_HUGE, --maxdepth) that a user of tavrel cannot set: the advice
// goes, the report stays.
std::string WithoutForeignAdvice(std::string text) {
  // "depth 256 use XML_PARSE_HUGE option", "too deep, use XML_PARSE_HUGE".
  constexpr std::string_view kHuge = "use XML_PARSE_HUGE";
  if (const size_t at = text.find(kHuge); at != std::string::npos) {
    size_t start = at;
    while (start > 0 && (text[start - 1] == ' ' || text[start - 1] == ',')) --start;
    size_t end = at + kHuge.size();
    if (text.compare(end, 7, " option") == 0) end += 7;
    text.erase(start, end - start);
  }
  // The line that follows libxslt's report of a runaway recursion.
  if (const size_t at = text.find("\nYou can adjust "); at != std::string::npos) {
    const size_t end = text.find('\n', at + 1);
    text.erase(at + 1, end == std::string::npos ? std::string::npos : end - at);
  }
  return text;
}

// The libraries' callbacks are C: no exception may pass through them. A
// report that cannot be kept for want of memory is noted as such.
template <class F>
void Guarded(F report) {
  try {
    report();
  } catch (const std::bad_alloc&) {
    NoteMemoryShortage();
  }
}

// libxslt's one report of a size it gives up at: a text of the result
// that would grow past INT_MAX bytes. Its failed allocations have ended the
// run before they are reported.
bool ReportsTextPastItsLimit(const char* format, va_list args) {
  if (strcmp(format, "%s") != 0) return false;
  va_list copy;
  va_copy(copy, args);
  const char* text = va_arg(copy, const char*);
  va_end(copy);
  return text && strcmp(text, "xsltCopyText: text allocation failed\n") == 0;
}

cookie_io_functions_t kDiscard{};  // null functions: what is written is dropped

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
  xmlSetStructuredErrorFunc(this, OnTransformStructured);
}

void EngineMessages::Append(const char* format, va_list args) {
  if (text_.full()) return;
  Add(WithoutForeignAdvice(FormatList(format, args)));
}

void BoundedText::Add(std::string_view piece) {
  if (full_) return;
  text_ += piece;
  lines_ += std::count(piece.begin(), piece.end(), '\n');
  if (lines_ < kMaxLines && text_.size() < kMaxBytes) return;
  full_ = true;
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

std::string FailureWithMessages(std::string_view failure, std::string_view said) {
  BoundedText text;
  text.Add(failure);
  if (said.empty()) return text.str();
  if (!failure.empty() && failure.back() != '\n') text.Add("\n");
  text.Add(said);
  return text.str();
}

std::string EngineMessages::Description(std::string_view fallback) const {
  // A full text has no room left for what the stylesheet said.
  if (text_.full()) return text_.str();
  return FailureWithMessages(text_.str().empty() ? fallback : text_.str(), said_.str());
}

void EngineMessages::Say(std::string_view piece) {
  // One line a message: a gap of blanks that breaks the line becomes one
  // space; blanks at either end go.
  constexpr auto npos = std::string_view::npos;
  std::string line;
  for (size_t at = piece.find_first_not_of(kBlanks); at != npos;) {
    const size_t gap = piece.find_first_of(kBlanks, at);
    line += piece.substr(at, gap - at);
    at = gap == npos ? npos : piece.find_first_not_of(kBlanks, gap);
    if (at == npos) break;
    const std::string_view blanks = piece.substr(gap, at - gap);
    line += blanks.find_first_of("\r\n") == npos ? blanks : " ";
  }
  if (line.empty()) return;
  said_.Add(line + '\n');
}

void EngineMessages::OnGeneric(void* context, const char* format, ...) {
  if (!context) return;
  va_list args;
  va_start(args, format);
  Guarded([&] { static_cast<EngineMessages*>(context)->Append(format, args); });
  va_end(args);
}

void EngineMessages::OnTransform(void* context, const char* format, ...) {
  auto* messages = static_cast<EngineMessages*>(context);
  if (!messages) return;
  va_list args;
  va_start(args, format);
  if (ReportsTextPastItsLimit(format, args)) NoteMemoryShortage();
  Guarded([&] {
    if (!IsQuietMessage(messages->transform_->inst)) {
      messages->Append(format, args);
    } else if (!messages->said_.full()) {
      messages->Say(FormatList(format, args));
    }
  });
  va_end(args);
}

bool EngineMessages::IsQuietMessage(xmlNodePtr inst) {
  if (!inst || !IS_XSLT_ELEM(inst) || !IS_XSLT_NAME(inst, "message")) return false;
  // A terminate value other than yes or no is an error of its own: all that
  // such a message reports goes with the errors.
  const XmlText terminate(xmlGetNsProp(inst, BAD_CAST "terminate", nullptr));
  return !terminate || xmlStrEqual(terminate.get(), BAD_CAST "no");
}

SilencedStderrStream::SilencedStderrStream()
    : saved_(stderr), sink_(fopencookie(nullptr, "w", kDiscard)) {
  if (sink_) stderr = sink_;
}

SilencedStderrStream::~SilencedStderrStream() {
  stderr = saved_;
  if (sink_) fclose(sink_);
}

void EngineMessages::OnTransformStructured(void* context, xmlErrorPtr error) {
  // libxml2's tree checker runs only inside a debug dump (see
  // SilencedStderrStream), where it finds fault with the detached node that
  // libexslt dumps, not with anything the user wrote.
  if (error && error->domain == XML_FROM_CHECK) return;
  // XPath reports a node-set that grows past its limit (ten million nodes)
  // as memory that ran out, and goes on with the nodes it has. A failed
  // allocation has ended the run before its report: a report of memory
  // from XPath is such a limit.
  if (error && error->domain == XML_FROM_XPATH &&
      (error->code == XML_ERR_NO_MEMORY || error->code == XML_XPATH_MEMORY_ERROR))
    NoteMemoryShortage();
  OnStructured(context, error);
}

void EngineMessages::OnStructured(void* context, xmlErrorPtr error) {
  Guarded([&] { Record(context, error); });
}

void EngineMessages::Record(void* context, xmlErrorPtr error) {
  auto* messages = static_cast<EngineMessages*>(context);
  if (!messages || !error) return;
  std::string message = WithoutForeignAdvice(error->message ? error->message : "Unknown error");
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
    // An error inside an external DTD or entity: the reason names that file
    // and its line, and the line that goes with the document's url is the
    // document's own, where the parser is reading it (while it reads the
    // external DTD it holds the document's input out of reach: no line).
    if (error->file && messages->url_ != error->file) {
      if (error->line > 0) messages->first_error_ = Format("%s:%d: %s", error->file, error->line, message.c_str());
      const xmlParserInputPtr base = parser->inputNr > 0 ? parser->inputTab[0] : nullptr;
      line = base && base->filename && messages->url_ == base->filename ? base->line : 0;
    }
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
