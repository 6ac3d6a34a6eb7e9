/*
 * Covers the fallback order of failure messages and the checks that CoCreateInstance makes before
 * it creates anything. Both tests work on shared state, the error description and the apartment
 * count, and put it back at the end.
 */
#include "platform/com.h"

#include <gtest/gtest.h>

namespace {

TEST(EngineFailureMessage, DescriptionThenStatusTextThenNumber) {
  const struct {
    std::string description;
    HRESULT status;
    std::string expected;
  } cases[] = {
      {"Bad stylesheet.\n", E_FAIL, "Bad stylesheet"},
      {"first\nsecond\r\n", E_FAIL, "first\nsecond"},
      {"", E_FAIL, "Unspecified error"},
      {" . \n", E_INVALIDARG, "The parameter is incorrect"},
      {"", static_cast<HRESULT>(0x8000FFFF), "OLE error 8000FFFF"},
      {"", static_cast<HRESULT>(0x80000001), "OLE error 80000001"},
  };
  for (const auto& c : cases) {
    SetErrorDescription(c.description);
    EXPECT_EQ(EngineFailureMessage(c.status), c.expected) << c.description;
  }
  SetErrorDescription({});
}

TEST(CoCreateInstance, NeedsTheApartmentAndKnownIdentifiers) {
  constexpr GUID kOther = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  // Starts as non-null, so that the test can see the refused call clear it.
  void* object = &object;
  EXPECT_EQ(CoCreateInstance(kOther, nullptr, CLSCTX_INPROC_SERVER, kOther, &object), CO_E_NOTINITIALIZED);
  EXPECT_EQ(object, nullptr);
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  // Class and interface are both unknown here; the class is checked first and decides the status.
  EXPECT_EQ(CoCreateInstance(kOther, nullptr, CLSCTX_INPROC_SERVER, kOther, &object), REGDB_E_CLASSNOTREG);
  // Two exits for two entries: the one that returned S_FALSE counts as well.
  CoUninitialize();
  CoUninitialize();
}

}  // namespace
