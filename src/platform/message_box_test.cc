/*
 * Compares ConsoleMessage's whole output, caption included, for texts with mixed, doubled and
 * missing line breaks.
 */
#include "platform/message_box.h"

#include <gtest/gtest.h>

namespace {

// Only a CR directly before an LF merges with it, so "\n\r" gives two breaks; an empty text still
// gets the closing one.
TEST(ConsoleMessage, EveryLineBreakEndsALine) {
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"one\rtwo\rthree", "C\none\ntwo\nthree\n"},
      {"a\r\nb", "C\na\nb\n"},
      {"a\nb", "C\na\nb\n"},
      {"reason\n\rurl=x", "C\nreason\n\nurl=x\n"},  // the gap a reason's own break leaves
      {"a\r\r", "C\na\n\n\n"},
      {"", "C\n\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(ConsoleMessage(c.text, "C"), c.expected);
}

}  // namespace
