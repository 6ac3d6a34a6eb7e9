// Large documents get an allocator of their own: whatever memory it finds,
// the output is the one a small document's allocator gives.
#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace {

const std::string kIdentity =
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
    "<xsl:template match=\"@*|node()\"><xsl:copy><xsl:apply-templates select=\"@*|node()\"/>"
    "</xsl:copy></xsl:template></xsl:stylesheet>";

// An identity copy of `body` wrapped in <r>, as the xml method writes it.
std::string Copied(const std::string& body) { return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>" + body + "</r>\n"; }

// Empty elements cost the most memory per byte of document: their trees
// outgrow what the allocator sets aside for a document of that size.
TEST(LargeDocument, TreesLargerThanTheReservationAreWhole) {
  TempDir root;
  std::string body;
  for (int i = 0; i < 1000000; ++i) body += "<a/>";
  WriteFile(root / "in.xml", "<r>" + body + "</r>");
  WriteFile(root / "s.xsl", kIdentity);
  const RunResult result = RunProgram(TAVREL_EXE, {"in.xml", "s.xsl", "out.xml"}, root.path());
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(ReadFile(root / "out.xml") == Copied(body));
}

class AddressSpaceLimit : public testing::TestWithParam<int> {};

// Under a limit on the address space a reservation counts in full: it must
// not take from the run what a plain allocator would have had.
TEST_P(AddressSpaceLimit, LargeDocumentStillTransforms) {
#ifdef TAVREL_SANITIZED
  GTEST_SKIP() << "the sanitizers' shadow memory needs more address space than any such limit";
#endif
  TempDir root;
  std::string body;
  for (int i = 0; body.size() < (1 << 20); ++i) body += "<a n=\"" + std::to_string(i) + "\">text</a>";
  WriteFile(root / "in.xml", "<r>" + body + "</r>");
  WriteFile(root / "s.xsl", kIdentity);
  const std::string limit = std::to_string(GetParam() << 10);
  const RunResult result = RunProgram(
      "/bin/bash", {"-c", "ulimit -v " + limit + " && exec \"$0\" \"$@\"", TAVREL_EXE, "in.xml", "s.xsl", "out.xml"},
      root.path());
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(ReadFile(root / "out.xml") == Copied(body));
}

// MiB of address space: a plain run of this document needs less than the
// smallest; the arena would take 64 MiB of each.
INSTANTIATE_TEST_SUITE_P(MiB, AddressSpaceLimit, testing::Values(110, 120, 130, 140, 160, 180, 200, 240),
                         [](const auto& info) { return std::to_string(info.param); });

}  // namespace
