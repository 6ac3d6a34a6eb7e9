#include "platform/engine/allocator.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

#include "platform/runtime.h"

namespace engine {
namespace {

// From this size on, large (2 MiB) pages where the system has them: far
// fewer page faults, for a few megabytes more that smaller runs would notice.
constexpr off_t kHugeDocument = 16 << 20;

struct Mimalloc {
  void* (*heap_new)();
  void (*heap_destroy)(void*);
  void* (*heap_malloc)(void*, size_t);
  void* (*heap_realloc)(void*, void*, size_t);
  char* (*heap_strdup)(void*, const char*);
  bool (*is_in_heap_region)(const void*);
  void (*free)(void*);
  void* heap;
};
Mimalloc Fast;

// Our heap is mimalloc's only one, so its region is the heap; the test is
// safe for any pointer.
bool InFastHeap(const void* block) { return Fast.heap && Fast.is_in_heap_region(block); }

void* FastMalloc(size_t size) { return Fast.heap_malloc(Fast.heap, size); }
char* FastStrdup(const char* text) { return Fast.heap_strdup(Fast.heap, text); }

void FastFree(void* block) {
  if (InFastHeap(block)) {
    Fast.free(block);
  } else {
    free(block);
  }
}

void* FastRealloc(void* block, size_t size) {
  return block && !InFastHeap(block) ? realloc(block, size) : Fast.heap_realloc(Fast.heap, block, size);
}

#ifdef TAVREL_PLAIN_ALLOCATOR
constexpr bool kPlainAllocator = true;  // the sanitizers must see every block
#else
constexpr bool kPlainAllocator = false;
#endif

}  // namespace

// Switches libxml2 to mimalloc for a document of `size` bytes.
void UseFastAllocator(off_t size) {
  if (kPlainAllocator) return;
  static void* library = [size] {
    // mimalloc reads its settings as it loads; the user's own setting stays.
    if (size >= kHugeDocument) setenv("MIMALLOC_LARGE_OS_PAGES", "1", 0);
    void* loaded = dlopen("libmimalloc.so.2", RTLD_NOW | RTLD_LOCAL);
    const bool complete = loaded && Resolve(loaded, "mi_heap_new", Fast.heap_new) &&
                          Resolve(loaded, "mi_heap_destroy", Fast.heap_destroy) &&
                          Resolve(loaded, "mi_heap_malloc", Fast.heap_malloc) &&
                          Resolve(loaded, "mi_heap_realloc", Fast.heap_realloc) &&
                          Resolve(loaded, "mi_heap_strdup", Fast.heap_strdup) &&
                          Resolve(loaded, "mi_is_in_heap_region", Fast.is_in_heap_region) &&
                          Resolve(loaded, "mi_free", Fast.free);
    return complete ? loaded : nullptr;
  }();
  if (!library || Fast.heap) return;
  Fast.heap = Fast.heap_new();
  if (Fast.heap) xmlMemSetup(FastFree, FastMalloc, FastRealloc, FastStrdup);
}

void ReleaseTree(DocPtr& tree) {
  if (tree && InFastHeap(tree.get())) {
    tree.release();
  } else {
    tree.reset();
  }
}

void ReleaseFastHeap() {
  if (!Fast.heap) return;
  xmlMemSetup(free, malloc, realloc, strdup);
  Fast.heap_destroy(Fast.heap);
  Fast.heap = nullptr;
}

}  // namespace engine
