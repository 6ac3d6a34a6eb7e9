#include "platform/runtime.h"

#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <limits.h>
#include <locale.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "resources/string_table.h"

namespace {

int Argc = 0;
char** Argv = nullptr;

// The name of the LC_CTYPE locale the user chose, or null for the plain
// C/POSIX locale.
const char* UserLocaleName() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* name = getenv(variable);
    if (name && *name) return strcmp(name, "C") == 0 || strcmp(name, "POSIX") == 0 ? nullptr : name;
  }
  return nullptr;
}

// True for a name such as en_US.UTF-8 or de_DE.utf8@euro.
bool NamesUtf8(std::string_view name) {
  const size_t dot = name.find('.');
  if (dot == std::string_view::npos) return false;
  std::string codeset;
  for (const char c : name.substr(dot + 1, name.find('@', dot) - dot - 1))
    if (c != '-') codeset += static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return codeset == "utf8";
}

// The LC_CTYPE locale the user chose, or null for the plain C/POSIX locale and
// for a locale that is not installed (the C library falls back to C then).
locale_t NewUserLocale() {
  const char* name = UserLocaleName();
  return name ? newlocale(LC_CTYPE_MASK, name, nullptr) : nullptr;
}

class ScopedLocale {
 public:
  ScopedLocale() : locale_(NewUserLocale()) {}
  ~ScopedLocale() {
    if (locale_) freelocale(locale_);
  }
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;
  locale_t get() const { return locale_; }

 private:
  locale_t locale_;
};

class IconvHandle {
 public:
  IconvHandle(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~IconvHandle() {
    if (*this) iconv_close(cd_);
  }
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;
  explicit operator bool() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

// Length of the UTF-8 sequence that starts with `lead`; 1 for a stray byte.
size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// What the kernel opens for `prefix/..`: the parent of the folder that
// `prefix` names once its links are followed, not `prefix` less its last
// segment. When the kernel cannot go there (`prefix` missing, not a folder,
// not searchable), `prefix/..` stays as it is, so that it opens nothing either.
std::string ParentFolder(const std::string& prefix) {
  std::string dots = prefix + "/..";
  struct stat info;
  if (stat(dots.c_str(), &info) != 0) return dots;
  const std::unique_ptr<char, decltype(&free)> real(realpath(dots.c_str(), nullptr), &free);
  if (!real) return dots;
  return strcmp(real.get(), "/") == 0 ? std::string() : std::string(real.get());
}

// `in` converted through `cd`; a sequence that cannot be converted becomes one
// `?`, its length told by `sequence_length` of its first byte.
std::string Recode(iconv_t cd, std::string_view in_text, size_t (*sequence_length)(unsigned char)) {
  std::string result(in_text.size() + 16, '\0');
  char* in = const_cast<char*>(in_text.data());
  size_t in_left = in_text.size();
  size_t done = 0;
  for (bool finished = false; !finished;) {
    char* out = result.data() + done;
    size_t out_left = result.size() - done;
    // Once the input is used up, one more call ends a stateful encoding's
    // last shift sequence.
    const bool flushing = in_left == 0;
    const size_t converted = flushing ? iconv(cd, nullptr, nullptr, &out, &out_left)
                                      : iconv(cd, &in, &in_left, &out, &out_left);
    done = result.size() - out_left;
    if (converted != static_cast<size_t>(-1)) {
      finished = flushing;
    } else if (errno == E2BIG) {
      result.resize(result.size() * 2);
    } else if (flushing) {
      finished = true;
    } else {
      const size_t skip = std::min(in_left, sequence_length(static_cast<unsigned char>(*in)));
      in += skip;
      in_left -= skip;
      if (done == result.size()) result.resize(result.size() * 2);
      result[done++] = '?';
    }
  }
  result.resize(done);
  return result;
}

// The C library's name of a character set as XML labels and iconv know it:
// its IANA name where the two differ.
std::string CharsetLabel(std::string_view codeset) {
  if (codeset == "ANSI_X3.4-1968") return "US-ASCII";
  // CP1250 to CP1258.
  if (codeset.size() == 6 && codeset.starts_with("CP125")) return "windows-" + std::string(codeset.substr(2));
  return std::string(codeset);
}

// libxslt stops a recursion at 3,000 nested sequence constructors (and
// 1,000 nested EXSLT functions), limits made for the 8 MiB stack of a
// usual main thread; a smaller stack limit (ulimit -s) would crash before
// they are reached.
constexpr rlim_t kStack = rlim_t{8} << 20;

// A lock refused because another process holds one; anything else means the
// file system cannot lock.
bool HeldElsewhere(int error) { return error == EWOULDBLOCK || error == EAGAIN || error == EACCES; }

}  // namespace

PathAt::PathAt(const std::string& path) : rest_(path) {
  if (path.size() < PATH_MAX) return;
  size_t at = 0;
  if (path.front() == '/') {
    folder_ = owned_.emplace(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)).get();
    if (folder_ < 0) {
      Fail();
      return;
    }
    at = path.find_first_not_of('/');
  }
  while (at != std::string::npos && path.size() - at >= PATH_MAX) {
    // The longest run of whole parts that the kernel takes.
    const size_t end = path.rfind('/', at + PATH_MAX - 1);
    if (end == std::string::npos || end <= at) {
      errno = ENAMETOOLONG;
      Fail();
      return;
    }
    const int next = openat(folder_, path.substr(at, end - at).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int error = errno;
    folder_ = owned_.emplace(next).get();
    errno = error;
    if (folder_ < 0) {
      Fail();
      return;
    }
    at = path.find_first_not_of('/', end);
  }
  // A path that ends in `/` names the folder itself.
  rest_ = at == std::string::npos ? "." : path.substr(at);
}

void PathAt::Fail() {
  const int error = errno;
  owned_.reset();
  folder_ = -1;
  errno = error;
}

void PrepareProcess() {
  // open takes the lowest free number: a closed 0, 1 or 2 is filled in order.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int null = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) close(null);
  }
  signal(SIGXFSZ, SIG_IGN);
}

void RunOnLargeStack(const std::function<void()>& work) {
  // The calling thread's own stack where it may grow far enough: a thread's
  // stack is mapped whole, which a limit on the address space would count.
  struct rlimit limit;
  if (getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= kStack)
    return work();
  struct Task {
    const std::function<void()>& work;
    std::exception_ptr failure;
  } task{work, nullptr};
  const auto run = [](void* argument) -> void* {
    auto* self = static_cast<Task*>(argument);
    try {
      self->work();
    } catch (...) {
      self->failure = std::current_exception();
    }
    return nullptr;
  };
  pthread_attr_t attributes;
  pthread_t thread;
  bool started = false;
  if (pthread_attr_init(&attributes) == 0) {
    started = pthread_attr_setstacksize(&attributes, kStack) == 0 &&
              pthread_create(&thread, &attributes, run, &task) == 0;
    pthread_attr_destroy(&attributes);
  }
  if (!started) return work();
  pthread_join(thread, nullptr);
  if (task.failure) std::rethrow_exception(task.failure);
}

void SetCommandLine(int argc, char** argv) {
  Argc = argc;
  Argv = argv;
}

int ParamCount() { return Argc > 0 ? Argc - 1 : 0; }

std::string ParamStr(int n) { return n >= 0 && n < Argc ? Argv[n] : std::string(); }

std::string GetModuleFileName() {
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return {};
    if (static_cast<size_t>(length) < buffer.size()) return std::string(buffer.data(), length);
    buffer.resize(buffer.size() * 2);
  }
}

std::string ExpandPath(std::string_view folder, std::string_view path) {
  std::string whole;
  if (path.empty() || path.front() != '/') {
    whole.assign(folder);
    whole += '/';
  }
  whole += path;

  std::string result;  // no trailing `/`; empty for the root
  std::string_view rest = whole;
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      result = ParentFolder(result);
      continue;
    }
    result += '/';
    result += segment;
  }
  // `name/` and `name/.` open only a folder: the `/` keeps a file named so
  // from counting.
  const bool names_a_folder = path.ends_with('/') || path.ends_with("/.");
  if (result.empty() || names_a_folder) result += '/';
  return result;
}

std::string GetFullPathNameW(const std::string& path) {
  std::vector<char> buffer(4096);
  while (!getcwd(buffer.data(), buffer.size())) {
    // A current folder that was removed has no name; a relative path is then
    // left as it is, and every later call resolves it against that folder.
    if (errno != ERANGE) return path;
    buffer.resize(buffer.size() * 2);
  }
  return ExpandPath(buffer.data(), path);
}

bool StatPath(const std::string& path, struct stat* info) {
  const PathAt at(path);
  return at.folder() != -1 && fstatat(at.folder(), at.rest(), info, 0) == 0;
}

bool FileExists(const std::string& path) {
  struct stat info;
  return StatPath(path, &info) && (S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode));
}

int OpenPath(const std::string& path, int flags, mode_t mode) {
  const PathAt at(path);
  return at.folder() == -1 ? -1 : openat(at.folder(), at.rest(), flags, mode);
}

bool LockFile(int fd, bool exclusive) {
  if (flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0 && HeldElsewhere(errno)) {
    errno = EWOULDBLOCK;
    return false;
  }
  struct flock lock {};
  lock.l_type = exclusive ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;  // from the start to the end, however far it grows
  if (fcntl(fd, F_OFD_SETLK, &lock) != 0 && HeldElsewhere(errno)) {
    errno = EWOULDBLOCK;
    return false;
  }
  return true;
}

std::string TrimTrailing(std::string text) {
  size_t end = text.size();
  while (end > 0) {
    const auto c = static_cast<unsigned char>(text[end - 1]);
    if (c > 0x20 && c != '.') break;
    --end;
  }
  text.resize(end);
  return text;
}

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string result = FormatList(format, args);
  va_end(args);
  return result;
}

std::string FormatList(const char* format, va_list args) {
  // Most texts fit here, which saves measuring them first.
  char small[512];
  va_list again;
  va_copy(again, args);
  const int length = vsnprintf(small, sizeof small, format, args);
  std::string text;
  if (length >= 0 && static_cast<size_t>(length) < sizeof small) {
    text.assign(small, length);
  } else if (length >= 0) {
    text.assign(length + 1, '\0');
    vsnprintf(text.data(), text.size(), format, again);
    text.resize(length);
  }
  va_end(again);
  return text;
}

std::string SysErrorMessage(int error) { return strerror(error); }

std::string LoadResString(int id) { return StringTableEntry(id); }

bool FileHandle::Close() {
  if (fd_ < 0) return true;
  const int result = close(fd_);
  fd_ = -1;
  // After EINTR the descriptor is gone on Linux and the data has been handed
  // over; only other errors mean it may not reach the file.
  return result == 0 || errno == EINTR;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

std::string GetACP() {
  // A name that says UTF-8 means UTF-8 whether or not it is installed: no
  // need to load it.
  const char* name = UserLocaleName();
  if (!name || NamesUtf8(name)) return "UTF-8";
  const ScopedLocale locale;
  if (!locale.get()) return "UTF-8";
  return CharsetLabel(nl_langinfo_l(CODESET, locale.get()));
}

bool IsUtf8(std::string_view codeset) { return codeset == "UTF-8" || codeset == "utf8"; }

std::string ConvertToCodePage(std::string_view utf8, const std::string& codeset) {
  if (IsUtf8(codeset)) return std::string(utf8);
  // Transliteration follows the user's locale, as best fit does on a desktop.
  const ScopedLocale locale;
  const locale_t previous = locale.get() ? uselocale(locale.get()) : nullptr;
  std::string result;
  const IconvHandle cd((codeset + "//TRANSLIT").c_str(), "UTF-8");
  if (!cd) {
    result.assign(utf8);
  } else {
    result = Recode(cd.get(), utf8, SequenceLength);
  }
  if (previous) uselocale(previous);
  return result;
}

std::string ConvertFromCodePage(std::string_view bytes, const std::string& codeset) {
  if (IsUtf8(codeset)) return std::string(bytes);
  const IconvHandle cd("UTF-8", codeset.c_str());
  if (!cd) return std::string(bytes);
  return Recode(cd.get(), bytes, [](unsigned char) -> size_t { return 1; });
}
