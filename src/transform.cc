#include <cerrno>

#include "platform/runtime.h"
#include "resources/string_table.h"
#include "tavrel.h"

namespace {

void WriteText(const FileHandle& file, const std::string& bytes) {
  if (!WriteAll(file.get(), bytes.data(), bytes.size())) throw Failure("Stream write error");
}

// Creates or rewrites the file at `path` with `text` in the user's character
// set.
void WriteOutputFile(const std::string& path, const std::string& text) {
  FileHandle file(CreateOutputFile(path));
  if (!file)
    throw Failure(Format("Cannot create file \"%s\". %s", path.c_str(),
                         TrimTrailing(SysErrorMessage(errno)).c_str()));
  const std::string codeset = GetACP();
  if (IsUtf8(codeset)) {
    WriteText(file, text);
  } else {
    // The engine's text holds references for what the set lacks, but for the
    // text method, which has none: there closest fit and `?` take their place.
    WriteText(file, ConvertToCodePage(text, codeset));
  }
  // A file system may report a lost write only when the file is closed.
  if (!file.Close()) throw Failure("Stream write error");
}

}  // namespace

void TransformToFile() {
  const std::string path = GetFullPathNameW(ParamStr(3));

  ComPtr<IXMLDOMElement> element;
  OleCheck(XmlDoc->documentElement(element.Put()));
  ComPtr<IXMLDOMNode> node;
  OleCheck(element->parentNode(node.Put()));
  std::string text;
  SetOutputFile(path);
  OleCheck(node->transformNode(XslDoc.get(), &text));
  const size_t further = ResultDocumentCount();
  if (text.empty() && further == 0)
    throw Failure(WithStylesheetMessages(LoadResString(IDS_NOTHING_GENERATED)));

  // A run that made only further documents leaves the output file as it was.
  if (!text.empty()) WriteOutputFile(path, text);
  for (size_t index = 0; index < further; ++index) {
    std::string document_path;
    std::string document_text;
    OleCheck(PrepareResultDocument(index, &document_path, &document_text));
    WriteOutputFile(document_path, document_text);
  }
}
