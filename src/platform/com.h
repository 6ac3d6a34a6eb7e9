// The few pieces of the component object model that tavrel uses: statuses,
// class and interface identifiers, counted references, the apartment, object
// creation and the error description that a failing call leaves for its thread.
// Single-threaded use only, except the error description, which is per thread.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

using HRESULT = int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);
constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0);

constexpr bool FAILED(HRESULT hr) { return hr < 0; }

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
  friend bool operator==(const GUID&, const GUID&) = default;
};
using CLSID = GUID;
using IID = GUID;

constexpr uint32_t CLSCTX_INPROC_SERVER = 0x1;

// Base of every engine object: a reference count that starts at one for the
// creator and deletes the object when the last reference is released.
class IUnknown {
 public:
  IUnknown() = default;
  IUnknown(const IUnknown&) = delete;
  IUnknown& operator=(const IUnknown&) = delete;
  void AddRef() { ++refs_; }
  void Release() {
    if (--refs_ == 0) delete this;
  }

 protected:
  virtual ~IUnknown() = default;

 private:
  long refs_ = 1;
};

// A counted reference: copying adds a reference, assigning, clearing or
// destroying releases the object it held.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(const ComPtr& other) : p_(other.p_) {
    if (p_) p_->AddRef();
  }
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~ComPtr() { Reset(); }

  // Takes over a reference that the caller already owns.
  static ComPtr Attach(T* p) {
    ComPtr result;
    result.p_ = p;
    return result;
  }

  void Reset() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  // Releases what is held and returns the slot for an out-parameter.
  T** Put() {
    Reset();
    return &p_;
  }
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

// Enters the apartment of the calling thread; the first entry starts the XML
// engine. Returns S_OK, or S_FALSE when the thread was already inside.
HRESULT CoInitialize(void* reserved);
// Leaves the apartment; the last exit shuts the XML engine down.
void CoUninitialize();
// Creates an object of class `clsid` and stores a reference to its interface
// `iid` in `*out`. Fails with REGDB_E_CLASSNOTREG for an unknown class,
// E_NOINTERFACE for an unknown interface, CO_E_NOTINITIALIZED outside the
// apartment.
HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, uint32_t context,
                         const IID& iid, void** out);

// The error description of the calling thread. Each engine call clears it
// first; a failing call sets it.
void SetErrorDescription(std::string text);
const std::string& ErrorDescription();

// Returns `status` after leaving `text` as the thread's error description.
HRESULT ReportFailure(HRESULT status, std::string text);

// The system's short text for the statuses above; empty for any other.
std::string StatusText(HRESULT hr);

// The message of a failing status: the thread's error description, else the
// status text, else "OLE error XXXXXXXX"; each trimmed of trailing blanks,
// control characters and full stops.
std::string EngineFailureMessage(HRESULT hr);
