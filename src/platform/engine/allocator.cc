#include "platform/engine/allocator.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <stop_token>
#include <thread>
#include <utility>

#include "platform/runtime.h"

namespace engine {
namespace {

// libxml2 and libxslt keep the length of a string in an int: a block past
// INT_MAX bytes would hold a text whose length they get wrong (a negative
// string-length), so it is refused as memory that ran out.
constexpr size_t kLargestBlock = INT_MAX;
// mimalloc's option for large OS pages, as its header numbers it.
constexpr int kLargeOsPages = 6;

MemoryShortageHandler OnShortage = nullptr;
// The document being parsed, if any, for the shortage's message.
const std::string* ReadPath = nullptr;
xmlParserCtxtPtr ReadParser = nullptr;

// `block`; a missing one goes to the handler, which ends the process.
template <class T>
T* Noted(T* block) {
  if (!block) NoteMemoryShortage();
  return block;
}

void* PlainMalloc(size_t size) { return Noted(size > kLargestBlock ? nullptr : malloc(size)); }
void* PlainRealloc(void* block, size_t size) {
  return Noted(size > kLargestBlock ? nullptr : realloc(block, size));
}
char* PlainStrdup(const char* text) { return Noted(strdup(text)); }

// mimalloc maps a block past 1 GiB where the system puts it, outside the
// region its test of a pointer covers: such a block could not be told from
// the C library's, and would go to the wrong free. Blocks this large come
// from the C library; they are few, and the fast heap gains nothing on them.
constexpr size_t kLargestFastBlock = size_t{256} << 20;

struct Mimalloc {
  void* (*heap_new)();
  void (*heap_destroy)(void*);
  void* (*heap_malloc)(void*, size_t);
  void* (*heap_realloc)(void*, void*, size_t);
  char* (*heap_strdup)(void*, const char*);
  bool (*is_in_heap_region)(const void*);
  size_t (*usable_size)(const void*);
  void (*free)(void*);
  bool (*manage_os_memory_ex)(void* start, size_t size, bool is_committed, bool is_large, bool is_zero,
                              int numa_node, bool exclusive, int* arena_id);
  void* (*heap_new_in_arena)(int arena_id);
  void (*option_set)(int option, long value);
  void* heap;      // where blocks come from: the arena's heap while there is room
  void* overflow;  // for what no longer fits into the arena; null without one
  void* retired;   // the arena's heap once it is full, until it is destroyed
};
Mimalloc Fast;

// Memory of our own for the fast heap. The kernel fills a page with zeros
// when it is first written, a fault the allocating thread would wait for;
// a second thread takes those faults a little ahead of the allocator, 2 MiB
// at a time. mimalloc hands out an arena's blocks from its start on, so the
// highest block handed out so far marks where the work is.
//
// The arena keeps to small pages, also where the system would give it large
// ones by itself: on a virtual machine that hands memory back to its host
// (free page reporting), a large page that comes fresh from the host costs
// far more than its 512 small ones, and a copy of 100 MB ran 1.4 times as
// long with them. Where the memory had not gone back yet, they were faster,
// but a run cannot know which it gets.
struct Arena {
  // mimalloc's pointer test covers addresses below 20 TiB, and its own
  // mappings start at 2 TiB and grow upwards: ours begins far above them.
  static constexpr uintptr_t kStart = uintptr_t{16} << 40;
  static constexpr uintptr_t kEnd = uintptr_t{20} << 40;
  static constexpr size_t kBlock = size_t{32} << 20;  // mimalloc's arena block, a segment
  // What a tree takes per byte of its document, with room to spare: past
  // it, blocks come from the overflow heap.
  static constexpr size_t kPerDocumentByte = 48;
  // Faulted ahead of the highest block: a few pages, never more than the
  // document's size, which the run will surely take more than once over.
  static constexpr size_t kMostLead = size_t{4} << 20;
  static constexpr size_t kStep = size_t{1} << 20;   // how far the allocator gets before it says so
  static constexpr size_t kPage = size_t{2} << 20;   // faults go in whole ones of these

  char* base = nullptr;
  size_t size = 0;
  int id = -1;
  size_t lead = 0;

  // The allocating thread's side: where it next tells the faulting thread.
  uintptr_t next_notice = 0;

  std::mutex mutex;
  std::condition_variable_any wake;
  size_t wanted = 0;     // the faulting thread's target, an offset; under `mutex`
  size_t populated = 0;  // faulted so far; the faulting thread's own while it runs
  std::unique_ptr<std::jthread> faulter;

  // Notes that the allocator handed out `block`.
  void NoteUse(const void* block) {
    const auto at = reinterpret_cast<uintptr_t>(block);
    if (at < next_notice || at >= reinterpret_cast<uintptr_t>(base) + size) return;
    next_notice = at + kStep;
    {
      std::lock_guard lock(mutex);
      const size_t ahead = at - reinterpret_cast<uintptr_t>(base) + lead;
      wanted = std::min(size, (ahead + kPage - 1) / kPage * kPage);
    }
    wake.notify_one();
  }

  void Fault(std::stop_token stop) {
    while (true) {
      size_t target;
      {
        std::unique_lock lock(mutex);
        if (!wake.wait(lock, stop, [this] { return wanted > populated; })) return;
        target = wanted;
      }
      // Leaves the bytes as they are: safe beside a thread that uses them.
      if (madvise(base + populated, target - populated, MADV_POPULATE_WRITE) != 0) return;
      populated = target;
    }
  }
};
Arena Reserved;

// True when the system would count the whole reservation as used: a limit
// on the address space, or strict overcommit accounting. The arena would
// then take memory from the run instead of giving it pages.
bool ReservationIsCharged() {
  struct rlimit space;
  if (getrlimit(RLIMIT_AS, &space) != 0 || space.rlim_cur != RLIM_INFINITY) return true;
  FileHandle mode(open("/proc/sys/vm/overcommit_memory", O_RDONLY | O_CLOEXEC));
  char digit = '0';
  return mode && read(mode.get(), &digit, 1) == 1 && digit == '2';
}

// Maps the arena for a document of `size` bytes and hands it to mimalloc;
// false when the reservation would be charged in full, when the system
// refuses it (an address space too small) or mimalloc cannot take it.
bool ReserveArena(off_t size) {
  if (Reserved.base) return true;
  if (!Fast.manage_os_memory_ex || !Fast.heap_new_in_arena || ReservationIsCharged()) return false;
  const size_t wanted = static_cast<size_t>(size) * Arena::kPerDocumentByte;
  const size_t length = std::min((wanted + Arena::kBlock - 1) / Arena::kBlock * Arena::kBlock,
                                 static_cast<size_t>(Arena::kEnd - Arena::kStart));
  void* start = mmap(reinterpret_cast<void*>(Arena::kStart), length, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
  if (start == MAP_FAILED) return false;
  // A kernel that does not know the flag takes the address as a hint only.
  if (start != reinterpret_cast<void*>(Arena::kStart)) {
    munmap(start, length);
    return false;
  }
  madvise(start, length, MADV_NOHUGEPAGE);
  int id;
  if (!Fast.manage_os_memory_ex(start, length, true, false, true, -1, true, &id)) {
    munmap(start, length);
    return false;
  }
  Reserved.base = static_cast<char*>(start);
  Reserved.size = length;
  Reserved.id = id;
  Reserved.next_notice = Arena::kStart;
  Reserved.lead = std::min(Arena::kMostLead, static_cast<size_t>(size));
  return true;
}

// Whether a large page comes cheap now: one fresh 2 MiB page, faulted in and
// timed. A virtual machine's host gives a large page that the system let go
// of a moment ago (another run's) at a tenth of the cost of its 512 small
// ones, and one it has to find afresh, some seconds later (free page
// reporting), at eight times their cost: a build of many runs finds them
// warm, a run on its own may not. The heap without the arena takes large
// pages only when this one came warm.
bool LargePagesAreWarm() {
  constexpr size_t kLargePage = size_t{2} << 20;
  // What 512 small pages took there: a large page that costs less pays.
  constexpr auto kSmallPagesCost = std::chrono::microseconds(250);
  void* mapped = mmap(nullptr, 2 * kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                      -1, 0);
  if (mapped == MAP_FAILED) return false;
  const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
  auto* page = reinterpret_cast<volatile char*>((start + kLargePage - 1) / kLargePage * kLargePage);
  bool warm = false;
  if (madvise(const_cast<char*>(page), kLargePage, MADV_HUGEPAGE) == 0) {
    const auto before = std::chrono::steady_clock::now();
    *page = 1;
    warm = std::chrono::steady_clock::now() - before < kSmallPagesCost;
  }
  munmap(mapped, 2 * kLargePage);
  return warm;
}

void StartFaulting() {
  if (Reserved.faulter || Reserved.populated >= Reserved.size) return;
  try {
    Reserved.faulter = std::make_unique<std::jthread>([](std::stop_token stop) { Reserved.Fault(stop); });
  } catch (const std::exception&) {
    // No thread: the allocator takes its own faults, as without an arena.
  }
}

void StopFaulting() {
  Reserved.faulter.reset();  // asks the thread to stop and waits for it
  std::lock_guard lock(Reserved.mutex);
  Reserved.wanted = Reserved.populated;
}

// Both heaps are mimalloc's only ones, so its region is theirs; the test is
// safe for any pointer.
bool InFastHeap(const void* block) { return Fast.heap && Fast.is_in_heap_region(block); }

// Takes a block from the arena's heap until the arena is full, then from
// the overflow heap: a full arena's heap would search the arena again on
// every call.
template <class Take>
auto Allocate(Take take) {
  auto* block = take(Fast.heap);
  if (block) {
    Reserved.NoteUse(block);
  } else if (Fast.overflow) {
    Fast.retired = std::exchange(Fast.heap, std::exchange(Fast.overflow, nullptr));
    block = take(Fast.heap);
  }
  return block;
}

void* FastMalloc(size_t size) {
  if (size >= kLargestFastBlock) return PlainMalloc(size);
  return Noted(Allocate([size](void* heap) { return Fast.heap_malloc(heap, size); }));
}

char* FastStrdup(const char* text) {
  if (strlen(text) >= kLargestFastBlock) return PlainStrdup(text);
  return Noted(Allocate([text](void* heap) { return Fast.heap_strdup(heap, text); }));
}

void FastFree(void* block) {
  if (InFastHeap(block)) {
    Fast.free(block);
  } else {
    free(block);
  }
}

void* FastRealloc(void* block, size_t size) {
  if (block && !InFastHeap(block)) return PlainRealloc(block, size);
  if (size >= kLargestFastBlock) {
    void* moved = PlainMalloc(size);
    if (moved && block) {
      memcpy(moved, block, std::min(size, Fast.usable_size(block)));
      Fast.free(block);
    }
    return moved;
  }
  // A block of either heap: mimalloc moves it into the one it is given.
  return Noted(Allocate([block, size](void* heap) { return Fast.heap_realloc(heap, block, size); }));
}

#ifdef TAVREL_PLAIN_ALLOCATOR
constexpr bool kPlainAllocator = true;  // the sanitizers must see every block
#else
constexpr bool kPlainAllocator = false;
#endif

}  // namespace

namespace {

// tavrel's own allocations fail as the libraries' do: much of its code runs
// inside their callbacks (the fast paths, the loaders, the further
// documents), where an exception cannot pass.
void OnNewFailure() {
  NoteMemoryShortage();
  throw std::bad_alloc();
}

}  // namespace

void StartAllocator() {
  xmlMemSetup(free, PlainMalloc, PlainRealloc, PlainStrdup);
  std::set_new_handler(OnNewFailure);
}

void NoteMemoryShortage() {
  // The handler's own message may run short too; it is not told again.
  static bool noting = false;
  if (!OnShortage || noting) return;
  noting = true;
  const xmlParserInputPtr input = ReadParser ? ReadParser->input : nullptr;
  OnShortage(ReadPath ? ReadPath->c_str() : nullptr, input ? input->line : 0);
  noting = false;
}

ShortageScope::ShortageScope(const std::string& path) { ReadPath = &path; }

void ShortageScope::Follow(xmlParserCtxtPtr parser) { ReadParser = parser; }

ShortageScope::~ShortageScope() {
  ReadPath = nullptr;
  ReadParser = nullptr;
}

// Switches libxml2 to mimalloc for a document of `size` bytes.
void UseFastAllocator(off_t size) {
  if (kPlainAllocator) return;
  static void* library = [] {
    void* loaded = dlopen("libmimalloc.so.2", RTLD_NOW | RTLD_LOCAL);
    const bool complete = loaded && Resolve(loaded, "mi_heap_new", Fast.heap_new) &&
                          Resolve(loaded, "mi_heap_destroy", Fast.heap_destroy) &&
                          Resolve(loaded, "mi_heap_malloc", Fast.heap_malloc) &&
                          Resolve(loaded, "mi_heap_realloc", Fast.heap_realloc) &&
                          Resolve(loaded, "mi_heap_strdup", Fast.heap_strdup) &&
                          Resolve(loaded, "mi_is_in_heap_region", Fast.is_in_heap_region) &&
                          Resolve(loaded, "mi_usable_size", Fast.usable_size) &&
                          Resolve(loaded, "mi_free", Fast.free);
    if (complete) {
      // Without these (older releases) there is no arena, and no thread.
      Resolve(loaded, "mi_manage_os_memory_ex", Fast.manage_os_memory_ex);
      Resolve(loaded, "mi_heap_new_in_arena", Fast.heap_new_in_arena);
      Resolve(loaded, "mi_option_set", Fast.option_set);
    }
    return complete ? loaded : nullptr;
  }();
  if (!library || Fast.heap) return;
  if (size > 0 && ReserveArena(size)) {
    Fast.heap = Fast.heap_new_in_arena(Reserved.id);
    Fast.overflow = Fast.heap ? Fast.heap_new() : nullptr;
    if (!Fast.overflow && Fast.heap) {
      Fast.heap_destroy(Fast.heap);
      Fast.heap = nullptr;
    }
  }
  if (Fast.heap) {
    StartFaulting();
  } else {
    if (size == 0 && Fast.option_set && LargePagesAreWarm()) Fast.option_set(kLargeOsPages, 1);
    Fast.heap = Fast.heap_new();
  }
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
  StopFaulting();
  if (!Fast.heap) return;
  StartAllocator();
  Fast.heap_destroy(Fast.heap);
  Fast.heap = nullptr;
  for (void** heap : {&Fast.overflow, &Fast.retired}) {
    if (*heap) Fast.heap_destroy(*heap);
    *heap = nullptr;
  }
}

}  // namespace engine

void SetMemoryShortageHandler(MemoryShortageHandler handler) { engine::OnShortage = handler; }
