// Run-time services: the command line, the executable's path, paths and
// files, text formatting, resource strings and the user's character set.
// Text is UTF-8; paths are the bytes the user typed.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>

// Looks `name` up in a library opened with dlopen; false when it is missing.
template <class F>
bool Resolve(void* library, const char* name, F*& entry) {
  entry = reinterpret_cast<F*>(dlsym(library, name));
  return entry != nullptr;
}

// Readies the process before anything else runs: standard input, output and
// error that are closed get /dev/null, so that no file opened later takes
// their numbers (a message for a closed standard error goes nowhere), and a
// write past the file-size limit fails instead of killing the process.
void PrepareProcess();

// Runs `work` with at least the 8 MiB of stack that libxslt's limits on
// recursion are made for, whatever the stack limit of the process: on the
// calling thread when its limit allows that, else on a thread of its own,
// waited for (on the calling thread when no thread can be had).
void RunOnLargeStack(const std::function<void()>& work);

// The command line as main received it; ParamStr(0) is the program's name.
void SetCommandLine(int argc, char** argv);
int ParamCount();
// Argument `n`; empty when there is no such argument.
std::string ParamStr(int n);

// The full path of the running executable; empty when the system cannot tell.
std::string GetModuleFileName();

// `path` joined to `folder` when relative, as a full path to what the kernel
// opens for it: empty and `.` segments go, a `/` at the end (or `/.`) stays as
// a trailing `/`, and each `..` becomes the parent of the real path before it
// (links followed, so never a lexical fold past a link). A `..` the kernel
// cannot take (the part before it is missing or no folder) is kept, and the
// result opens nothing, as the argument does. Touches the file system only
// for `..`.
std::string ExpandPath(std::string_view folder, std::string_view path);
// ExpandPath against the current folder; a relative `path` as it is when the
// current folder no longer has a name.
std::string GetFullPathNameW(const std::string& path);

// stat(2) of `path`, links followed, also when it is longer than PATH_MAX.
bool StatPath(const std::string& path, struct stat* info);

// True when `path` names something that reads as a file, following links: a
// regular file, a FIFO or a character device (a pipe as /dev/stdin).
bool FileExists(const std::string& path);

// open(2) of `path`, also when it is longer than the kernel takes in one call
// (PATH_MAX): the folders are then walked a piece at a time.
int OpenPath(const std::string& path, int flags, mode_t mode = 0);

// Locks the whole file open as `fd` with both kinds of advisory lock, flock
// and an open-file-description lock (which conflicts with lockf and fcntl
// record locks), exclusive for writing or shared for reading, without
// waiting. False with errno EWOULDBLOCK when another process holds a lock
// that conflicts; a file system without locks leaves the file unlocked.
bool LockFile(int fd, bool exclusive);

// `text` less its trailing characters U+0000 to U+0020 and full stops.
std::string TrimTrailing(std::string text);

// printf-style formatting into a string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same for arguments already gathered; `args` is used up.
std::string FormatList(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// The system's text for an errno value.
std::string SysErrorMessage(int error);

// The text of resource string `id`.
std::string LoadResString(int id);

// An open file descriptor, closed when the holder goes.
class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { Close(); }
  explicit operator bool() const { return fd_ >= 0; }
  int get() const { return fd_; }
  // Hands the descriptor over to the caller.
  int Release() { return std::exchange(fd_, -1); }
  // Returns false, with errno set, when the system reports a failure.
  bool Close();

 private:
  int fd_;
};

// The folder that holds the last part of `path`, and that part, for the
// *at calls: the current folder and `path` itself when the kernel takes it
// whole; for a longer path a descriptor of a folder part-way down, reached a
// piece at a time, and what lies below it.
class PathAt {
 public:
  explicit PathAt(const std::string& path);
  PathAt(const PathAt&) = delete;
  PathAt& operator=(const PathAt&) = delete;

  // AT_FDCWD or a descriptor of a folder; -1, with errno set, when a folder
  // on the way cannot be reached.
  int folder() const { return folder_; }
  const char* rest() const { return rest_.c_str(); }

 private:
  void Fail();

  std::optional<FileHandle> owned_;
  int folder_ = AT_FDCWD;
  std::string rest_;
};

// Writes all of `data`, continuing short writes. Returns false when a write
// stores nothing.
bool WriteAll(int fd, const char* data, size_t size);

// The character set of the user's locale (LC_ALL, then LC_CTYPE, then LANG),
// by the name that iconv and an XML or HTML encoding label accept
// ("ISO-8859-1", "windows-1252", "EUC-JP"); "UTF-8" for the plain C/POSIX
// locale and for a locale the system lacks.
std::string GetACP();
bool IsUtf8(std::string_view codeset);
// `utf8` in `codeset`: best fit for what the set cannot hold, else `?`.
// A set iconv does not know leaves the text as it is.
std::string ConvertToCodePage(std::string_view utf8, const std::string& codeset);
// `bytes` in `codeset` as UTF-8; a byte that is not in the set becomes `?`. A
// set iconv does not know leaves the bytes as they are.
std::string ConvertFromCodePage(std::string_view bytes, const std::string& codeset);
