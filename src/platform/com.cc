/*
 * Keeps the count of apartment entries that starts and stops the XML engine, and creates DOM
 * documents only while that count is above zero. Failing calls leave a text in a per-thread
 * description, from which EngineFailureMessage later makes the message, falling back on the status
 * alone.
 */
#include "platform/com.h"

#include <cstdlib>

#include "platform/runtime.h"
#include "platform/xml_engine.h"

namespace {

int ApartmentEntries = 0;
thread_local std::string Description;

#ifdef TAVREL_TEST_SEAMS
// The test build can give the n-th object creation another status, set as
// TAVREL_TEST_CREATE_STATUS=n:status (status in hexadecimal); a success code
// still creates the object.
bool TestCreationStatus(HRESULT* status) {
  static int creations = 0;
  ++creations;
  const char* setting = getenv("TAVREL_TEST_CREATE_STATUS");
  if (!setting) return false;
  char* rest = nullptr;
  // With 2:80004005 the second creation gets E_FAIL: the count is raised before this test, so n
  // starts at 1.
  if (strtol(setting, &rest, 10) != creations || *rest != ':') return false;
  *status = static_cast<HRESULT>(strtoul(rest + 1, nullptr, 16));
  return true;
}
#endif

}  // namespace

HRESULT CoInitialize(void*) {
  // A repeated entry is counted too, so it needs its own CoUninitialize.
  if (ApartmentEntries++ > 0) return S_FALSE;
  StartEngine();
  return S_OK;
}

void CoUninitialize() {
  // A surplus exit does nothing; the count never drops below zero.
  if (ApartmentEntries > 0 && --ApartmentEntries == 0) StopEngine();
}

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, uint32_t context, const IID& iid,
                         void** out) {
  // From here on `*out` is cleared before the other checks, so a refused creation leaves null
  // there.
  if (!out) return E_POINTER;
  *out = nullptr;
  if (ApartmentEntries == 0) return CO_E_NOTINITIALIZED;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (clsid != CLSID_DOMDocument || !(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  if (iid != IID_IXMLDOMDocument) return E_NOINTERFACE;
  HRESULT status = S_OK;
#ifdef TAVREL_TEST_SEAMS
  if (TestCreationStatus(&status) && FAILED(status)) return status;
#endif
  *out = NewDOMDocument();
  return status;
}

void SetErrorDescription(std::string text) { Description = std::move(text); }

// The reference is to the thread's own string, so the next SetErrorDescription on that thread
// changes what it shows.
const std::string& ErrorDescription() { return Description; }

HRESULT ReportFailure(HRESULT status, std::string text) {
  SetErrorDescription(std::move(text));
  return status;
}

std::string StatusText(HRESULT hr) {
  switch (hr) {
    case E_NOTIMPL: return "Not implemented.";
    case E_POINTER: return "Invalid pointer.";
    case E_FAIL: return "Unspecified error.";
    case E_NOINTERFACE: return "No such interface supported.";
    case E_INVALIDARG: return "The parameter is incorrect.";
    case E_OUTOFMEMORY: return "Not enough memory to complete the operation.";
    case CLASS_E_NOAGGREGATION: return "Class does not support aggregation.";
    case REGDB_E_CLASSNOTREG: return "Class not registered.";
    case CO_E_NOTINITIALIZED: return "CoInitialize has not been called.";
  }
  return {};
}

std::string EngineFailureMessage(HRESULT hr) {
  // Trimming comes before the test for empty, so a description of only blanks and full stops gives
  // way to the status text.
  std::string text = TrimTrailing(ErrorDescription());
  if (text.empty()) text = TrimTrailing(StatusText(hr));
  if (text.empty()) text = Format("OLE error %.8X", static_cast<uint32_t>(hr));
  return text;
}
