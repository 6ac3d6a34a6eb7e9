/*
 * Checks the run-time services against tables of literal input and expected output, one table
 * walked by one loop in all tests but the last. The second path test also builds a real folder
 * tree with links, because `..` is resolved by asking the file system, and compares what the
 * kernel opens for the typed and the expanded path. The locale test works through process-wide
 * environment variables, so they must be cleared before each case.
 */
#include "platform/runtime.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "tests/test_support.h"

namespace {

// The trailing `/` is judged by the typed path, not by the joined text: an empty path joins to
// `/home/u/` and still gives `/home/u`. For `/../../x.xml` each `..` resolves to `/`, which is
// held as an empty string, so the last part gives `/x.xml`.
TEST(ExpandPath, DropsDotsAndDoubledSlashes) {
  const struct {
    const char* folder;
    const char* path;
    const char* expected;
  } cases[] = {
      {"/home/u", "in.xml", "/home/u/in.xml"},
      {"/home/u", "./a/./b.xml", "/home/u/a/b.xml"},
      {"/home/u", "/abs//dir///f", "/abs/dir/f"},
      {"/home/u", "out/", "/home/u/out/"},
      {"/home/u", "out/.", "/home/u/out/"},  // still only a folder opens
      {"/home/u", "out/./", "/home/u/out/"},
      {"/home/u", "", "/home/u"},
      {"/home/u", ".", "/home/u"},
      {"/", ".", "/"},
      {"/", "/../../x.xml", "/x.xml"},  // the root is its own parent
      {"/home/u", "c:\\x.xml", "/home/u/c:\\x.xml"},
      {"/home/u", "caf\xE9/\xFF.xml", "/home/u/caf\xE9/\xFF.xml"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExpandPath(c.folder, c.path), c.expected) << c.path;
}

// Both fail, or both name one file.
testing::AssertionResult OpenTheSameFile(const std::string& typed, const std::string& expanded) {
  struct stat a, b;
  const bool typed_opens = stat(typed.c_str(), &a) == 0;
  const bool expanded_opens = stat(expanded.c_str(), &b) == 0;
  // Inode numbers are unique only within one device, so both are compared. `a` and `b` are read
  // only once both calls are known to have filled them.
  if (typed_opens != expanded_opens || (typed_opens && (a.st_dev != b.st_dev || a.st_ino != b.st_ino)))
    return testing::AssertionFailure() << typed << " and " << expanded << " differ";
  return testing::AssertionSuccess();
}

TEST(ExpandPath, DotDotGoesWhereTheKernelGoes) {
  const TempDir temp;
  // Expansion returns real paths after `..`, so the expected strings must start from a base with
  // its own links already followed.
  const std::string base = std::filesystem::canonical(temp.path());
  MakeDirs(base + "/real/a/b");
  MakeDirs(base + "/run/sub");
  WriteFile(base + "/real/a/doc.xml", "<a/>");
  WriteFile(base + "/run/doc.xml", "<run/>");
  WriteFile(base + "/run/file.xml", "<f/>");
  // A link's relative target counts from the folder that holds the link, so `L` leads to
  // `real/a/b` and `L/..` to `real/a`. Both `real/a` and `run` hold a `doc.xml`, so a purely
  // textual fold would open the wrong file.
  std::filesystem::create_symlink("../real/a/b", base + "/run/L");
  std::filesystem::create_symlink("nowhere", base + "/run/dangling");
  const std::string run = base + "/run";

  // In `L/../../a/doc.xml` the path becomes `real/a`, then `real`, then `real/a/doc.xml`. After
  // `nodir/..` fails, the kept text makes the next `..` fail too, so both stay.
  const struct {
    std::string path;
    std::string expected;
  } cases[] = {
      {"../x.xml", base + "/x.xml"},
      {"sub/../doc.xml", run + "/doc.xml"},
      {"sub/..", run},
      {"L/../doc.xml", base + "/real/a/doc.xml"},  // not run/doc.xml
      {"L/./..//doc.xml", base + "/real/a/doc.xml"},
      {"L/../../a/doc.xml", base + "/real/a/doc.xml"},
      {"L/b2/../doc.xml", run + "/L/b2/../doc.xml"},
      {"L/..", base + "/real/a"},
      {"L/../", base + "/real/a/"},
      {run + "/L/../doc.xml", base + "/real/a/doc.xml"},
      // The kernel finds nothing here, and neither does the result.
      {"nodir/../doc.xml", run + "/nodir/../doc.xml"},
      {"nodir/../../run/doc.xml", run + "/nodir/../../run/doc.xml"},
      {"file.xml/../doc.xml", run + "/file.xml/../doc.xml"},
      {"dangling/../doc.xml", run + "/dangling/../doc.xml"},
      {"file.xml/.", run + "/file.xml/"},
  };
  for (const auto& c : cases) {
    const std::string expanded = ExpandPath(run, c.path);
    EXPECT_EQ(expanded, c.expected) << c.path;
    EXPECT_TRUE(OpenTheSameFile(c.path.starts_with('/') ? c.path : run + "/" + c.path, expanded));
    // A full path ignores the folder argument, and a kept `..` must be kept again.
    EXPECT_EQ(ExpandPath("/elsewhere", expanded), expanded) << "expanded again";
  }
}

// Bytes compare as unsigned: as negative values, those of `é` would count as below 0x20 and be
// cut. The explicit length 5 carries the NUL into the string.
TEST(TrimTrailing, RemovesBlanksControlsAndFullStopsOnly) {
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"No such file.\r\n", "No such file"},
      {"a. . .", "a"},
      {std::string("x\0\x01\x1F ", 5), "x"},
      {"...", ""},
      {"", ""},
      {"caf\xC3\xA9", "caf\xC3\xA9"},           // é keeps both its bytes
      {"\xE2\x80\xA6", "\xE2\x80\xA6"},         // … is not a full stop
      {"end\xC2\xA0", "end\xC2\xA0"},           // no-break space is above U+0020
      {"a.b", "a.b"},
  };
  for (const auto& c : cases) EXPECT_EQ(TrimTrailing(c.text), c.expected) << c.text;
}

// One `?` stands for a whole character: the emoji's lead byte 0xF0 means four bytes to skip. Its
// literal is split because `b` would otherwise extend the hex escape.
TEST(ConvertToCodePage, BestFitThenQuestionMark) {
  const struct {
    std::string utf8;
    std::string expected;
  } cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xE9"},                   // held by the set
      {"\xE2\x80\xA6", "..."},                      // … has a best fit
      {"\xE4\xB8\xAD", "?"},                        // 中 has none
      {"a\xF0\x9F\x98\x80" "b", "a?b"},             // nor has an emoji
      {std::string(100000, 'x') + "\xC3\xA9", std::string(100000, 'x') + "\xE9"},
  };
  for (const auto& c : cases) EXPECT_EQ(ConvertToCodePage(c.utf8, "ISO-8859-1"), c.expected);
  EXPECT_EQ(ConvertToCodePage("\xE4\xB8\xAD", "UTF-8"), "\xE4\xB8\xAD");
}

// Here a bad byte is skipped alone, so after 0xFF decoding resumes at `b`.
TEST(ConvertFromCodePage, DecodesTheSetIntoUtf8) {
  const struct {
    std::string bytes;
    std::string codeset;
    std::string expected;
  } cases[] = {
      {"caf\xE9", "ISO-8859-1", "caf\xC3\xA9"},
      {"\xA4", "ISO-8859-15", "\xE2\x82\xAC"},                     // €
      {"\x80\x99", "windows-1252", "\xE2\x82\xAC\xE2\x84\xA2"},  // € ™
      {"\xC3\xE6&#128512;", "EUC-JP", "\xE4\xB8\xAD&#128512;"},     // 中, a reference as it is
      {"a\xFF" "b", "EUC-JP", "a?b"},                                // not in the set
      {"\xC3\xA9", "UTF-8", "\xC3\xA9"},
      {"\xE9", "NO-SUCH-SET", "\xE9"},
  };
  for (const auto& c : cases) EXPECT_EQ(ConvertFromCodePage(c.bytes, c.codeset), c.expected) << c.codeset;
}

class Locale : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) unsetenv(name);
  }
};

TEST_F(Locale, CharacterSetComesFromLcAllThenLcCtypeThenLang) {
  const struct {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    const char* expected;
  } cases[] = {
      {nullptr, nullptr, nullptr, "UTF-8"},
      {"C", nullptr, nullptr, "UTF-8"},
      {"POSIX", nullptr, nullptr, "UTF-8"},
      {nullptr, nullptr, "C.UTF-8", "UTF-8"},
      {nullptr, "C", "C.UTF-8", "UTF-8"},
      {nullptr, nullptr, "xx_YY.ISO-8859-15", "UTF-8"},  // not installed
      {nullptr, nullptr, "xx_YY.utf8@euro", "UTF-8"},
      {"", nullptr, "C.UTF-8", "UTF-8"},                 // an empty variable does not count
  };
  for (const auto& c : cases) {
    // Variables set for one case outlast it, and a null entry sets nothing, so each case starts by
    // clearing them.
    SetUp();
    if (c.lc_all) setenv("LC_ALL", c.lc_all, 1);
    if (c.lc_ctype) setenv("LC_CTYPE", c.lc_ctype, 1);
    if (c.lang) setenv("LANG", c.lang, 1);
    EXPECT_EQ(GetACP(), c.expected);
    EXPECT_TRUE(IsUtf8(GetACP()));
  }
  SetUp();
}

// 10,000 characters overflow the 512-byte first buffer, so the text is formatted again from a copy
// of the arguments; the `-3` shows that the copy is read in step.
TEST(Format, FormatsLongText) {
  const std::string long_text(10000, 'y');
  EXPECT_EQ(Format("%s\r%d", long_text.c_str(), -3), long_text + "\r-3");
  EXPECT_EQ(Format("OLE error %.8X", 0x80004005u), "OLE error 80004005");
}

}  // namespace
