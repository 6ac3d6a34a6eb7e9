/*
 * Gives the tests throwaway folders, file access, a way to run a program under a time limit, and
 * compressed input data. RunProgram is the centre: it starts a child with a filtered environment,
 * catches both output streams in a TempDir of its own and hands them back with status, time and
 * memory use. ExpectScriptCase and RunBothPaths are built on it. Trouble in the set-up is thrown
 * as an exception, whereas an unreadable file comes back from ReadFile as the text "<missing>", so
 * that tests can compare it like any content.
 */
#include "test_support.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <lzma.h>
#include <zlib.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

extern char** environ;

TempDir::TempDir() {
  const char* base = getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp writes the final name over the X's in place, so the
  // pattern has to be a writable string.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/tavrel-test-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The overload with an error code keeps the destructor from throwing when something cannot be
  // removed.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << bytes;
  if (!file) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return "<missing>";
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

bool Exists(const std::string& path) {
  // lstat does not follow links, so a symbolic link whose target is gone still exists here.
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

void MakeDirs(const std::string& path) { std::filesystem::create_directories(path); }

std::vector<std::string> ListDir(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // The order in which a directory is read is unspecified; sorting lets tests compare with a fixed
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& folder, const std::map<std::string, std::string>& env,
                     double timeout) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    const std::string variable = *entry;
    const std::string name = variable.substr(0, variable.find('='));
    // Locale and display settings of whoever runs the tests must not change results. Names given
    // in `env` are dropped here too, so that the child gets one value for each and not the
    // inherited one beside it.
    if (name == "LANG" || name == "LANGUAGE" || name.rfind("LC_", 0) == 0 || name == "DISPLAY" ||
        name == "WAYLAND_DISPLAY" || env.count(name))
      continue;
    environment.push_back(variable);
  }
  for (const auto& [name, value] : env) environment.push_back(name + "=" + value);

  // Kept apart from `folder`, so that a test listing its folder sees no capture files.
  TempDir capture;
  const std::string out = capture / "out";
  const std::string err = capture / "err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // File actions run in the order they were added: the captures are opened first, and then the
  // child changes folder.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());

  // argv and envp hold pointers into `program`, `args` and `environment`, which must stay
  // unchanged until the child is started.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);

  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number instead of setting errno.
  if (spawned != 0) throw std::runtime_error("cannot start " + program + ": " + strerror(spawned));
  int status = 0;
  struct rusage usage {};
  // Polls every 2 ms, since wait4 itself has no time limit. After the limit the child is killed
  // once, and the loop goes on until it is reaped, so no zombie stays behind and `usage` is filled
  // in.
  for (bool killed = false;;) {
    const pid_t done = wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) throw std::runtime_error("wait4 failed");
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    if (!killed && spent.count() > timeout) {
      kill(pid, SIGKILL);
      killed = true;
    }
    usleep(2000);
  }
  RunResult result;
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.max_rss_kb = usage.ru_maxrss;
  // Death by a signal is reported the way a shell does it: a run killed at the time limit gives
  // 128 + 9 = 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = ReadFile(out);
  result.err = ReadFile(err);
  return result;
}

const std::string& TestLocales(const std::vector<std::string>& more) {
  // Both statics last until the test program ends, so each locale is built once per process, and
  // the returned reference stays valid between tests.
  static const TempDir folder;
  static std::set<std::string> made;
  std::vector<std::string> names{"en_US.ISO-8859-1"};
  names.insert(names.end(), more.begin(), more.end());
  for (const std::string& name : names) {
    if (made.count(name)) continue;
    // "en_US.ISO-8859-1" is split at the first dot into the locale source en_US and the character
    // map ISO-8859-1.
    const size_t dot = name.find('.');
    const std::string command = "localedef -i " + name.substr(0, dot) + " -f " + name.substr(dot + 1) +
                                " " + (folder / name) + " >/dev/null 2>&1";
    // localedef may warn with a non-zero status; the files it made are what count.
    std::system(command.c_str());
    if (!Exists(folder / (name + "/LC_CTYPE")))
      throw std::runtime_error("localedef could not make " + name + " (package locales)");
    made.insert(name);
  }
  return folder.path();
}

std::string Gzip(const std::string& text, int level) {
  z_stream zip{};
  // 15 is the largest window; adding 16 makes zlib write a gzip header and trailer instead of its
  // own.
  if (deflateInit2(&zip, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2 failed");
  // With room for the worst case, a single deflate call with Z_FINISH can complete the stream.
  std::string out(deflateBound(&zip, text.size()), '\0');
  zip.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  zip.avail_in = static_cast<uInt>(text.size());
  zip.next_out = reinterpret_cast<Bytef*>(out.data());
  zip.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&zip, Z_FINISH);
  out.resize(zip.total_out);
  deflateEnd(&zip);
  if (status != Z_STREAM_END) throw std::runtime_error("deflate failed");
  return out;
}

std::string Xz(const std::string& text, bool alone) {
  lzma_stream xz = LZMA_STREAM_INIT;
  lzma_options_lzma options;
  lzma_lzma_preset(&options, 6);
  // `alone` selects the older .lzma format, otherwise the result is an .xz stream with a CRC64
  // check.
  if ((alone ? lzma_alone_encoder(&xz, &options) : lzma_easy_encoder(&xz, 6, LZMA_CHECK_CRC64)) != LZMA_OK)
    throw std::runtime_error("no lzma encoder");
  // Data that does not compress grows a little, hence the extra room. If it were not enough, the
  // status would not be LZMA_STREAM_END and the function would throw.
  std::string out(text.size() + 4096, '\0');
  xz.next_in = reinterpret_cast<const uint8_t*>(text.data());
  xz.avail_in = text.size();
  xz.next_out = reinterpret_cast<uint8_t*>(out.data());
  xz.avail_out = out.size();
  const lzma_ret status = lzma_code(&xz, LZMA_FINISH);
  out.resize(xz.total_out);
  lzma_end(&xz);
  if (status != LZMA_STREAM_END) throw std::runtime_error("lzma_code failed");
  return out;
}

void PrintTo(const ScriptCase& c, std::ostream* out) { *out << c.name; }

void ExpectScriptCase(const ScriptCase& c, const TempDir& folder, const std::string& tavrel) {
  // The script reaches the program as $T. The single quotes keep spaces in its path intact, but
  // the path itself must not contain one.
  const RunResult result = RunProgram("/bin/bash", {"-c", "T='" + tavrel + "'; " + c.script}, folder.path(), {}, 30);
  EXPECT_EQ(result.status, c.status) << result.err;
  // An empty `err` in the case means that nothing at all may appear on standard error; otherwise
  // the caption is put in front.
  std::string err = c.err.empty() ? "" : "Syntax error!\n" + c.err;
  for (size_t at; (at = err.find("{root}")) != std::string::npos;) err.replace(at, 6, folder.path());
  EXPECT_EQ(result.err, err);
  EXPECT_EQ(ReadFile(folder / "out.txt"), c.out);
}

BothPaths RunBothPaths(const TempDir& dir, const std::string& seams) {
  // Same inputs, two output names: the second run does not overwrite the first, and the caller can
  // compare both files as well as both results.
  return {RunProgram(seams, {"in.xml", "style.xsl", "fast.out"}, dir.path()),
          RunProgram(seams, {"in.xml", "style.xsl", "own.out"}, dir.path(), {{"TAVREL_TEST_NO_FAST_PATHS", "1"}})};
}
