#include <cerrno>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "platform/pending_file.h"
#include "platform/runtime.h"
#include "resources/string_table.h"
#include "tavrel.h"

namespace {

// An output file, written only once its whole text is there, so that an
// empty or failed transformation never touches it.
class OutputFile final : public IResultSink {
 public:
  // `write_error` is the message of a write that fails.
  explicit OutputFile(std::string path, std::string write_error = "Stream write error")
      : path_(path), text_(std::move(path)), write_error_(std::move(write_error)) {}

  bool empty() const { return text_.size() == 0; }

  // The engine's side: a failure cannot pass through it, so it is kept for
  // RaiseStoppedWrite.
  bool Put(const char* data, size_t size) override {
    if (stopped_) return false;
    try {
      if (!text_.Append(data, size)) throw Failure(write_error_);
      return true;
    } catch (...) {
      stopped_ = std::current_exception();
      return false;
    }
  }
  // Raises the failure that made Put refuse a piece, if any.
  void RaiseStoppedWrite() const {
    if (stopped_) std::rethrow_exception(stopped_);
  }

  void Write() {
    switch (text_.Commit()) {
      case PendingFile::Fault::kNone:
        return;
      case PendingFile::Fault::kCreate:
        throw Failure(Format("Cannot create file \"%s\". %s", path_.c_str(),
                             TrimTrailing(SysErrorMessage(errno)).c_str()));
      case PendingFile::Fault::kWrite:
        throw Failure(write_error_);
    }
  }

 private:
  std::string path_;
  PendingFile text_;
  std::string write_error_;
  std::exception_ptr stopped_;
};

// Writes `text` into `file` in the user's character set.
void WriteWhole(OutputFile& file, std::string text, const std::string& codeset) {
  // The engine's text holds references for what the set lacks, but for the
  // text method, which has none: there closest fit and `?` take their place.
  if (!IsUtf8(codeset)) text = ConvertToCodePage(text, codeset);
  file.Put(text.data(), text.size());
  std::string().swap(text);
  file.RaiseStoppedWrite();
  file.Write();
}

}  // namespace

void TransformToFile() {
  const std::string path = GetFullPathNameW(ParamStr(3));
  OutputFile file(path);

  ComPtr<IXMLDOMElement> element;
  OleCheck(XmlDoc->documentElement(element.Put()));
  ComPtr<IXMLDOMNode> node;
  OleCheck(element->parentNode(node.Put()));
  SetOutputFile(path);
  const std::string codeset = GetACP();
  if (IsUtf8(codeset)) {
    // The engine's bytes are the file's, held as the run makes them.
    const HRESULT status = node->transformNode(XslDoc.get(), &file);
    file.RaiseStoppedWrite();
    OleCheck(status);
    if (!file.empty()) file.Write();
  } else {
    std::string text;
    OleCheck(node->transformNode(XslDoc.get(), &text));
    if (!text.empty()) WriteWhole(file, std::move(text), codeset);
  }
  // A run that made only further documents leaves the output file as it was.
  const size_t further = ResultDocumentCount();
  if (file.empty() && further == 0)
    throw Failure(WithStylesheetMessages(LoadResString(IDS_NOTHING_GENERATED)));
  for (size_t index = 0; index < further; ++index) {
    std::string document_path;
    std::string document_text;
    OleCheck(PrepareResultDocument(index, &document_path, &document_text));
    // Those before it stay written: the message says which one was cut short.
    OutputFile document(document_path,
                        Format("Stream write error in further document \"%s\"", document_path.c_str()));
    WriteWhole(document, std::move(document_text), codeset);
  }
}
