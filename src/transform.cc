#include <cerrno>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "platform/runtime.h"
#include "resources/string_table.h"
#include "tavrel.h"

namespace {

// An output file, created when the first bytes for it are there, so that an
// empty or failed transformation never touches it.
class OutputFile final : public IResultSink {
 public:
  // `write_error` is the message of a write that fails.
  explicit OutputFile(std::string path, std::string write_error = "Stream write error")
      : path_(std::move(path)), write_error_(std::move(write_error)) {}

  void Create() {
    file_.emplace(CreateOutputFile(path_));
    if (!*file_)
      throw Failure(Format("Cannot create file \"%s\". %s", path_.c_str(),
                           TrimTrailing(SysErrorMessage(errno)).c_str()));
  }
  bool created() const { return file_.has_value(); }

  void Write(const std::string& bytes) { Write(bytes.data(), bytes.size()); }
  void Write(const char* data, size_t size) {
    if (!WriteAll(file_->get(), data, size)) throw Failure(write_error_);
  }

  // The engine's side: a failure cannot pass through it, so it is kept for
  // RaiseStoppedWrite.
  bool Put(const char* data, size_t size) override {
    try {
      if (!created()) Create();
      Write(data, size);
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

  void Close() {
    // A file system may report a lost write only when the file is closed.
    if (!file_->Close()) throw Failure(write_error_);
  }

 private:
  std::string path_;
  std::string write_error_;
  std::optional<FileHandle> file_;
  std::exception_ptr stopped_;
};

// Writes `text` into `file`, created now, in the user's character set.
void WriteWhole(OutputFile& file, const std::string& text, const std::string& codeset) {
  file.Create();
  // The engine's text holds references for what the set lacks, but for the
  // text method, which has none: there closest fit and `?` take their place.
  file.Write(IsUtf8(codeset) ? text : ConvertToCodePage(text, codeset));
  file.Close();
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
    // The engine's bytes are the file's: they go out as they are serialized.
    const HRESULT status = node->transformNode(XslDoc.get(), &file);
    file.RaiseStoppedWrite();
    OleCheck(status);
    if (file.created()) file.Close();
  } else {
    std::string text;
    OleCheck(node->transformNode(XslDoc.get(), &text));
    if (!text.empty()) WriteWhole(file, text, codeset);
  }
  // A run that made only further documents leaves the output file as it was.
  const size_t further = ResultDocumentCount();
  if (!file.created() && further == 0)
    throw Failure(WithStylesheetMessages(LoadResString(IDS_NOTHING_GENERATED)));
  for (size_t index = 0; index < further; ++index) {
    std::string document_path;
    std::string document_text;
    OleCheck(PrepareResultDocument(index, &document_path, &document_text));
    // Those before it stay written: the message says which one was cut short.
    OutputFile document(document_path,
                        Format("Stream write error in further document \"%s\"", document_path.c_str()));
    WriteWhole(document, document_text, codeset);
  }
}
