// What the stages of a run share: the executable's folder, the two documents
// and the one failure type, which only the run frame catches.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/com.h"
#include "platform/xml_engine.h"

// The folder of the running executable, with its trailing `/`.
extern std::string ExeDir;
// The source document and the stylesheet.
extern ComPtr<IXMLDOMDocument> XmlDoc;
extern ComPtr<IXMLDOMDocument> XslDoc;

// A stage's trouble; its text is all the user is shown.
class Failure : public std::runtime_error {
 public:
  explicit Failure(const std::string& message) : std::runtime_error(message) {}
};

// Raises the engine failure of a failing status; other statuses pass.
inline void OleCheck(HRESULT hr) {
  if (FAILED(hr)) throw Failure(EngineFailureMessage(hr));
}

void CreateDocuments();
void ReleaseDocuments();
void LoadXmlFile();
void LoadXslFile();
std::string ResolveInputPath(int n);
std::string FormatParseError(IXMLDOMParseError* parseError);
void TransformToFile();
