#include <cerrno>

#include "platform/runtime.h"
#include "resources/string_table.h"
#include "tavrel.h"

namespace {

void WriteText(const FileHandle& file, const std::string& bytes) {
  if (!WriteAll(file.get(), bytes.data(), bytes.size())) throw Failure("Stream write error");
}

}  // namespace

void TransformToFile() {
  const std::string path = GetFullPathNameW(ParamStr(3));

  ComPtr<IXMLDOMElement> element;
  OleCheck(XmlDoc->documentElement(element.Put()));
  ComPtr<IXMLDOMNode> node;
  OleCheck(element->parentNode(node.Put()));
  std::string text;
  OleCheck(node->transformNode(XslDoc.get(), &text));
  if (text.empty()) throw Failure(WithStylesheetMessages(LoadResString(IDS_NOTHING_GENERATED)));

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
