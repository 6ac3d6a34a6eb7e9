#include "platform/engine/allocator.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

namespace engine {
namespace {

// libxml2 keeps string lengths in an int: a block past INT_MAX bytes is
// refused, and noted like any allocation that failed, with either allocator.
void ExpectLargestBlockRefused() {
  constexpr size_t kTooLarge = size_t{INT_MAX} + 1;
  TakeMemoryShortage();
  EXPECT_EQ(xmlMalloc(kTooLarge), nullptr);
  EXPECT_TRUE(TakeMemoryShortage());
  EXPECT_FALSE(TakeMemoryShortage());
  EXPECT_EQ(xmlMallocAtomic(kTooLarge), nullptr);
  EXPECT_TRUE(TakeMemoryShortage());

  void* block = xmlMalloc(16);
  ASSERT_NE(block, nullptr);
  memcpy(block, "kept", 5);
  EXPECT_EQ(xmlRealloc(block, kTooLarge), nullptr);
  EXPECT_TRUE(TakeMemoryShortage());
  EXPECT_STREQ(static_cast<char*>(block), "kept");  // still the caller's
  block = xmlRealloc(block, 1 << 20);
  ASSERT_NE(block, nullptr);
  EXPECT_STREQ(static_cast<char*>(block), "kept");
  xmlFree(block);
  EXPECT_FALSE(TakeMemoryShortage());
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

}  // namespace
}  // namespace engine
