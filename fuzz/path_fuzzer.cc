// Path expansion: whatever the folder and the path, the result is absolute,
// folded, and folds to itself.
#include <string>
#include <string_view>

#include "platform/runtime.h"

namespace {

bool IsFolded(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  size_t start = 1;
  while (start < path.size()) {
    const size_t end = std::min(path.find('/', start), path.size());
    const std::string_view segment(path.data() + start, end - start);
    // Only the last segment may be empty: a trailing slash that was typed.
    if ((segment.empty() && end != path.size() - 1 && end != path.size()) || segment == "." || segment == "..")
      return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\0');
  const std::string folder = "/" + std::string(input.substr(0, split));
  const std::string path(split == std::string_view::npos ? std::string_view() : input.substr(split + 1));
  const std::string result = ExpandPath(folder, path);
  if (!IsFolded(result)) __builtin_trap();
  if (ExpandPath("/elsewhere", result) != result) __builtin_trap();
  if (!path.empty() && path[0] == '/' && ExpandPath("/elsewhere", path) != result) __builtin_trap();
  return 0;
}
