// The text of an output file, held until it is complete and then made the
// file's content in one step, so that a run that fails at any point before,
// a full disk included, leaves the file as it was. A run needs the room of
// its text once: a new file is the held text itself, and an existing one
// has its room reserved before its first byte changes. Not for use across
// threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime.h"

class PendingFile {
 public:
  // The text for `path`, a full path. The first mebibyte is held in memory,
  // the rest in an unlinked file in the folder of `path` (the current
  // folder when `path` is a device or a pipe), kept by the page cache and
  // not by the process, or in memory where no such file can be made.
  explicit PendingFile(std::string path);
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // Adds `size` bytes at the end. False, with errno set, when the text can
  // no longer be stored (the disk is full and the file is new, a limit on
  // the file size); throws std::bad_alloc when memory runs out.
  bool Append(const char* data, size_t size);
  size_t size() const { return size_; }

  enum class Fault {
    kNone,
    kCreate,  // the file cannot be opened, created or locked (errno)
    kWrite,   // the text cannot be stored (errno)
  };
  // Makes the held text the content of the file. A missing file is created,
  // mode 0666 less the umask, under the name only once it holds the whole
  // text; an existing one is rewritten in place (same inode, owner, mode and
  // links) under an exclusive lock (LockFile), its room reserved first, and
  // cut to the text's length. A file that another process holds locked
  // fails with kCreate and EWOULDBLOCK. On kWrite the file is as it was,
  // except where the file system can neither reserve room nor tell how much
  // it has, and the write then fails part-way. Devices and pipes are written
  // as they are; the process's own standard output at its offset.
  Fault Commit();

 private:
  bool Store();
  // Hands the spool's text to `take` a piece at a time; false when it cannot
  // be read or `take` refuses a piece.
  bool ForEachSpooled(const std::function<bool(const char*, size_t)>& take) const;
  bool ReadBack();
  Fault Replace(FileHandle& file);
  Fault Create();
  Fault CreateExclusive();
  bool WriteText(int fd);

  std::string path_;
  std::string spool_folder_;
  size_t size_ = 0;
  // Pieces of the text in memory: all of it without a spool; with one, only
  // the piece that fills.
  std::vector<std::string> pieces_;
  // The unlinked file that holds the first `spooled_` bytes of the text,
  // made once the first piece is full, if it can be.
  std::optional<FileHandle> spool_;
  size_t spooled_ = 0;
  bool spool_tried_ = false;
  // Whether the spool lies in the folder of `path_`, where it can be linked.
  bool spool_linkable_ = false;
  // How much text memory may hold: after the spool ran out of room, what
  // could still replace the existing file.
  size_t memory_budget_ = SIZE_MAX;
};
