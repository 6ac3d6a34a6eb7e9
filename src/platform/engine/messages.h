// What libxml2 and libxslt report during one engine call. While an
// EngineMessages lives the libraries' handlers write into it; afterwards they
// write nowhere, so nothing the libraries report is ever printed.
#pragma once

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxslt/xsltInternals.h>

#include <cstdarg>
#include <string>
#include <string_view>

namespace engine {

class EngineMessages {
 public:
  EngineMessages() { Install(this); }
  ~EngineMessages() { Install(nullptr); }
  EngineMessages(const EngineMessages&) = delete;
  EngineMessages& operator=(const EngineMessages&) = delete;

  static void Install(EngineMessages* messages);

  // Also takes the messages of a running transformation, less the output of
  // xsl:message elements that do not terminate it.
  void Watch(xsltTransformContextPtr transform);

  // Also tells, for a document being parsed, which errors refuse it.
  void Watch(xmlParserCtxtPtr parser) { parser_ = parser; }

  // Everything reported, in order, a line a message.
  const std::string& text() const { return text_; }
  bool has_error() const { return has_error_; }
  const std::string& first_error() const { return first_error_; }
  int first_error_line() const { return first_error_line_; }
  // For a document being parsed: a line that names the first external DTD
  // or entity that could not be read, and how to provide it; empty when
  // none was skipped.
  const std::string& skipped() const { return skipped_; }

 private:
  void Append(const char* format, va_list args);
  void Add(std::string_view piece);
  static void OnGeneric(void* context, const char* format, ...);
  static void OnTransform(void* context, const char* format, ...);
  static bool IsQuietMessage(xmlNodePtr inst);
  static void OnStructured(void* context, xmlErrorPtr error);
  void NoteSkipped(const char* url, bool on_network);

  std::string text_;
  size_t lines_ = 0;
  bool cut_ = false;
  bool has_error_ = false;
  std::string first_error_;
  int first_error_line_ = 0;
  std::string skipped_;
  xsltTransformContextPtr transform_ = nullptr;
  xmlParserCtxtPtr parser_ = nullptr;
};

}  // namespace engine
