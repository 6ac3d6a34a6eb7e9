#include "platform/pending_file.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>

namespace {

constexpr size_t kPiece = size_t{1} << 20;

#ifdef TAVREL_TEST_SEAMS
// The test build can stand for a file system that cannot reserve room
// (TAVREL_TEST_NO_FALLOCATE) or make unlinked files (TAVREL_TEST_NO_TMPFILE).
bool Lacks(const char* feature) { return getenv(feature) != nullptr; }
#else
bool Lacks(const char*) { return false; }
#endif

bool Unsupported(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOSYS; }
bool NoRoom(int error) { return error == ENOSPC || error == EDQUOT; }

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// An unlinked file in `folder`, with the mode a created file gets; -1 with
// errno set when none can be made.
int OpenUnlinked(const std::string& folder) {
  if (Lacks("TAVREL_TEST_NO_TMPFILE")) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return OpenPath(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
}

// Gives the unlinked file `fd` the name `path`; fails with EEXIST when a
// file of that name is there.
bool Link(int fd, const std::string& path) {
  const PathAt at(path);
  if (at.folder() == -1) return false;
  // The descriptor itself needs a capability; its name in /proc does not.
  if (linkat(fd, "", at.folder(), at.rest(), AT_EMPTY_PATH) == 0) return true;
  if (errno == EEXIST) return false;
  const std::string name = "/proc/self/fd/" + std::to_string(fd);
  return linkat(AT_FDCWD, name.c_str(), at.folder(), at.rest(), AT_SYMLINK_FOLLOW) == 0;
}

// Makes sure that `size` bytes can be written into the regular file `fd`,
// whose state is `info`, before the first of them is: its room reserved,
// or counted where the file system cannot reserve. False, with errno set,
// when they cannot.
bool Reserve(int fd, const struct stat& info, size_t size) {
  struct rlimit limit;
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && size > limit.rlim_cur) {
    errno = EFBIG;
    return false;
  }
  if (size == 0) return true;
  if (!Lacks("TAVREL_TEST_NO_FALLOCATE")) {
    if (fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) return true;
    if (!Unsupported(errno)) return false;
  }
  struct statvfs room;
  if (fstatvfs(fd, &room) != 0) return true;  // nothing to tell by
  const auto held = static_cast<unsigned long long>(info.st_blocks) * 512;
  const auto free = static_cast<unsigned long long>(room.f_bavail) * room.f_frsize;
  if (size <= held || size - held <= free) return true;
  errno = ENOSPC;
  return false;
}

// Leaves the file `fd` as `info` says it was after a reservation that
// failed: no room kept past its end, its times as they were.
void Restore(int fd, const struct stat& info) {
  const int error = errno;
  if (ftruncate(fd, info.st_size) == 0) {
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    futimens(fd, times);
  }
  errno = error;
}

}  // namespace

PendingFile::PendingFile(std::string path) : path_(std::move(path)) {
  struct stat info;
  spool_linkable_ = !StatPath(path_, &info) || S_ISREG(info.st_mode);
  spool_folder_ = spool_linkable_ ? FolderOf(path_) : ".";
}

bool PendingFile::Append(const char* data, size_t size) {
  if (size_ > memory_budget_ || size > memory_budget_ - size_) {
    errno = ENOSPC;
    return false;
  }
  while (size > 0) {
    if (pieces_.empty() || pieces_.back().size() == kPiece) {
      // A whole piece goes into the spool, made once the first one is full.
      if (!pieces_.empty() && !spool_tried_) {
        spool_tried_ = true;
        const int fd = OpenUnlinked(spool_folder_);
        if (fd >= 0) spool_.emplace(fd);
      }
      if (spool_) {
        if (!Store()) return false;
      } else {
        pieces_.emplace_back();
        pieces_.back().reserve(kPiece);
      }
    }
    const size_t taken = std::min(size, kPiece - pieces_.back().size());
    pieces_.back().append(data, taken);
    data += taken;
    size -= taken;
    size_ += taken;
  }
  return true;
}

// Writes the whole piece that was filling into the spool. Where the disk is
// full but the file exists, the text may still fit over it: it is then held
// in memory, as far as the room of the file and the spool goes.
bool PendingFile::Store() {
  std::string& piece = pieces_.back();
  if (WriteAll(spool_->get(), piece.data(), piece.size())) {
    spooled_ += piece.size();
    piece.clear();
    return true;
  }
  const int error = errno;
  struct stat info;
  if (!NoRoom(error) || !StatPath(path_, &info) || !S_ISREG(info.st_mode)) {
    errno = error;
    return false;
  }
  memory_budget_ = spooled_ + static_cast<size_t>(info.st_blocks) * 512;
  if (!ReadBack()) return false;
  if (size_ > memory_budget_) {
    errno = error;
    return false;
  }
  pieces_.emplace_back();
  return true;
}

bool PendingFile::ForEachSpooled(const std::function<bool(const char*, size_t)>& take) const {
  if (!spool_) return true;
  const std::unique_ptr<char[]> piece(new char[kPiece]);
  for (size_t at = 0; at < spooled_;) {
    const ssize_t read = pread(spool_->get(), piece.get(), std::min(kPiece, spooled_ - at), static_cast<off_t>(at));
    if (read < 0 && errno == EINTR) continue;
    if (read <= 0 || !take(piece.get(), read)) return false;
    at += read;
  }
  return true;
}

// Moves the spool's text into memory, before the pieces there, and drops
// the spool with its room.
bool PendingFile::ReadBack() {
  std::vector<std::string> front;
  if (!ForEachSpooled([&front](const char* data, size_t size) {
        front.emplace_back(data, size);
        return true;
      }))
    return false;
  pieces_.insert(pieces_.begin(), std::make_move_iterator(front.begin()), std::make_move_iterator(front.end()));
  spool_.reset();
  spooled_ = 0;
  return true;
}

bool PendingFile::WriteText(int fd) {
  if (!ForEachSpooled([fd](const char* data, size_t size) { return WriteAll(fd, data, size); })) return false;
  for (const std::string& piece : pieces_)
    if (!WriteAll(fd, piece.data(), piece.size())) return false;
  return true;
}

PendingFile::Fault PendingFile::Commit() {
  for (int attempt = 0; attempt < 3; ++attempt) {
    // A name that is there but opens nothing is a dangling link: the last
    // try creates the file it leads to.
    const int create = attempt == 2 ? O_CREAT : 0;
    FileHandle file(OpenPath(path_, O_WRONLY | O_NOCTTY | O_CLOEXEC | create, 0666));
    if (file) return Replace(file);
    if (errno != ENOENT) return Fault::kCreate;
    const Fault fault = Create();
    if (fault != Fault::kCreate || errno != EEXIST) return fault;
  }
  return Fault::kCreate;
}

PendingFile::Fault PendingFile::Replace(FileHandle& file) {
  struct stat info;
  if (fstat(file.get(), &info) != 0) return Fault::kCreate;
  // Named as a path, our own standard output is written as the shell opened
  // it: at its offset, appending where it appends, never emptied.
  struct stat out;
  if (fstat(STDOUT_FILENO, &out) == 0 && out.st_dev == info.st_dev && out.st_ino == info.st_ino)
    return WriteText(STDOUT_FILENO) ? Fault::kNone : Fault::kWrite;
  if (!S_ISREG(info.st_mode)) return WriteText(file.get()) && file.Close() ? Fault::kNone : Fault::kWrite;
  // The lock comes before any change, so that a file in use elsewhere keeps
  // its content.
  if (!LockFile(file.get(), true)) return Fault::kCreate;
  bool reserved = Reserve(file.get(), info, size_);
  // Where the disk holds the text once but not twice, the spool gives its
  // room to the file.
  if (!reserved && NoRoom(errno) && spool_) {
    Restore(file.get(), info);
    reserved = ReadBack() && Reserve(file.get(), info, size_);
  }
  if (!reserved) {
    Restore(file.get(), info);
    return Fault::kWrite;
  }
  // A file system may report a lost write only when the file is closed.
  const bool written = WriteText(file.get()) && ftruncate(file.get(), static_cast<off_t>(size_)) == 0;
  return written && file.Close() ? Fault::kNone : Fault::kWrite;
}

PendingFile::Fault PendingFile::Create() {
  // `name/` opens only a folder, which the kernel would not create.
  if (path_.ends_with('/')) {
    errno = EISDIR;
    return Fault::kCreate;
  }
  if (!spool_ || !spool_linkable_) {
    // The text goes into an unlinked file beside the name first, so that
    // the name appears only with all of it.
    FileHandle unlinked(OpenUnlinked(FolderOf(path_)));
    if (!unlinked) return Unsupported(errno) ? CreateExclusive() : Fault::kCreate;
    if (!WriteText(unlinked.get())) return Fault::kWrite;
    spool_.emplace(unlinked.Release());
    spooled_ = size_;
    pieces_.clear();
    spool_linkable_ = true;
  } else {
    for (const std::string& piece : pieces_)
      if (!WriteAll(spool_->get(), piece.data(), piece.size())) return Fault::kWrite;
    spooled_ = size_;
    pieces_.clear();
  }
  if (!LockFile(spool_->get(), true)) return Fault::kCreate;
  if (Link(spool_->get(), path_)) {
    const bool closed = spool_->Close();
    spool_.reset();
    return closed ? Fault::kNone : Fault::kWrite;
  }
  if (errno == EEXIST) return Fault::kCreate;
  return CreateExclusive();
}

// Where no unlinked file can be named: a new file under the name, removed
// again when the text cannot be written into it.
PendingFile::Fault PendingFile::CreateExclusive() {
  const PathAt at(path_);
  if (at.folder() == -1) return Fault::kCreate;
  FileHandle file(openat(at.folder(), at.rest(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666));
  if (!file) return Fault::kCreate;
  struct stat info;
  Fault fault = Fault::kWrite;
  if (!LockFile(file.get(), true)) {
    fault = Fault::kCreate;
  } else if (fstat(file.get(), &info) == 0 && Reserve(file.get(), info, size_) && WriteText(file.get()) &&
             file.Close()) {
    return Fault::kNone;
  }
  const int error = errno;
  file.Close();
  unlinkat(at.folder(), at.rest(), 0);
  errno = error;
  return fault;
}
