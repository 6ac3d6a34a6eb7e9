#include <cstdint>

#include "platform/runtime.h"
#include "resources/string_table.h"
#include "tavrel.h"

std::string ExeDir;
ComPtr<IXMLDOMDocument> XmlDoc;
ComPtr<IXMLDOMDocument> XslDoc;

namespace {

void CreateDocument(ComPtr<IXMLDOMDocument>& doc) {
  if (CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                       doc.PutVoid()) != S_OK)
    throw Failure(LoadResString(IDS_NO_DOM));
}

void LoadFile(IXMLDOMDocument* doc, int n) {
  const std::string path = ResolveInputPath(n);
  bool loaded = false;
  OleCheck(doc->load(path, &loaded));
  if (loaded) return;
  ComPtr<IXMLDOMParseError> parseError;
  OleCheck(doc->parseError(parseError.Put()));
  throw Failure(FormatParseError(parseError.get()));
}

}  // namespace

void CreateDocuments() {
  CoInitialize(nullptr);
  CreateDocument(XmlDoc);
  CreateDocument(XslDoc);
}

void ReleaseDocuments() {
  XmlDoc.Reset();
  XslDoc.Reset();
  CoUninitialize();
}

std::string ResolveInputPath(int n) {
  const std::string argument = ParamStr(n);
  const std::string path = GetFullPathNameW(argument);
  if (FileExists(path)) return path;
  // Only a relative argument may live beside the executable; an absolute one
  // is loaded as typed, so that its failure names what the user gave.
  if (argument.starts_with('/')) return argument;
  if (!IsAbsoluteUri(argument)) return ExeDir + argument;
  // A URL, as Makefiles name DocBook's stylesheets: beside the executable
  // only if a file is there, else what the catalog has of it.
  if (FileExists(ExeDir + argument)) return ExeDir + argument;
  const std::string local = LocalFileOfUri(argument);
  if (!local.empty()) return local;
  throw Failure(Format("Cannot read \"%s\": no file has that name, and no XML catalog maps the URI to a "
                       "local file; tavrel never uses the network. An entry for it in the XML catalog "
                       "(XML_CATALOG_FILES, else /etc/xml/catalog) fixes this",
                       argument.c_str()));
}

void LoadXmlFile() { LoadFile(XmlDoc.get(), 1); }

void LoadXslFile() { LoadFile(XslDoc.get(), 2); }

std::string FormatParseError(IXMLDOMParseError* parseError) {
  std::string reason;
  std::string url;
  int32_t line = 0;
  OleCheck(parseError->reason(&reason));
  OleCheck(parseError->url(&url));
  OleCheck(parseError->line(&line));
  return Format("%s\rurl=%s\rline=%d", reason.c_str(), url.c_str(), line);
}
