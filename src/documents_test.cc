#include <gtest/gtest.h>

#include "tavrel.h"

namespace {

class FakeParseError final : public IXMLDOMParseError {
 public:
  FakeParseError(std::string reason, std::string url, int32_t line, HRESULT status)
      : reason_(std::move(reason)), url_(std::move(url)), line_(line), status_(status) {}
  HRESULT reason(std::string* out) override { return Give(out, reason_); }
  HRESULT url(std::string* out) override { return Give(out, url_); }
  HRESULT line(int32_t* out) override { return Give(out, line_); }

 private:
  template <class T>
  HRESULT Give(T* out, const T& value) {
    if (FAILED(status_)) return ReportFailure(status_, "The parse failure is gone.\n");
    *out = value;
    return status_;
  }
  std::string reason_;
  std::string url_;
  int32_t line_;
  HRESULT status_;
};

std::string Formatted(std::string reason, std::string url, int32_t line, HRESULT status = S_OK) {
  auto error = ComPtr<IXMLDOMParseError>::Attach(new FakeParseError(reason, url, line, status));
  return FormatParseError(error.get());
}

TEST(FormatParseError, ReasonUntrimmedThenUrlThenLine) {
  EXPECT_EQ(Formatted("Premature end of data\n", "/d/in.xml", 7),
            "Premature end of data\n\rurl=/d/in.xml\rline=7");
  EXPECT_EQ(Formatted("why. ", "", -12), "why. \rurl=\rline=-12");
  EXPECT_EQ(Formatted("%s %d", "100%", 0, S_FALSE), "%s %d\rurl=100%\rline=0");
}

TEST(FormatParseError, FailingCallRaisesTheEngineFailure) {
  try {
    Formatted("r", "u", 1, E_FAIL);
    FAIL() << "no failure raised";
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(), "The parse failure is gone");
  }
}

}  // namespace
