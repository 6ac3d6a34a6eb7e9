// Path expansion, in a small tree of folders, files and links made for the
// run: whatever the folder and the path, the result is absolute, holds no
// `.` or empty segment, keeps a `..` only where the kernel cannot go,
// expands to itself again, and names the very file that the kernel opens
// for the folder and the path (or, like them, nothing).
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/runtime.h"

namespace {

// real/a/b/, real/a/doc.xml, file, and the links L -> real/a/b,
// abs -> (the tree)/real/a, up -> .., loop -> loop, dangling -> nowhere.
class Tree {
 public:
  Tree() {
    std::string pattern = std::filesystem::temp_directory_path() / "tavrel-path-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) __builtin_trap();
    path_ = std::filesystem::canonical(pattern);
    std::filesystem::create_directories(path_ + "/real/a/b");
    for (const char* file : {"/real/a/doc.xml", "/file"}) {
      if (FILE* made = fopen((path_ + file).c_str(), "w")) fclose(made);
    }
    for (const auto& [name, target] : {std::pair<std::string, std::string>{"L", "real/a/b"},
                                       {"abs", path_ + "/real/a"},
                                       {"up", ".."},
                                       {"loop", "loop"},
                                       {"dangling", "nowhere"}})
      std::filesystem::create_symlink(target, path_ + "/" + name);
  }
  ~Tree() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

bool IsFolder(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Both fail, or both name one file.
bool OpenTheSameFile(const std::string& a, const std::string& b) {
  struct stat first, second;
  const bool first_opens = stat(a.c_str(), &first) == 0;
  const bool second_opens = stat(b.c_str(), &second) == 0;
  if (first_opens != second_opens) return false;
  return !first_opens || (first.st_dev == second.st_dev && first.st_ino == second.st_ino);
}

bool IsExpanded(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  size_t start = 1;
  while (start < path.size()) {
    const size_t end = std::min(path.find('/', start), path.size());
    const std::string_view segment(path.data() + start, end - start);
    // Only the last segment may be empty: a trailing slash.
    if ((segment.empty() && end != path.size() - 1 && end != path.size()) || segment == ".") return false;
    struct stat info;
    if (segment == ".." && stat(path.substr(0, end).c_str(), &info) == 0) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Tree tree;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\0');
  const std::string folder = tree.path() + "/" + std::string(input.substr(0, split));
  const std::string path(split == std::string_view::npos ? std::string_view() : input.substr(split + 1));
  // An argument never holds a NUL byte.
  if (path.find('\0') != std::string::npos) return 0;
  const std::string result = ExpandPath(folder, path);
  if (!IsExpanded(result)) __builtin_trap();
  if (ExpandPath("/elsewhere", result) != result) __builtin_trap();
  const bool absolute = !path.empty() && path[0] == '/';
  if (absolute && ExpandPath("/elsewhere", path) != result) __builtin_trap();
  // The folder stands for the current folder, which is one; past PATH_MAX
  // the kernel refuses a path that expansion may have shortened.
  const std::string typed = absolute ? path : folder + "/" + path;
  if (IsFolder(folder) && typed.size() < PATH_MAX && result.size() < PATH_MAX &&
      !OpenTheSameFile(typed, result))
    __builtin_trap();
  return 0;
}
