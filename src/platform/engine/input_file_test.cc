#include "platform/engine/input_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/test_support.h"

namespace engine {
namespace {

std::string Text(size_t size) {
  std::string text;
  for (int i = 0; text.size() < size; ++i) text += "<item n=\"" + std::to_string(i) + "\"/>\n";
  text.resize(size);
  return text;
}

struct SizeCase {
  std::string name;
  std::string bytes;
  off_t size;  // what TextSize tells
};

void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.name; }

class TextSizeOf : public testing::TestWithParam<SizeCase> {};

TEST_P(TextSizeOf, File) {
  const SizeCase& c = GetParam();
  TempDir root;
  WriteFile(root / "f", c.bytes);
  const int fd = open((root / "f").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(TextSize(fd, static_cast<off_t>(c.bytes.size())), c.size);
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 0);  // read from its start still
  close(fd);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TextSizeOf,
    testing::Values(SizeCase{"Plain", Text(5000), 5000}, SizeCase{"Gzip", Gzip(Text(300000)), 300000},
                    SizeCase{"Xz", Xz(Text(300000)), 300000},
                    // The tools write no size into .lzma data they stream.
                    SizeCase{"LzmaOfUntoldSize", Xz(Text(300000), true), static_cast<off_t>(Xz(Text(300000), true).size())},
                    SizeCase{"XzWithPaddingAfterIt", Xz(Text(300000)) + std::string(4, '\0'),
                             static_cast<off_t>(Xz(Text(300000)).size() + 4)},
                    SizeCase{"GzipLargerThanItsText", Gzip("x"), static_cast<off_t>(Gzip("x").size())},
                    // Bytes after the data, taken for its length, say more than it can hold.
                    SizeCase{"GzipWithBytesAfterIt", Gzip("x") + "\xff\xff\xff\x7f",
                             static_cast<off_t>(Gzip("x").size() + 4) * 1032},
                    SizeCase{"ShorterThanAnyHeader", "\x1f\x8b", 2}),
    [](const auto& info) { return info.param.name; });

struct TrickleCase {
  std::string name;
  std::string bytes;
  std::string text;
};

void PrintTo(const TrickleCase& c, std::ostream* out) { *out << c.name; }

class Trickled : public testing::TestWithParam<TrickleCase> {};

// From a pipe whose writer sends a byte at a time, pausing after each of the
// first ones so that every read finds one, the format is told from the
// first bytes all the same, and nothing is lost.
TEST_P(Trickled, ReadsTheWholeText) {
  const TrickleCase& c = GetParam();
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::thread writer([&] {
    for (size_t i = 0; i < c.bytes.size(); ++i) {
      if (write(ends[1], &c.bytes[i], 1) != 1) break;
      if (i < 16) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    close(ends[1]);
  });
  std::string read_text;
  {
    InputFile input(ends[0]);
    char buffer[4000];
    for (int got; (got = input.Read(buffer, sizeof buffer)) > 0;) read_text.append(buffer, got);
    EXPECT_EQ(input.failure(), "");
  }
  writer.join();
  close(ends[0]);
  EXPECT_EQ(read_text, c.text);
}

INSTANTIATE_TEST_SUITE_P(Table, Trickled,
                         testing::Values(TrickleCase{"Plain", Text(20000), Text(20000)},
                                         TrickleCase{"PlainShorterThanAnyHeader", "<a/>", "<a/>"},
                                         TrickleCase{"Gzip", Gzip(Text(20000)), Text(20000)},
                                         TrickleCase{"Xz", Xz(Text(20000)), Text(20000)},
                                         TrickleCase{"Lzma", Xz(Text(20000), true), Text(20000)}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace engine
