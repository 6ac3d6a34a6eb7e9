// What libxml2 and libxslt report during one engine call. While an
// EngineMessages lives the libraries' handlers write into it; afterwards they
// write nowhere, so nothing the libraries report is ever printed.
#pragma once

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxslt/xsltInternals.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>

namespace engine {

// Text taken a piece at a time and kept to whole lines within the bounds of
// one message; once full it says where it stops and takes no more.
class BoundedText {
 public:
  void Add(std::string_view piece);
  const std::string& str() const { return text_; }
  bool full() const { return full_; }

 private:
  std::string text_;
  size_t lines_ = 0;
  bool full_ = false;
};

// `failure`, then `said` on lines of their own, within the bounds.
std::string FailureWithMessages(std::string_view failure, std::string_view said);

class EngineMessages {
 public:
  EngineMessages() { Install(this); }
  ~EngineMessages() { Install(nullptr); }
  EngineMessages(const EngineMessages&) = delete;
  EngineMessages& operator=(const EngineMessages&) = delete;

  static void Install(EngineMessages* messages);

  // Also takes the messages of a running transformation. What xsl:message
  // elements that do not terminate it say is kept apart, a line a message:
  // see said().
  void Watch(xsltTransformContextPtr transform);

  // Also tells, for the document at `url` being parsed, which errors refuse
  // it.
  void Watch(xmlParserCtxtPtr parser, std::string_view url) {
    parser_ = parser;
    url_ = url;
  }

  // A message of tavrel's own, in order with the libraries' ones.
  void Add(std::string_view piece) { text_.Add(piece); }

  // Everything reported, in order, a line a message.
  const std::string& text() const { return text_.str(); }
  // What the stylesheet said through xsl:message, a line each.
  const std::string& said() const { return said_.str(); }
  // The description of a failed call: what was reported (or `fallback` when
  // nothing was), then what the stylesheet said.
  std::string Description(std::string_view fallback) const;

  bool has_error() const { return has_error_; }
  const std::string& first_error() const { return first_error_; }
  int first_error_line() const { return first_error_line_; }
  // For a document being parsed: a line that names the first external DTD
  // or entity that could not be read, and how to provide it; empty when
  // none was skipped.
  const std::string& skipped() const { return skipped_; }

 private:
  void Append(const char* format, va_list args);
  void Say(std::string_view piece);
  static void OnGeneric(void* context, const char* format, ...);
  static void OnTransform(void* context, const char* format, ...);
  static void OnTransformStructured(void* context, xmlErrorPtr error);
  static bool IsQuietMessage(xmlNodePtr inst);
  static void OnStructured(void* context, xmlErrorPtr error);
  static void Record(void* context, xmlErrorPtr error);
  void NoteSkipped(const char* url, bool on_network);

  BoundedText text_;
  BoundedText said_;
  bool has_error_ = false;
  std::string first_error_;
  int first_error_line_ = 0;
  std::string skipped_;
  xsltTransformContextPtr transform_ = nullptr;
  xmlParserCtxtPtr parser_ = nullptr;
  std::string url_;
};

// libexslt writes a debug dump of the nodes that a func:function wrongly
// puts into the result straight to the C stream stderr, past every handler.
// While a SilencedStderrStream lives, that stream writes nowhere; the file
// descriptor stays as it is. glibc lets a program assign stderr.
class SilencedStderrStream {
 public:
  SilencedStderrStream();
  ~SilencedStderrStream();
  SilencedStderrStream(const SilencedStderrStream&) = delete;
  SilencedStderrStream& operator=(const SilencedStderrStream&) = delete;

 private:
  FILE* saved_;
  FILE* sink_;
};

}  // namespace engine
