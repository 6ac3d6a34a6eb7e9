// The allocator of large documents. The trees of a large document are
// millions of small blocks, which mimalloc makes faster, and in less memory,
// than the C library. It is loaded for large documents, external DTDs and
// stylesheets of several modules only, so that small runs start as fast as
// they can, and it serves libxml2 and libxslt alone.
// Its blocks live in one heap, which is let go of at once when the engine
// stops: the trees in it are not taken apart node by node.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/engine/libxml.h"
#include "platform/xml_engine.h"

namespace engine {

// Documents from this size on are parsed into the fast heap.
constexpr off_t kLargeDocument = 256 << 10;

// Gives libxml2 and libxslt the C library's allocator, which refuses a
// block past INT_MAX bytes, as the fast one does. An allocation that fails,
// theirs or operator new's, goes to the handler of SetMemoryShortageHandler
// (operator new then throws std::bad_alloc if the handler returns).
void StartAllocator();
// Reports a failed allocation, also one of the engine's own made where a
// failure cannot be handed on (inside the libraries' callbacks), to the
// handler; returns only when there is none.
void NoteMemoryShortage();

// While it lives, a shortage names the document at `path`, with the line
// of the parser it follows.
class ShortageScope {
 public:
  explicit ShortageScope(const std::string& path);
  ~ShortageScope();
  void Follow(xmlParserCtxtPtr parser);
  ShortageScope(const ShortageScope&) = delete;
  ShortageScope& operator=(const ShortageScope&) = delete;
};

// Switches libxml2 to mimalloc for a document of `size` bytes; stays with the
// C library when mimalloc is missing or in sanitizer builds. A `size` of 0,
// work that no document's size foretells, gets a heap without the arena and
// its faulting thread, in large pages when a fresh one comes cheap. Blocks
// of 256 MiB and more come from the C library still.
void UseFastAllocator(off_t size);
// Lets go of a tree: one in the fast heap goes with the heap, later; any
// other now.
void ReleaseTree(DocPtr& tree);
// Gives libxml2 the C library's allocator back and drops the fast heap.
void ReleaseFastHeap();

}  // namespace engine
