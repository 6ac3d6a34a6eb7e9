// The bytes of an open input file as the parser takes them: gzip, xz and
// lzma data inflated, as libxml2's own loader does for what a document
// imports or includes, anything else passed on as it is. The format is told
// from the first bytes read, so a pipe is read once, from its start, and a
// plain file costs one read(2) a call, as without this.
#pragma once

#include <lzma.h>
#include <zlib.h>

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>

namespace engine {

// The size of the text in the regular file `fd` of `size` bytes, as far as
// the file tells it without being read through: for compressed data the
// size it says it inflates to (gzip's counts its last member only, modulo
// 4 GiB), when that is larger; else `size`.
off_t TextSize(int fd, off_t size);

class InputFile {
 public:
  // Reads `fd`, which stays open and the caller's, from where it is.
  explicit InputFile(int fd) : fd_(fd) {}
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Fills `buffer` with up to `size` bytes of the text: their count, 0 at
  // its end, -1 once it cannot go on (failure() says why).
  int Read(char* buffer, int size);
  // Reads on to the end, so that a fault further on in compressed data is
  // known: a parser that gave up early may have taken its first bytes of
  // garbage for a mistake of the document's.
  void ReadToEnd();
  // Why reading stopped short, a line that ends with a line break; empty
  // while nothing went wrong.
  const std::string& failure() const { return failure_; }

 private:
  enum class Kind { kUnknown, kPlain, kGzip, kXz };

  int Fail(std::string reason);
  // Reads more of the file behind the bytes still waiting; false at its end
  // or on failure.
  bool Fill();
  Kind Detect();
  int Inflate(unsigned char* out, size_t size);
  int DecodeXz(unsigned char* out, size_t size);

  int fd_;
  Kind kind_ = Kind::kUnknown;
  bool at_end_ = false;    // the file has no more bytes
  bool finished_ = false;  // the compressed data has ended, complete
  // Bytes read from the file and not passed on or decoded yet: pending_
  // of them, from next_.
  std::unique_ptr<unsigned char[]> in_;
  const unsigned char* next_ = nullptr;
  size_t pending_ = 0;
  z_stream zip_{};
  lzma_stream xz_ = LZMA_STREAM_INIT;
  std::string failure_;
};

}  // namespace engine
