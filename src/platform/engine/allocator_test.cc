#include "platform/engine/allocator.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <string>

namespace engine {
namespace {

// The flags of the mapping that begins at `start`, as /proc/self/smaps names
// them ("rd wr mr mw me nr nh"); empty when there is none.
std::string MappingFlags(const std::string& start) {
  std::ifstream smaps("/proc/self/smaps");
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    // A mapping's own line begins with its address, in lower-case hexadecimal;
    // the lines of its fields with their names, capitalized.
    if (!line.empty() && (std::isdigit(static_cast<unsigned char>(line[0])) || (line[0] >= 'a' && line[0] <= 'f'))) {
      inside = line.compare(0, start.size() + 1, start + "-") == 0;
    } else if (inside && line.compare(0, 8, "VmFlags:") == 0) {
      return line.substr(8) + " ";
    }
  }
  return {};
}

// A large page that comes fresh from a virtual machine's host costs more than
// its small ones: the arena asks for small pages, whatever the system's own
// setting for large ones.
TEST(FastAllocator, ArenaKeepsToSmallPages) {
#ifdef TAVREL_PLAIN_ALLOCATOR
  GTEST_SKIP() << "this build keeps to the C library's allocator";
#endif
  UseFastAllocator(kLargeDocument);
  const std::string flags = MappingFlags("100000000000");  // the arena's address, 16 TiB
  ReleaseFastHeap();
  if (flags.empty()) GTEST_SKIP() << "no arena here (mimalloc 2 missing, or the reservation refused)";
  EXPECT_NE(flags.find(" nh "), std::string::npos) << flags;
  EXPECT_EQ(flags.find(" hg "), std::string::npos) << flags;
}

}  // namespace
}  // namespace engine
