#include "platform/engine/allocator.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <new>
#include <cstring>
#include <string>
#include <utility>
#include <cctype>
#include <fstream>

namespace engine {
namespace {

int Shortages = 0;
std::string ShortageUrl;
// The program's handler ends the process; this one counts and returns, so
// that the allocator hands the caller its null pointer.
void CountShortage(const char* url, int32_t) {
  ++Shortages;
  ShortageUrl = url ? url : "";
}

bool TakeShortage() { return std::exchange(Shortages, 0) > 0; }

// libxml2 keeps string lengths in an int: a block past INT_MAX bytes is
// refused, and reported like any allocation that failed, with either
// allocator.
void ExpectLargestBlockRefused() {
  constexpr size_t kTooLarge = size_t{INT_MAX} + 1;
  SetMemoryShortageHandler(CountShortage);
  TakeShortage();
  EXPECT_EQ(xmlMalloc(kTooLarge), nullptr);
  EXPECT_TRUE(TakeShortage());
  EXPECT_EQ(xmlMallocAtomic(kTooLarge), nullptr);
  EXPECT_TRUE(TakeShortage());
  {
    const std::string path = "/some/doc.xml";
    const ShortageScope reading(path);
    EXPECT_EQ(xmlMalloc(kTooLarge), nullptr);
    EXPECT_TRUE(TakeShortage());
    EXPECT_EQ(ShortageUrl, path);
  }

  void* block = xmlMalloc(16);
  ASSERT_NE(block, nullptr);
  memcpy(block, "kept", 5);
  EXPECT_EQ(xmlRealloc(block, kTooLarge), nullptr);
  EXPECT_TRUE(TakeShortage());
  EXPECT_EQ(ShortageUrl, "");
  EXPECT_STREQ(static_cast<char*>(block), "kept");  // still the caller's
  block = xmlRealloc(block, 1 << 20);
  ASSERT_NE(block, nullptr);
  EXPECT_STREQ(static_cast<char*>(block), "kept");
  xmlFree(block);
  EXPECT_FALSE(TakeShortage());
  SetMemoryShortageHandler(nullptr);
}

TEST(Allocator, RefusesBlocksPastIntMax) {
  StartAllocator();
  ExpectLargestBlockRefused();
}

TEST(Allocator, FastHeapRefusesBlocksPastIntMax) {
  StartAllocator();
  UseFastAllocator(kLargeDocument);  // the C library's still, where mimalloc is missing
  ExpectLargestBlockRefused();
  ReleaseFastHeap();
}

// mimalloc maps a block past 1 GiB where its test of a pointer does not
// look: such a block, a string of a gigabyte, still goes back to the
// allocator it came from, freed or resized.
TEST(FastAllocator, BlocksPastAGibibyteAreTheirAllocatorsStill) {
  constexpr size_t kHuge = size_t{3} << 29;  // 1.5 GiB, never touched: no memory is taken
  StartAllocator();
  UseFastAllocator(kLargeDocument);
  void* block = xmlMalloc(kHuge);
  ASSERT_NE(block, nullptr);
  xmlFree(block);
  block = xmlMalloc(16);
  ASSERT_NE(block, nullptr);
  memcpy(block, "kept", 5);
  block = xmlRealloc(block, kHuge);
  ASSERT_NE(block, nullptr);
  EXPECT_STREQ(static_cast<char*>(block), "kept");
  block = xmlRealloc(block, 64);
  ASSERT_NE(block, nullptr);
  EXPECT_STREQ(static_cast<char*>(block), "kept");
  block = xmlRealloc(block, kHuge);
  ASSERT_NE(block, nullptr);
  xmlFree(block);
  ReleaseFastHeap();
}

// operator new fails like the libraries' allocations: tavrel's code inside
// their callbacks cannot throw through them. (AddressSanitizer replaces
// operator new, and reports a failure itself.)
TEST(Allocator, OperatorNewFailureIsAShortage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's operator new";
#else
  StartAllocator();
  SetMemoryShortageHandler(CountShortage);
  TakeShortage();
  const size_t too_large = static_cast<size_t>(PTRDIFF_MAX) - 4096;  // more than any machine has
  EXPECT_THROW(::operator delete(::operator new(too_large)), std::bad_alloc);
  EXPECT_TRUE(TakeShortage());
  SetMemoryShortageHandler(nullptr);
  EXPECT_THROW(::operator delete(::operator new(too_large)), std::bad_alloc);
  EXPECT_FALSE(TakeShortage());
#endif
}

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
