// The program under conditions that launchers, shells and other programs
// create: closed standard descriptors, pipes and FIFOs as inputs, paths
// longer than the kernel takes in one call, files locked by other
// processes, and limits on memory, file size and stack.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "test_support.h"

// Runs the tavrel executable as a child process in temporary folders and compares its exit status,
// its standard error and the files left behind with what is expected. Most tests are tables: a
// struct holds one case, a parameterized fixture carries it, and one test body prepares the
// folder, runs the program and checks the result. Start and Finish form a pair for cases that
// close descriptors, enter a folder by descriptor or act while the child runs; other tests use the
// helpers of test_support.h. In these tables a refused run ends with status 2, and a successful
// one with 0.
extern char** environ;

namespace {

// The items stand in reverse order, so the result "ab" shows that the sort ran; plain document
// order would give "ba".
const std::string kDoc = "<doc><item>b</item><item>a</item></doc>\n";
const std::string kResult = "ab";

// Wraps `body` in a stylesheet; `output` holds the attributes of xsl:output. Text is the default
// method, so results are bare strings with no XML declaration. The extension-element-prefixes
// attribute is what makes exsl:document an instruction rather than an element copied to the
// result.
std::string Sheet(const std::string& body, const std::string& output = "method=\"text\"") {
  return "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"\n"
         "    xmlns:exsl=\"http://exslt.org/common\" xmlns:func=\"http://exslt.org/functions\"\n"
         "    xmlns:f=\"urn:f\" extension-element-prefixes=\"exsl func\">\n"
         "<xsl:output " + output + "/>\n" + body + "\n</xsl:stylesheet>\n";
}

// Sorts the items: kResult for kDoc.
const std::string kSortXsl = Sheet(
    "<xsl:template match=\"/\"><xsl:for-each select=\"doc/item\"><xsl:sort/>"
    "<xsl:value-of select=\".\"/></xsl:for-each></xsl:template>");

// A child process started with some standard descriptors closed, in a
// folder given by path or by descriptor; standard error goes to `err`.
struct Child {
  // Stays -1 when the child could not be started; Finish then returns at once without waiting.
  pid_t pid = -1;
  std::string err;  // where standard error went; empty when it was closed
};

// Returns as soon as the child is spawned, so a test can act while it runs; Finish must follow to
// reap it. `command[0]` has to be a path, because posix_spawn does not search PATH. `folder` is
// ignored when `folder_fd` is 0 or more.
Child Start(const std::vector<std::string>& command, const std::string& folder, const std::set<int>& closed = {},
            int folder_fd = -1, const std::string& err = "") {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Each of the three descriptors is either closed or opened anew, so the child never shares the
  // test runner's own input or output.
  for (int fd = 0; fd <= 2; ++fd) {
    // Closing wins over `err`: with 2 in `closed`, the capture file is not even created.
    if (closed.count(fd)) {
      posix_spawn_file_actions_addclose(&actions, fd);
    } else if (fd == 2 && !err.empty()) {
      // The child performs these actions in the order they were added, so this open comes before
      // the change of folder, and a relative `err` would be resolved in the test's own folder.
      posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    } else {
      posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    }
  }
  // A folder whose path exceeds PATH_MAX cannot be entered by name, since chdir refuses the path
  // as too long; entering by descriptor has no such limit.
  if (folder_fd >= 0) {
    posix_spawn_file_actions_addfchdir_np(&actions, folder_fd);
  } else {
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  }
  std::vector<char*> argv;
  // The pointers refer to the strings in `command`, which outlive the spawn call. The cast only
  // satisfies the signature, as posix_spawn does not change the arguments.
  for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  Child child;
  // An empty path tells the test that there is no message file to read.
  child.err = closed.count(2) ? "" : err;
  // The error comes back as the return value, not through errno, and `pid` has no defined value
  // after a failure, which is why it is set to -1 again below.
  const int spawned = posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) child.pid = -1;
  return child;
}

// The exit status (128 + signal when killed); the child is killed after
// `timeout` seconds.
int Finish(const Child& child, double timeout = 60) {
  // An exit status lies between 0 and 255, so -1 equals no status that a test expects.
  if (child.pid < 0) return -1;
  const auto start = std::chrono::steady_clock::now();
  int status = 0;
  for (bool killed = false;;) {
    // With WNOHANG the call returns 0 while the child still runs, so the loop polls every 2 ms and
    // can watch the clock in between.
    const pid_t done = waitpid(child.pid, &status, WNOHANG);
    if (done == child.pid) break;
    if (done < 0 && errno != EINTR) return -1;
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    // After the kill the loop goes on until waitpid has reaped the child; `killed` keeps the
    // signal from being sent again. A child that hangs ends as 128 + 9 = 137, which fails the
    // comparison of statuses.
    if (!killed && spent.count() > timeout) {
      kill(child.pid, SIGKILL);
      killed = true;
    }
    usleep(2000);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// ---------------------------------------------------------------------------
// Standard descriptors closed at start.

struct Descriptors {
  std::string name;
  // Numbers of the standard descriptors, 0 to 2, that the child starts without.
  std::set<int> closed;
  std::string doc;   // in.xml
  bool locked;       // out.txt held under flock by another process
  int status;
  // "<old>" stands for the content that was there before the run.
  std::string out;   // out.txt afterwards
};

// GoogleTest finds this overload through the argument's type and prints the case name on failure
// instead of the bytes of the struct.
void PrintTo(const Descriptors& c, std::ostream* out) { *out << c.name; }

class ClosedDescriptors : public testing::TestWithParam<Descriptors> {};

// The output must never take the number of a closed descriptor: it would be
// taken for standard output, written without truncation or lock. A message
// for a closed standard error goes nowhere, into no file.
TEST_P(ClosedDescriptors, OutputIsWrittenAsUsualAndNoFileTakesAMessage) {
  const Descriptors& c = GetParam();
  TempDir root;
  WriteFile(root / "in.xml", c.doc);
  WriteFile(root / "s.xsl", kSortXsl);
  // Longer than the result on purpose: a write of "ab" without truncation would leave "ab older
  // and longer content", which the comparison catches.
  const std::string old = "an older and longer content";
  WriteFile(root / "out.txt", old);
  // Reading access is enough for flock. O_CLOEXEC keeps the descriptor out of the child, which
  // therefore meets the lock only through its own open. The file is opened in every case but
  // locked only where the case asks for it.
  const int lock = open((root / "out.txt").c_str(), O_RDONLY | O_CLOEXEC);
  if (c.locked) {
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
  }
  // The message goes to a second folder, because the listing of `root` is compared exactly below
  // and an extra file there would fail it.
  TempDir capture;
  const Child child =
      Start({TAVREL_EXE, "in.xml", "s.xsl", "out.txt"}, root.path(), c.closed, -1, capture / "err");
  EXPECT_EQ(Finish(child), c.status);
  // Closing the only descriptor releases the lock, so this must come after Finish for the lock to
  // hold during the whole run.
  close(lock);
  EXPECT_EQ(ReadFile(root / "out.txt"), c.out == "<old>" ? old : c.out);
  EXPECT_EQ(ReadFile(root / "in.xml"), c.doc);
  EXPECT_EQ(ReadFile(root / "s.xsl"), kSortXsl);
  // Catches a stray file, such as a message or a temporary file left beside the output.
  EXPECT_EQ(ListDir(root.path()), (std::vector<std::string>{"in.xml", "out.txt", "s.xsl"}));
  if (!child.err.empty()) {
    // The caption must be there exactly when the run failed, so a message on success is caught as
    // well as a silent failure.
    EXPECT_EQ(ReadFile(child.err).starts_with("Syntax error!\n"), c.status != 0);
  }
}

// The locked cases expect the old content, which shows that a refusal leaves the output as it was.
// The last case gets there by another way, an unclosed <doc> with no lock at all. The lambda turns
// the case name into the test name, so names may hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Table, ClosedDescriptors,
    testing::Values(Descriptors{"StandardOutputClosed", {1}, kDoc, false, 0, kResult},
                    Descriptors{"StandardInputClosed", {0}, kDoc, false, 0, kResult},
                    Descriptors{"StandardErrorClosed", {2}, kDoc, false, 0, kResult},
                    Descriptors{"AllThreeClosed", {0, 1, 2}, kDoc, false, 0, kResult},
                    Descriptors{"StandardOutputClosedAndTheOutputLocked", {1}, kDoc, true, 2, "<old>"},
                    Descriptors{"AllThreeClosedAndTheOutputLocked", {0, 1, 2}, kDoc, true, 2, "<old>"},
                    Descriptors{"StandardErrorClosedAndTheDocumentRefused", {1, 2}, "<doc>", false, 2, "<old>"}),
    [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Pipes and FIFOs as inputs, read blocking; the existence test's kinds.

using Piped = ScriptCase;

class PipedInputs : public testing::TestWithParam<Piped> {};

TEST_P(PipedInputs, AreRead) {
  TempDir root;
  WriteFile(root / "in.xml", kDoc);
  WriteFile(root / "s.xsl", kSortXsl);
  // An existing folder for the case that passes "sub" as the document.
  MakeDirs(root / "sub");
  ExpectScriptCase(GetParam(), root, TAVREL_EXE);
}

// The producers wait a moment, so that tavrel reads before there is
// anything to read.
INSTANTIATE_TEST_SUITE_P(
    Table, PipedInputs,
    testing::Values(
        Piped{"StandardInputAsADocument", "(sleep 0.3; cat in.xml) | \"$T\" /dev/stdin s.xsl out.txt", 0, "",
              kResult},
        Piped{"StandardInputAsAStylesheet", "(sleep 0.3; cat s.xsl) | \"$T\" in.xml /dev/stdin out.txt", 0, "",
              kResult},
        Piped{"ProcessSubstitution", "\"$T\" <(sleep 0.3; cat in.xml) <(sleep 0.3; cat s.xsl) out.txt", 0, "",
              kResult},
        Piped{"FifoByRelativePath",
              "mkfifo f && { timeout 10 sh -c 'sleep 0.3; cat in.xml >f' & } && \"$T\" f s.xsl out.txt; s=$?; wait; exit $s", 0, "",
              kResult},
        Piped{"FifoByAbsolutePath",
              "mkfifo f && { timeout 10 sh -c 'sleep 0.3; cat in.xml >f' & } && \"$T\" \"$PWD/f\" s.xsl out.txt; s=$?; wait; exit $s",
              0, "", kResult},
        Piped{"LinkToAFifo",
              "mkfifo f && ln -s f l && { timeout 10 sh -c 'sleep 0.3; cat in.xml >f' & } && \"$T\" l s.xsl out.txt; s=$?; wait; "
              "exit $s",
              0, "", kResult},
        Piped{"PipeThatEndsAtOnceIsAnEmptyDocument", "true | \"$T\" /dev/stdin s.xsl out.txt", 2,
              "Document is empty\n\nurl=/dev/stdin\nline=1\n", "<missing>"},
        // Not found here, so tried beside the executable, where it is not.
        Piped{"DanglingLinkDoesNotCount", "ln -s nowhere l && \"$T\" l s.xsl out.txt", 2,
              "The file cannot be read: No such file or directory\n\nurl=" +
                  std::string(TAVREL_EXE).substr(0, std::string(TAVREL_EXE).rfind('/') + 1) + "l\nline=0\n",
              "<missing>"},
        Piped{"FolderDoesNotCount", "\"$T\" sub s.xsl out.txt", 2,
              "The file cannot be read: No such file or directory\n\nurl=" +
                  std::string(TAVREL_EXE).substr(0, std::string(TAVREL_EXE).rfind('/') + 1) + "sub\nline=0\n",
              "<missing>"}),
    [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Paths longer than PATH_MAX.

// A folder whose full path is `length` bytes long, made a piece at a time,
// and removed with all it holds.
class DeepFolder {
 public:
  // Creates and opens one folder at a time relative to the descriptor of its parent, because a
  // single call with the full path would fail once it exceeds PATH_MAX.
  DeepFolder(const TempDir& root, size_t length) : path_(root.path()) {
    fd_ = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (path_.size() + 1 < length) {
      // A piece is at most 200 bytes, below the usual limit of 255 for one name, and the 1 is for
      // the slash. From a root path of 20 bytes, a length of 4090 takes twenty pieces of 200,
      // reaching 20 + 20 * 201 = 4040, and a last one of 49.
      const std::string part(std::min<size_t>(200, length - path_.size() - 1), path_.size() % 2 ? 'd' : 'e');
      if (mkdirat(fd_, part.c_str(), 0755) != 0) throw std::runtime_error("mkdirat failed");
      const int next = openat(fd_, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      // The parent stays open, since the destructor can reach the deep folders only through these
      // descriptors.
      folders_.push_back(fd_);
      fd_ = next;
      parts_.push_back(part);
      path_ += "/" + part;
    }
  }
  // Empties the innermost folder, then removes the pieces from the inside out, because a folder
  // can be removed only when empty. The object must be declared after its TempDir, so that it is
  // destroyed while the root still exists.
  ~DeepFolder() {
    Empty(fd_);
    close(fd_);
    // The decrement inside the condition lets the unsigned index reach 0 without wrapping round.
    for (size_t i = folders_.size(); i-- > 0;) {
      unlinkat(folders_[i], parts_[i].c_str(), AT_REMOVEDIR);
      close(folders_[i]);
    }
  }
  // The object owns open descriptors; a copy would close them, and remove the folders, a second
  // time.
  DeepFolder(const DeepFolder&) = delete;
  DeepFolder& operator=(const DeepFolder&) = delete;

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  // Returns void because the ASSERT macros return from the function they stand in. A failure here
  // is recorded, but the calling test goes on.
  void Write(const std::string& name, const std::string& bytes) const {
    const int file = openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    ASSERT_EQ(write(file, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(file);
  }
  // Gives "<missing>" for a file that cannot be opened, the same text that the tables expect from
  // ReadFile, so one expected value serves both folders.
  std::string Read(const std::string& name) const {
    const int file = openat(fd_, name.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return "<missing>";
    std::string bytes;
    char buffer[4096];
    for (ssize_t got; (got = read(file, buffer, sizeof buffer)) > 0;) bytes.append(buffer, got);
    close(file);
    return bytes;
  }

 private:
  // Removes what the folder holds: files and empty folders.
  static void Empty(int fd) {
    // closedir also closes the descriptor the stream was made from, so the stream gets a duplicate
    // and `fd` stays usable for the removals below.
    DIR* dir = fdopendir(dup(fd));
    if (!dir) return;
    // Names are collected before anything is removed, because what readdir returns for entries
    // that change during the scan is not specified.
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir))
      if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
    closedir(dir);
    // Each name is first tried as a file; the second call takes over when the first is refused, as
    // it is for a folder.
    for (const std::string& name : names)
      if (unlinkat(fd, name.c_str(), 0) != 0) unlinkat(fd, name.c_str(), AT_REMOVEDIR);
  }

  // For comparing and for building arguments; for long lengths the kernel would refuse it as a
  // single path.
  std::string path_;
  // The innermost folder; its parents are in `folders_`.
  int fd_;
  // Runs in step with `parts_`: folders_[i] is the open parent in which parts_[i] was made.
  std::vector<int> folders_;
  std::vector<std::string> parts_;
};

struct LongPath {
  std::string name;
  std::vector<std::string> args;  // {here} stands for the folder's full path
  int status;
  std::string out;  // out.txt afterwards
};

void PrintTo(const LongPath& c, std::ostream* out) { *out << c.name; }

class LongPaths : public testing::TestWithParam<LongPath> {};

// A folder whose full path is longer than PATH_MAX gives what a short one
// gives: the same status, output and message, the message naming the full
// path.
TEST_P(LongPaths, WorkAsShortOnes) {
  const LongPath& c = GetParam();
  TempDir root;
  // The folder alone still fits in one call, but a file in it does not: sizeof "/in.xml" is 8 with
  // the ending null byte, and 4090 + 8 = 4098 is more than the 4096 of PATH_MAX on Linux.
  const DeepFolder deep(root, 4090);
  ASSERT_GT(deep.path().size() + sizeof "/in.xml", static_cast<size_t>(PATH_MAX));
  const std::map<std::string, std::string> files{{"in.xml", kDoc}, {"s.xsl", kSortXsl}, {"bad.xml", "<doc>\n"}};
  TempDir shallow;
  for (const auto& [name, bytes] : files) {
    deep.Write(name, bytes);
    WriteFile(shallow / name, bytes);
  }
  // The 6 is the length of "{here}". The loop ends only because the folder's path does not itself
  // contain that text.
  auto expand = [](std::string text, const std::string& here) {
    for (size_t at; (at = text.find("{here}")) != std::string::npos;) text.replace(at, 6, here);
    return text;
  };
  // The short run enters its folder by path, the deep one by descriptor; both get the same
  // arguments apart from the expanded folder.
  auto run = [&](const std::string& here, int folder_fd, const std::string& err) {
    std::vector<std::string> command{TAVREL_EXE};
    for (const std::string& arg : c.args) command.push_back(expand(arg, here));
    return Finish(Start(command, here, {}, folder_fd, err));
  };
  TempDir capture;
  EXPECT_EQ(run(shallow.path(), -1, capture / "short"), c.status);
  EXPECT_EQ(run(deep.path(), deep.fd(), capture / "long"), c.status);
  // The short run's message serves as the expected one: the short path is replaced by the deep
  // one, and then the two must agree byte for byte.
  std::string message = ReadFile(capture / "short");
  for (size_t at; (at = message.find(shallow.path())) != std::string::npos;)
    message.replace(at, shallow.path().size(), deep.path());
  EXPECT_EQ(ReadFile(capture / "long"), message);
  // Ties the message to the status, so that two runs which both fail silently, or both print on
  // success, do not pass as equal.
  EXPECT_EQ(c.status == 0, message.empty()) << message;
  EXPECT_EQ(deep.Read("out.txt"), c.out);
  EXPECT_EQ(ReadFile(shallow / "out.txt"), c.out);
  EXPECT_EQ(deep.Read("in.xml"), kDoc);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LongPaths,
    testing::Values(LongPath{"RelativeInputsAndOutput", {"in.xml", "s.xsl", "out.txt"}, 0, kResult},
                    LongPath{"FullPaths", {"{here}/in.xml", "{here}/s.xsl", "{here}/out.txt"}, 0, kResult},
                    LongPath{"NotWellFormedDocument", {"bad.xml", "s.xsl", "out.txt"}, 2, "<missing>"},
                    LongPath{"MissingInputIsTriedBesideTheExecutable", {"none.xml", "s.xsl", "out.txt"}, 2,
                             "<missing>"},
                    LongPath{"MissingOutputFolder", {"in.xml", "s.xsl", "nowhere/out.txt"}, 2, "<missing>"},
                    LongPath{"OutputIsAFolder", {"in.xml", "s.xsl", "{here}/"}, 2, "<missing>"}),
    [](const auto& info) { return info.param.name; });

// Further documents are not written in a folder whose own path is longer
// than PATH_MAX: the run says why, and writes nothing.
TEST(DeepOutputFolder, FurtherDocumentsAreRefusedByName) {
  TempDir root;
  // Here the folder's own path is over the limit, unlike in LongPaths, where only the names of
  // files inside it pass it.
  const DeepFolder deep(root, PATH_MAX + 100);
  deep.Write("in.xml", kDoc);
  deep.Write("s.xsl", Sheet("<xsl:template match=\"/\"><exsl:document href=\"f.txt\" method=\"text\">x"
                            "</exsl:document>y</xsl:template>"));
  TempDir capture;
  EXPECT_EQ(Finish(Start({TAVREL_EXE, "in.xml", "s.xsl", "out.txt"}, deep.path(), {}, deep.fd(), capture / "err")), 2);
  // PATH_MAX counts the ending null byte, so the longest usable path is one byte shorter: 4095
  // where PATH_MAX is 4096.
  const std::string reason = "Further document \"f.txt\" refused: the output file's folder has a path longer than " +
                             std::to_string(PATH_MAX - 1) + " bytes, below which no further documents are written\n";
  const std::string err = ReadFile(capture / "err");
  EXPECT_NE(err.find(reason), std::string::npos) << err;
  // The main result "y" could have been written, yet the refusal of the further document must keep
  // it back too.
  EXPECT_EQ(deep.Read("out.txt"), "<missing>");
  EXPECT_EQ(deep.Read("f.txt"), "<missing>");
}

// ---------------------------------------------------------------------------
// Locks: both kinds on the output and the further documents, a shared lock
// on the inputs while they are read.

enum class Kind { kFlockExclusive, kFlockShared, kLockf, kFcntlRead, kFcntlWrite, kOfdRead, kOfdWrite };

// A lock that this process, another one than tavrel, holds on a file.
class HeldLock {
 public:
  // Opened for reading and writing because a write record lock needs a writable descriptor and a
  // read lock a readable one. Each attempt is non-blocking, so a conflict shows in locked()
  // instead of hanging the test.
  HeldLock(const std::string& path, Kind kind) : fd_(open(path.c_str(), O_RDWR | O_CLOEXEC)) {
    // Zeroed fields matter: start 0 with length 0 covers the whole file however far it grows, and
    // the F_OFD commands require l_pid to be 0.
    struct flock lock {};
    lock.l_whence = SEEK_SET;
    lock.l_type = kind == Kind::kFcntlRead || kind == Kind::kOfdRead ? F_RDLCK : F_WRLCK;
    switch (kind) {
      case Kind::kFlockExclusive: locked_ = flock(fd_, LOCK_EX | LOCK_NB) == 0; break;
      case Kind::kFlockShared: locked_ = flock(fd_, LOCK_SH | LOCK_NB) == 0; break;
      // lockf counts from the current offset, which is 0 right after the open, so length 0 covers
      // the whole file here.
      case Kind::kLockf: locked_ = lockf(fd_, F_TLOCK, 0) == 0; break;
      case Kind::kFcntlRead:
      case Kind::kFcntlWrite: locked_ = fcntl(fd_, F_SETLK, &lock) == 0; break;
      case Kind::kOfdRead:
      case Kind::kOfdWrite: locked_ = fcntl(fd_, F_OFD_SETLK, &lock) == 0; break;
    }
  }
  // Closing releases every kind. For lockf and fcntl locks, closing any other descriptor of the
  // same file in this process would release them too, so a test must not read the locked file
  // itself while the lock is held.
  ~HeldLock() { close(fd_); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  bool locked() const { return locked_; }

 private:
  int fd_;
  bool locked_ = false;
};

struct Locked {
  std::string name;
  std::string file;  // the file that is held locked
  Kind kind;
  int status;
  std::string err;  // after the caption; {root} for the folder
};

void PrintTo(const Locked& c, std::ostream* out) { *out << c.name; }

class LockedFiles : public testing::TestWithParam<Locked> {};

const std::string kBusy = "Resource temporarily unavailable";

// The stylesheet writes out.txt and a further document, part.txt.
TEST_P(LockedFiles, AreLeftAsTheyWere) {
  const Locked& c = GetParam();
  TempDir root;
  WriteFile(root / "in.xml", kDoc);
  WriteFile(root / "s.xsl", Sheet("<xsl:template match=\"/\">main<exsl:document href=\"part.txt\" method=\"text\">"
                                  "part</exsl:document></xsl:template>"));
  WriteFile(root / "out.txt", "old out");
  WriteFile(root / "part.txt", "old part");
  // Read before the lock is taken: opening and closing in.xml here during the lock would drop a
  // process-owned lock on it.
  const std::map<std::string, std::string> before{
      {"in.xml", ReadFile(root / "in.xml")}, {"s.xsl", ReadFile(root / "s.xsl")}, {"out.txt", "old out"},
      {"part.txt", "old part"}};
  // Declared outside the block so that the lock lasts for exactly the run and is gone before the
  // files are read for the checks.
  RunResult result;
  {
    const HeldLock lock(root / c.file, c.kind);
    ASSERT_TRUE(lock.locked());
    result = RunProgram(TAVREL_EXE, {"in.xml", "s.xsl", "out.txt"}, root.path());
  }
  EXPECT_EQ(result.status, c.status);
  std::string err = c.err.empty() ? "" : "Syntax error!\n" + c.err;
  for (size_t at; (at = err.find("{root}")) != std::string::npos;) err.replace(at, 6, root.path());
  EXPECT_EQ(result.err, err);
  // The main output is written before the further document is refused: with part.txt locked the
  // status is 2, yet out.txt holds "main" and part.txt keeps "old part".
  const bool written = c.status == 0 || c.file == "part.txt";
  EXPECT_EQ(ReadFile(root / "out.txt"), written ? "main" : "old out");
  EXPECT_EQ(ReadFile(root / "part.txt"), c.status == 0 ? "part" : "old part");
  EXPECT_EQ(ReadFile(root / "in.xml"), before.at("in.xml"));
}

// Any lock on a file to be written leads to refusal, a shared one included.
Locked OutputHeld(const std::string& name, Kind kind, const std::string& file = "out.txt") {
  return Locked{name, file, kind, 2, "Cannot create file \"{root}/" + file + "\". " + kBusy + "\n"};
}

// For locks that exclude readers. The message has line=0, as the file is refused before a line is
// parsed.
Locked InputHeld(const std::string& name, Kind kind, const std::string& file = "in.xml") {
  return Locked{name, file, kind, 2, "The file cannot be read: " + kBusy + "\n\nurl={root}/" + file + "\nline=0\n"};
}

// The last three cases hold shared or read locks on inputs, which go together with other readers,
// so the run succeeds. The same kinds on an output are refused in the cases above.
INSTANTIATE_TEST_SUITE_P(
    Table, LockedFiles,
    testing::Values(OutputHeld("OutputUnderFlock", Kind::kFlockExclusive),
                    OutputHeld("OutputUnderSharedFlock", Kind::kFlockShared),
                    OutputHeld("OutputUnderLockf", Kind::kLockf),
                    OutputHeld("OutputUnderFcntlReadLock", Kind::kFcntlRead),
                    OutputHeld("OutputUnderFcntlWriteLock", Kind::kFcntlWrite),
                    OutputHeld("OutputUnderOpenFileDescriptionLock", Kind::kOfdRead),
                    OutputHeld("FurtherDocumentUnderLockf", Kind::kLockf, "part.txt"),
                    OutputHeld("FurtherDocumentUnderFlock", Kind::kFlockShared, "part.txt"),
                    InputHeld("DocumentUnderFlock", Kind::kFlockExclusive),
                    InputHeld("DocumentUnderFcntlWriteLock", Kind::kFcntlWrite),
                    InputHeld("DocumentUnderOpenFileDescriptionLock", Kind::kOfdWrite),
                    InputHeld("StylesheetUnderLockf", Kind::kLockf, "s.xsl"),
                    Locked{"DocumentUnderSharedFlockIsRead", "in.xml", Kind::kFlockShared, 0, ""},
                    Locked{"DocumentUnderFcntlReadLockIsRead", "in.xml", Kind::kFcntlRead, 0, ""},
                    Locked{"StylesheetUnderOpenFileDescriptionReadLockIsRead", "s.xsl", Kind::kOfdRead, 0, ""}),
    [](const auto& info) { return info.param.name; });

// While one tavrel reads a document, another one that would write it is
// refused: the reader gets one version, whole. The reader waits inside the
// document for an external entity from a FIFO, so the second run falls in
// the middle of the read.
TEST(LockedFiles, DocumentBeingReadIsNotWrittenMeanwhile) {
  TempDir root;
  // The entity stands between the two items, so the sorted result "abc" proves that the reader
  // took in the text sent through the FIFO.
  const std::string doc = "<!DOCTYPE doc [<!ENTITY e SYSTEM \"entity\">]>\n<doc><item>b</item>&e;<item>a</item></doc>\n";
  WriteFile(root / "in.xml", doc);
  WriteFile(root / "s.xsl", kSortXsl);
  WriteFile(root / "new.xml", "<doc><item>z</item></doc>");
  ASSERT_EQ(mkfifo((root / "entity").c_str(), 0600), 0);
  TempDir capture;
  const Child reader = Start({TAVREL_EXE, "in.xml", "s.xsl", "out.txt"}, root.path(), {}, -1, capture / "err");
  // A FIFO opens for writing once its reader has it open.
  int entity = -1;
  // Without a reader this non-blocking open fails at once instead of waiting, so a reader that
  // died cannot hang the test. 5000 tries 2 ms apart give it about 10 seconds.
  for (int i = 0; i < 5000 && entity < 0; ++i) {
    entity = open((root / "entity").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (entity < 0) usleep(2000);
  }
  ASSERT_GE(entity, 0);
  // Runs to its end while the reader still waits for the entity, so the refusal is met in the
  // middle of the read. Had it been let through, in.xml would have been replaced by "z".
  const RunResult writer = RunProgram(TAVREL_EXE, {"new.xml", "s.xsl", "in.xml"}, root.path());
  const std::string item = "<item>c</item>";
  EXPECT_EQ(write(entity, item.data(), item.size()), static_cast<ssize_t>(item.size()));
  // Gives the reader the end of the entity. It has to come before Finish, or the reader would wait
  // for more until the timeout kills it.
  close(entity);
  EXPECT_EQ(Finish(reader), 0) << ReadFile(capture / "err");
  EXPECT_EQ(writer.status, 2);
  EXPECT_EQ(writer.err, "Syntax error!\nCannot create file \"" + (root / "in.xml") + "\". " + kBusy + "\n");
  EXPECT_EQ(ReadFile(root / "in.xml"), doc);
  EXPECT_EQ(ReadFile(root / "out.txt"), "abc");
}

// ---------------------------------------------------------------------------
// Limits set with prlimit: file size, stack and address space.

const std::string kPrlimit = "/usr/bin/prlimit";

// Consecutive numbers, one to a line, cut to exactly `size` bytes, even within a number:
// Numbered(5) is "0\n1\n2".
std::string Numbered(size_t size) {
  std::string text;
  for (int i = 0; text.size() < size; ++i) text += std::to_string(i) + "\n";
  text.resize(size);
  return text;
}

// A write past the file-size limit fails as a full disk does, before any
// file is touched: a new file is not made, an existing one keeps its bytes,
// and a further document that does not fit is named.
TEST(Limits, FileSizeEndsInStreamWriteError) {
  TempDir root;
  // 3 MiB of text against a limit of 1 MiB, so the result cannot fit, while "main" in the other
  // stylesheet does.
  const std::string text = Numbered(3 << 20);
  WriteFile(root / "in.xml", "<doc>" + text + "</doc>");
  WriteFile(root / "main.xsl", Sheet("<xsl:template match=\"/\"><xsl:value-of select=\"doc\"/></xsl:template>"));
  WriteFile(root / "part.xsl", Sheet("<xsl:template match=\"/\">main<exsl:document href=\"part.txt\" "
                                     "method=\"text\"><xsl:value-of select=\"doc\"/></exsl:document></xsl:template>"));
  const std::string fsize = "--fsize=" + std::to_string(1 << 20);
  // Compared after the run, so that neither out.txt nor a temporary file may remain.
  const std::vector<std::string> before = ListDir(root.path());
  RunResult result = RunProgram(kPrlimit, {fsize, TAVREL_EXE, "in.xml", "main.xsl", "out.txt"}, root.path());
  // A write past this limit also raises SIGXFSZ, whose default action kills the process; status 2
  // with a message shows that the run ended by itself.
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "Syntax error!\nStream write error\n");
  EXPECT_EQ(ListDir(root.path()), before);

  WriteFile(root / "out.txt", "old");
  result = RunProgram(kPrlimit, {fsize, TAVREL_EXE, "in.xml", "main.xsl", "out.txt"}, root.path());
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "Syntax error!\nStream write error\n");
  EXPECT_EQ(ReadFile(root / "out.txt"), "old");

  WriteFile(root / "part.txt", "old part");
  result = RunProgram(kPrlimit, {fsize, TAVREL_EXE, "in.xml", "part.xsl", "out.txt"}, root.path());
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err,
            "Syntax error!\nStream write error in further document \"" + (root / "part.txt") + "\"\n");
  // The main output fits and replaces the "old" of the step before; only the document that is too
  // large keeps its earlier bytes.
  EXPECT_EQ(ReadFile(root / "out.txt"), "main");
  EXPECT_EQ(ReadFile(root / "part.txt"), "old part");
}

// The pair holds the test's name and the body of the stylesheet.
class StackLimit : public testing::TestWithParam<std::pair<std::string, std::string>> {};

// libxslt's limit on recursion ends a runaway stylesheet with its message
// whatever the stack limit: 1 MiB is less than the limit needs.
TEST_P(StackLimit, RecursionEndsInItsMessage) {
  TempDir root;
  WriteFile(root / "in.xml", kDoc);
  WriteFile(root / "s.xsl", Sheet(GetParam().second));
  const RunResult result =
      RunProgram(kPrlimit, {"--stack=1048576", TAVREL_EXE, "in.xml", "s.xsl", "out.txt"}, root.path());
  // The message is cut to 300 bytes, as a report on deep recursion can be very long.
  EXPECT_EQ(result.status, 2) << result.err.substr(0, 300);
  EXPECT_TRUE(result.err.starts_with("Syntax error!\nruntime error: ")) << result.err.substr(0, 300);
  EXPECT_NE(result.err.find("A potential infinite template recursion was detected"), std::string::npos)
      << result.err.substr(0, 300);
  EXPECT_FALSE(Exists(root / "out.txt"));
}

// Three ways into endless recursion: a named template, templates applied inside nested
// instructions, which stack several levels per round, and a function called from XPath. None can
// stop by itself: the function's test for $n below 0 starts at 0 and counts up.
INSTANTIATE_TEST_SUITE_P(
    Stylesheets, StackLimit,
    testing::Values(
        std::pair<std::string, std::string>{
            "CallTemplate",
            "<xsl:template match=\"/\"><xsl:call-template name=\"r\"/></xsl:template>"
            "<xsl:template name=\"r\"><xsl:param name=\"n\" select=\"0\"/><xsl:call-template name=\"r\">"
            "<xsl:with-param name=\"n\" select=\"$n + 1\"/></xsl:call-template></xsl:template>"},
        std::pair<std::string, std::string>{
            "ApplyTemplatesInNestedInstructions",
            "<xsl:template match=\"/\"><xsl:apply-templates select=\"doc\"/></xsl:template>"
            "<xsl:template match=\"doc\"><xsl:param name=\"n\" select=\"0\"/><e><xsl:if test=\"true()\">"
            "<xsl:for-each select=\".\"><xsl:variable name=\"v\" select=\"concat($n, 'x')\"/>"
            "<xsl:apply-templates select=\".\"><xsl:with-param name=\"n\" select=\"$n + 1\"/>"
            "</xsl:apply-templates></xsl:for-each></xsl:if></e></xsl:template>"},
        std::pair<std::string, std::string>{
            "ExsltFunction",
            "<func:function name=\"f:r\"><xsl:param name=\"n\"/><xsl:choose><xsl:when test=\"$n &lt; 0\">"
            "<func:result select=\"0\"/></xsl:when><xsl:otherwise><func:result select=\"f:r($n + 1) + 1\"/>"
            "</xsl:otherwise></xsl:choose></func:function>"
            "<xsl:template match=\"/\"><xsl:value-of select=\"f:r(0)\"/></xsl:template>"}),
    [](const auto& info) { return info.param.first; });

// Memory that runs out in the parser or in the transformation is "Not
// enough memory", with the url for a document; never another text, a crash
// or a wrong result reported as success.
TEST(Limits, AddressSpaceEndsInNotEnoughMemory) {
#ifdef TAVREL_SANITIZED
  GTEST_SKIP() << "the sanitizers' shadow memory needs more address space than any such limit";
#endif
  TempDir root;
  std::string doc = "<doc>\n";
  // The text alone is about 30 MiB; the test relies on the tree built from it needing far more,
  // past the 200 MiB limit.
  for (int i = 0; doc.size() < (30 << 20); ++i) doc += "<item n=\"" + std::to_string(i) + "\">text</item>\n";
  WriteFile(root / "big.xml", doc + "</doc>\n");
  WriteFile(root / "in.xml", kDoc);
  // Copies every node, so a run that did get through would produce a large result; the method is
  // xml here instead of the default text.
  WriteFile(root / "id.xsl", Sheet("<xsl:template match=\"@*|node()\"><xsl:copy><xsl:apply-templates "
                                   "select=\"@*|node()\"/></xsl:copy></xsl:template>",
                                   "method=\"xml\""));
  // Doubles a string 28 times: 256 MiB.
  WriteFile(root / "double.xsl",
            Sheet("<xsl:template match=\"/\"><xsl:call-template name=\"d\"><xsl:with-param name=\"s\" "
                  "select=\"'x'\"/><xsl:with-param name=\"n\" select=\"28\"/></xsl:call-template></xsl:template>"
                  "<xsl:template name=\"d\"><xsl:param name=\"s\"/><xsl:param name=\"n\"/><xsl:choose>"
                  "<xsl:when test=\"$n &gt; 0\"><xsl:call-template name=\"d\"><xsl:with-param name=\"s\" "
                  "select=\"concat($s, $s)\"/><xsl:with-param name=\"n\" select=\"$n - 1\"/></xsl:call-template>"
                  "</xsl:when><xsl:otherwise><xsl:value-of select=\"string-length($s)\"/></xsl:otherwise>"
                  "</xsl:choose></xsl:template>"));
  const std::string limit = "--as=" + std::to_string(200 << 20);
  RunResult result = RunProgram(kPrlimit, {limit, TAVREL_EXE, "big.xml", "id.xsl", "out.xml"}, root.path());
  EXPECT_EQ(result.status, 2);
  // Only the start is compared, because the line at which memory runs out is not fixed.
  EXPECT_TRUE(result.err.starts_with("Syntax error!\nNot enough memory\n\nurl=" + (root / "big.xml") + "\nline="))
      << result.err;
  EXPECT_FALSE(Exists(root / "out.xml"));

  // The document is tiny, so memory can run out only in the transformation: 2 to the power of 28
  // is 268435456 bytes, more than the whole limit of 209715200. No document is at fault, so the
  // message has no url.
  result = RunProgram(kPrlimit, {limit, TAVREL_EXE, "in.xml", "double.xsl", "out.txt"}, root.path());
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "Syntax error!\nNot enough memory\n");
  EXPECT_FALSE(Exists(root / "out.txt"));
}

}  // namespace
