/*
 * Checks the text that FormatParseError builds from a parse error and the path that
 * ResolveInputPath picks for a command-line argument. A fake error object gives fixed values or a
 * failing status. The path cases run against a real temporary tree, with the global command line
 * and ExeDir set for one call and cleared once it returns.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "platform/runtime.h"
#include "tavrel.h"
#include "tests/test_support.h"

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
    // Leaves `*out` alone on failure, as a caller must not count on it; S_FALSE is no failure and
    // still delivers the value.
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
  // The object is born with a count of one, which Attach takes over without adding another, so it
  // is deleted when `error` goes out of scope.
  auto error = ComPtr<IXMLDOMParseError>::Attach(new FakeParseError(reason, url, line, status));
  return FormatParseError(error.get());
}

TEST(FormatParseError, ReasonUntrimmedThenUrlThenLine) {
  EXPECT_EQ(Formatted("Premature end of data\n", "/d/in.xml", 7),
            "Premature end of data\n\rurl=/d/in.xml\rline=7");
  EXPECT_EQ(Formatted("why. ", "", -12), "why. \rurl=\rline=-12");
  // Percent signs in the reason and the URL must come through as plain text, and a success status
  // other than S_OK must not raise.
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

// Argument 1 is `argument`; the executable lives in /opt/tool/.
std::string Resolved(std::string argument) {
  std::vector<char*> argv{const_cast<char*>("tavrel"), argument.data(), nullptr};
  SetCommandLine(2, argv.data());
  ExeDir = "/opt/tool/";
  std::string path = ResolveInputPath(1);
  // `argv` and the buffer it points to end with this function, so the command line must not keep
  // them.
  SetCommandLine(0, nullptr);
  ExeDir.clear();
  return path;
}

TEST(ResolveInputPath, OnlyARelativeArgumentIsTriedBesideTheExecutable) {
  const TempDir temp;
  // The temporary folder may itself lie behind a link; the expected paths hold only if the base is
  // resolved first.
  const std::string base = std::filesystem::canonical(temp.path());
  MakeDirs(base + "/real/a/b");
  WriteFile(base + "/real/a/doc.xml", "<a/>");
  // From L, `..` leads to real/a, the parent of the link's target; merely striking out `L/..`
  // would give doc.xml directly under the base, where there is none.
  std::filesystem::create_symlink(base + "/real/a/b", base + "/L");

  const struct {
    std::string argument;
    std::string expected;
  } cases[] = {
      {base + "//real/./a/doc.xml", base + "/real/a/doc.xml"},
      {base + "/L/../doc.xml", base + "/real/a/doc.xml"},
      {base + "/none.xml", base + "/none.xml"},
      {base + "//L/../none.xml", base + "//L/../none.xml"},  // as typed
      {base + "/real", base + "/real"},                       // a folder is no file
      {"no/such/../tavrel-input.xml", "/opt/tool/no/such/../tavrel-input.xml"},
  };
  for (const auto& c : cases) EXPECT_EQ(Resolved(c.argument), c.expected) << c.argument;
}

}  // namespace
