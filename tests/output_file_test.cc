// How the output file is made: a new one with the mode a created file gets,
// an existing one kept (inode, mode, links), each held text up to a MiB in
// memory and beyond it in a file. Then on a disk that is nearly full: a run that fits succeeds,
// for a new file and over an existing one, and a run that does not fit
// fails before anything changes: the old file byte for byte, its inode, no
// file left beside it and no room kept. Each disk is a small tmpfs, which
// needs the right to mount; without it the tests are skipped.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

namespace {

constexpr size_t kPage = 4096;

// A tmpfs of `bytes` on `folder` while it lives.
class SmallDisk {
 public:
  SmallDisk(const std::string& folder, size_t bytes) : folder_(folder) {
    MakeDirs(folder);
    const std::string options = "size=" + std::to_string(bytes);
    mounted_ = mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
    error_ = errno;
  }
  ~SmallDisk() {
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }
  std::string error() const { return strerror(error_); }
  size_t free() const {
    struct statvfs room;
    return statvfs(folder_.c_str(), &room) == 0 ? room.f_bavail * room.f_frsize : 0;
  }

 private:
  std::string folder_;
  bool mounted_ = false;
  int error_ = 0;
};

ino_t Inode(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// A document whose result is about `size` bytes, with characters beyond
// ASCII that Latin-1 writes in one byte and UTF-8 in two.
std::string Source(size_t size) {
  std::string doc = "<doc>";
  for (int i = 0; doc.size() < size; ++i) doc += "<i>caf\xC3\xA9 " + std::to_string(i) + "</i>";
  return doc + "</doc>";
}

std::string Sheet(const std::string& output, const std::string& body) {
  return "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" "
         "xmlns:exsl=\"http://exslt.org/common\" extension-element-prefixes=\"exsl\">"
         "<xsl:output " + output + "/><xsl:template match=\"/\">" + body + "</xsl:template></xsl:stylesheet>";
}

const std::string kTexts = "<xsl:for-each select=\"doc/i\"><xsl:value-of select=\".\"/></xsl:for-each>";
const std::string kItems = "<xsl:for-each select=\"doc/i\"><p><xsl:value-of select=\".\"/></p></xsl:for-each>";

struct Kind {
  std::string name;
  std::string stylesheet;
  size_t size;           // of the source
  std::string written;   // the file that takes the text, in the disk's folder
};

const std::vector<Kind> kKinds = {
    // Streamed in UTF-8, whole in another set.
    {"Xml", Sheet("method=\"xml\"", "<out>" + kItems + "</out>"), 5 << 19, "out.txt"},
    // Held in memory, not in a file: the reservation is what fails.
    {"SmallXml", Sheet("method=\"xml\"", "<out>" + kItems + "</out>"), 600 << 10, "out.txt"},
    {"Html", Sheet("method=\"html\"", "<html><body>" + kItems + "</body></html>"), 5 << 19, "out.txt"},
    // Item by item: the string of a large element grows one realloc at a
    // time, which the sanitizer's allocator makes quadratic.
    {"Text", Sheet("method=\"text\"", kTexts), 5 << 19, "out.txt"},
    {"FurtherDocument", Sheet("method=\"text\"", "m<exsl:document href=\"part.txt\" method=\"text\">" + kTexts + "</exsl:document>"),
     5 << 19, "part.txt"},
};

enum class Before { kNone, kSmall, kAsLarge };  // what the written file is beforehand

struct Case {
  const Kind* kind;
  bool latin1;
  Before before;
  double room;  // free room on the disk once the old file is there, as a share of the text
  std::map<std::string, std::string> seams;  // run the seams build with these set
  std::string name;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::vector<Case> Cases() {
  std::vector<Case> cases;
  const auto add = [&](const Kind& kind, bool latin1, Before before, double room,
                       std::map<std::string, std::string> seams, const std::string& label) {
    std::string name = kind.name + (latin1 ? "_Latin1" : "_Utf8");
    name += before == Before::kNone ? "_New" : before == Before::kSmall ? "_OverSmall" : "_OverAsLarge";
    name += room > 1 ? "_Fits" : "_DoesNotFit";
    cases.push_back({&kind, latin1, before, room, std::move(seams), name + label});
  };
  for (const Kind& kind : kKinds)
    for (const bool latin1 : {false, true})
      for (const Before before : {Before::kNone, Before::kSmall, Before::kAsLarge})
        for (const double room : {1.1, 0.5}) add(kind, latin1, before, room, {}, "");
  // File systems that cannot reserve room, or make an unlinked file.
  const std::vector<std::pair<std::string, std::string>> seams = {{"TAVREL_TEST_NO_FALLOCATE", "_NoFallocate"},
                                                                   {"TAVREL_TEST_NO_TMPFILE", "_NoTmpfile"}};
  for (const auto& [seam, label] : seams)
    for (const Kind* kind : {&kKinds[0], &kKinds[1]})
      for (const Before before : {Before::kNone, Before::kSmall, Before::kAsLarge})
        for (const double room : {1.1, 0.5}) add(*kind, false, before, room, {{seam, "1"}}, label);
  return cases;
}

class NearlyFullDisk : public testing::TestWithParam<Case> {};

TEST_P(NearlyFullDisk, FitsOrLeavesTheFileAsItWas) {
  const Case& c = GetParam();
  TempDir root;
  WriteFile(root / "in.xml", Source(c.kind->size));
  WriteFile(root / "s.xsl", c.kind->stylesheet);
  std::map<std::string, std::string> env = c.seams;
  if (c.latin1) env.insert({{"LANG", "en_US.ISO-8859-1"}, {"LOCPATH", TestLocales()}});
  const std::string program = c.seams.empty() ? TAVREL_EXE : TAVREL_SEAMS_EXE;

  // The text as a disk with room writes it.
  MakeDirs(root / "roomy");
  const RunResult roomy = RunProgram(program, {"in.xml", "s.xsl", "roomy/out.txt"}, root.path(), env);
  ASSERT_EQ(roomy.status, 0) << roomy.err;
  const std::string text = ReadFile(root / ("roomy/" + c.kind->written));
  ASSERT_GT(text.size(), c.kind->size / 2);

  const std::string old = c.before == Before::kAsLarge ? std::string(text.size(), 'o') : "OLD";
  const size_t old_room = c.before == Before::kNone ? 0 : (old.size() + kPage - 1) / kPage * kPage;
  // The main result of the further document's run is one byte: a page.
  const size_t main_room = c.kind->written == "out.txt" ? 0 : kPage;
  const auto room = static_cast<size_t>(text.size() * c.room) / kPage * kPage;
  SmallDisk disk(root / "disk", room + old_room + main_room);
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here: " << disk.error();
  const std::string written = root / ("disk/" + c.kind->written);
  if (c.before != Before::kNone) WriteFile(written, old);
  const ino_t inode = Inode(written);
  const std::vector<std::string> names = ListDir(root / "disk");
  const size_t free = disk.free();

  const RunResult result = RunProgram(program, {"in.xml", "s.xsl", "disk/out.txt"}, root.path(), env);
  if (c.room > 1 || c.before == Before::kAsLarge) {
    // As xsltproc would, which empties the old file first.
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(ReadFile(written) == text);
    if (c.before != Before::kNone) {
      EXPECT_EQ(Inode(written), inode);
    }
    return;
  }
  EXPECT_EQ(result.status, 2);
  const std::string message = c.kind->written == "out.txt"
                                  ? "Stream write error"
                                  : "Stream write error in further document \"" + written + "\"";
  EXPECT_EQ(result.err, "Syntax error!\n" + message + "\n");
  if (c.before == Before::kNone) {
    EXPECT_FALSE(Exists(written));
  } else {
    EXPECT_TRUE(ReadFile(written) == old);
    EXPECT_EQ(Inode(written), inode);
  }
  std::vector<std::string> expected = names;
  if (main_room) {
    // The main result is written before the further documents.
    EXPECT_EQ(ReadFile(root / "disk/out.txt"), "m");
    expected.push_back("out.txt");
    std::sort(expected.begin(), expected.end());
  }
  EXPECT_EQ(ListDir(root / "disk"), expected);
  EXPECT_EQ(disk.free() + main_room, free);
}

// Inputs whose text result is `size` bytes.
void WriteInputs(const TempDir& root, size_t size) {
  std::string text;
  for (int i = 0; text.size() < size; ++i) text += std::to_string(i) + ' ';
  text.resize(size);
  WriteFile(root / "in.xml", "<doc>" + text + "</doc>");
  WriteFile(root / "s.xsl", Sheet("method=\"text\"", "<xsl:value-of select=\"doc\"/>"));
}

struct Held {
  std::string name;
  size_t size;
};
void PrintTo(const Held& h, std::ostream* os) { *os << h.name; }
const auto kHeld = testing::Values(Held{"InMemory", 100}, Held{"InAFile", 3 << 20});

class NewOrExistingFile : public testing::TestWithParam<Held> {};

TEST_P(NewOrExistingFile, NewFileTakesTheModeOfACreatedFile) {
  for (const int mask : {022, 077, 002}) {
    TempDir root;
    WriteInputs(root, GetParam().size);
    const std::string command = "umask " + std::to_string(mask / 8) + std::to_string(mask % 8) + "; exec \"$0\" \"$@\"";
    const RunResult result = RunProgram("/bin/bash", {"-c", command, TAVREL_EXE, "in.xml", "s.xsl", "out.txt"}, root.path());
    ASSERT_EQ(result.status, 0) << result.err;
    struct stat info;
    ASSERT_EQ(stat((root / "out.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0666u & ~static_cast<unsigned>(mask)) << "umask " << mask;
    EXPECT_EQ(static_cast<size_t>(info.st_size), GetParam().size);
    EXPECT_EQ(ListDir(root.path()), (std::vector<std::string>{"in.xml", "out.txt", "s.xsl"}));
  }
}

TEST_P(NewOrExistingFile, ExistingFileKeepsItsInodeModeAndLinks) {
  TempDir root;
  WriteInputs(root, GetParam().size);
  WriteFile(root / "real.txt", std::string(GetParam().size * 2, 'o'));  // longer than the result
  ASSERT_EQ(chmod((root / "real.txt").c_str(), 0604), 0);
  ASSERT_EQ(link((root / "real.txt").c_str(), (root / "hard.txt").c_str()), 0);
  ASSERT_EQ(symlink("real.txt", (root / "out.txt").c_str()), 0);
  const ino_t inode = Inode(root / "real.txt");
  const RunResult result = RunProgram(TAVREL_EXE, {"in.xml", "s.xsl", "out.txt"}, root.path());
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string text = ReadFile(root / "out.txt");
  EXPECT_EQ(text.size(), GetParam().size);
  EXPECT_TRUE(ReadFile(root / "real.txt") == text);
  EXPECT_TRUE(ReadFile(root / "hard.txt") == text);
  EXPECT_EQ(Inode(root / "real.txt"), inode);
  struct stat info;
  ASSERT_EQ(lstat((root / "out.txt").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  ASSERT_EQ(stat((root / "real.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0604u);
  EXPECT_EQ(info.st_nlink, 2u);
}

// A link that leads nowhere yet gets the file it names, as the shell's `>` does.
TEST_P(NewOrExistingFile, DanglingLinkGetsItsTarget) {
  TempDir root;
  WriteInputs(root, GetParam().size);
  ASSERT_EQ(symlink("target.txt", (root / "out.txt").c_str()), 0);
  const RunResult result = RunProgram(TAVREL_EXE, {"in.xml", "s.xsl", "out.txt"}, root.path());
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ReadFile(root / "target.txt").size(), GetParam().size);
}

TEST_P(NewOrExistingFile, LockedByAnotherProcessKeepsItsContent) {
  TempDir root;
  WriteInputs(root, GetParam().size);
  WriteFile(root / "out.txt", "old");
  const int fd = open((root / "out.txt").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  const RunResult result = RunProgram(TAVREL_EXE, {"in.xml", "s.xsl", "out.txt"}, root.path());
  close(fd);
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "Syntax error!\nCannot create file \"" + (root / "out.txt") +
                            "\". Resource temporarily unavailable\n");
  EXPECT_EQ(ReadFile(root / "out.txt"), "old");
  EXPECT_EQ(ListDir(root.path()), (std::vector<std::string>{"in.xml", "out.txt", "s.xsl"}));
}

INSTANTIATE_TEST_SUITE_P(Held, NewOrExistingFile, kHeld, [](const auto& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(Room, NearlyFullDisk, testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
