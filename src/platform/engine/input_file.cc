#include "platform/engine/input_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/runtime.h"

namespace engine {
namespace {

constexpr size_t kChunk = 64 << 10;
constexpr unsigned char kGzipMagic[] = {0x1f, 0x8b};
constexpr unsigned char kXzMagic[] = {0xfd, '7', 'z', 'X', 'Z', 0};
// The headerless .lzma format begins with the coder's properties, the
// dictionary size and the text's size.
constexpr size_t kLzmaHead = 13;

const char kEndsEarly[] = "The compressed data ends early\n";
// libxml2's bound on what the decoder of xz and lzma data may take, almost
// all of it the dictionary that the data names: xz -9 asks for 65 MiB, and
// a few bytes of garbage could ask for 4 GiB.
constexpr uint64_t kXzMemory = 100000000;

bool StartsWith(const unsigned char* bytes, size_t size, const unsigned char* magic, size_t length) {
  return size >= length && std::memcmp(bytes, magic, length) == 0;
}

uint64_t LittleEndian(const unsigned char* bytes, int count) {
  uint64_t value = 0;
  for (int i = 0; i < count; ++i) value |= uint64_t{bytes[i]} << (8 * i);
  return value;
}

// libxml2's test for .lzma data, which has no magic bytes: the properties
// are valid, the dictionary has a size that the lzma tools write (2^n or
// 2^n + 2^(n-1)), and the text's size is unknown or under 256 GiB.
bool IsLzma(const unsigned char* head, size_t size) {
  if (size < kLzmaHead) return false;
  lzma_filter filter{LZMA_FILTER_LZMA1, nullptr};
  if (lzma_properties_decode(&filter, nullptr, head, 5) != LZMA_OK) return false;
  const uint32_t dictionary = static_cast<lzma_options_lzma*>(filter.options)->dict_size;
  free(filter.options);  // liblzma's, from malloc
  const uint32_t top = dictionary & -dictionary;  // its lowest bit set
  if (dictionary == 0 || (dictionary != UINT32_MAX && dictionary != top && dictionary != top * 3)) return false;
  const uint64_t text = LittleEndian(head + 5, 8);
  return text == UINT64_MAX || text <= uint64_t{1} << 38;
}

// What the index of the last stream in an .xz file says its blocks inflate
// to; 0 when that cannot be told (padding after the stream, say).
uint64_t XzTextSize(int fd, off_t size) {
  unsigned char footer[LZMA_STREAM_HEADER_SIZE];
  lzma_stream_flags flags;
  if (size < 2 * LZMA_STREAM_HEADER_SIZE ||
      pread(fd, footer, sizeof footer, size - sizeof footer) != sizeof footer ||
      lzma_stream_footer_decode(&flags, footer) != LZMA_OK ||
      flags.backward_size > static_cast<uint64_t>(size) - 2 * LZMA_STREAM_HEADER_SIZE ||
      flags.backward_size > (16 << 20))
    return 0;
  const size_t length = flags.backward_size;
  const auto index = std::make_unique_for_overwrite<unsigned char[]>(length);
  if (pread(fd, index.get(), length, size - sizeof footer - length) != static_cast<ssize_t>(length)) return 0;
  lzma_index* decoded = nullptr;
  uint64_t no_limit = UINT64_MAX;
  size_t at = 0;
  if (lzma_index_buffer_decode(&decoded, &no_limit, nullptr, index.get(), &at, length) != LZMA_OK) return 0;
  const uint64_t text = lzma_index_uncompressed_size(decoded);
  lzma_index_end(decoded, nullptr);
  return text;
}

std::string Corrupt(const char* detail) {
  return detail ? Format("The compressed data is corrupt: %s\n", detail) : "The compressed data is corrupt\n";
}

}  // namespace

off_t TextSize(int fd, off_t size) {
  unsigned char head[kLzmaHead];
  if (size < static_cast<off_t>(sizeof head) || pread(fd, head, sizeof head, 0) != sizeof head) return size;
  uint64_t text = 0;
  if (StartsWith(head, sizeof head, kGzipMagic, sizeof kGzipMagic)) {
    unsigned char tail[4];
    if (pread(fd, tail, sizeof tail, size - sizeof tail) == sizeof tail) text = LittleEndian(tail, sizeof tail);
    // Deflate makes at most 1032 bytes of one: more is bytes after the data.
    text = std::min<uint64_t>(text, uint64_t(size) * 1032);
  } else if (StartsWith(head, sizeof head, kXzMagic, sizeof kXzMagic)) {
    text = XzTextSize(fd, size);
  } else if (IsLzma(head, sizeof head)) {
    text = LittleEndian(head + 5, 8);
    if (text == UINT64_MAX) text = 0;  // not told
  }
  return static_cast<off_t>(std::clamp<uint64_t>(text, size, INT64_MAX));
}

InputFile::~InputFile() {
  if (kind_ == Kind::kGzip) inflateEnd(&zip_);
  if (kind_ == Kind::kXz) lzma_end(&xz_);
}

int InputFile::Fail(std::string reason) {
  if (failure_.empty()) failure_ = std::move(reason);
  at_end_ = true;
  pending_ = 0;
  return -1;
}

bool InputFile::Fill() {
  if (at_end_) return false;
  if (!in_) in_ = std::make_unique_for_overwrite<unsigned char[]>(kChunk);
  if (pending_) std::memmove(in_.get(), next_, pending_);
  next_ = in_.get();
  for (;;) {
    const ssize_t got = read(fd_, in_.get() + pending_, kChunk - pending_);
    if (got > 0) {
      pending_ += got;
      return true;
    }
    if (got == 0) {
      at_end_ = true;
      return false;
    }
    if (errno != EINTR) {
      Fail(Format("The file cannot be read: %s\n", strerror(errno)));
      return false;
    }
  }
}

InputFile::Kind InputFile::Detect() {
  while (pending_ < kLzmaHead && Fill()) {
  }
  if (StartsWith(next_, pending_, kXzMagic, sizeof kXzMagic) || IsLzma(next_, pending_)) {
    // With LZMA_CONCATENATED, xz streams one after another and their
    // padding are read as one, as xz reads them.
    const lzma_ret status = lzma_auto_decoder(&xz_, kXzMemory, LZMA_CONCATENATED);
    if (status != LZMA_OK) Fail(status == LZMA_MEM_ERROR ? "Not enough memory\n" : Corrupt(nullptr));
    return Kind::kXz;
  }
  if (StartsWith(next_, pending_, kGzipMagic, sizeof kGzipMagic)) {
    if (inflateInit2(&zip_, 15 + 16) != Z_OK) Fail("Not enough memory\n");  // 16: a gzip wrapper
    return Kind::kGzip;
  }
  return Kind::kPlain;
}

int InputFile::Read(char* buffer, int size) {
  if (kind_ == Kind::kUnknown) kind_ = Detect();
  if (!failure_.empty()) return -1;
  unsigned char* out = reinterpret_cast<unsigned char*>(buffer);
  switch (kind_) {
    case Kind::kGzip:
      return Inflate(out, size);
    case Kind::kXz:
      return DecodeXz(out, size);
    default:
      break;
  }
  if (pending_) {
    const size_t taken = std::min(pending_, static_cast<size_t>(size));
    std::memcpy(out, next_, taken);
    next_ += taken;
    pending_ -= taken;
    return static_cast<int>(taken);
  }
  for (;;) {
    const ssize_t got = read(fd_, buffer, size);
    if (got >= 0) return static_cast<int>(got);
    if (errno != EINTR) return Fail(Format("The file cannot be read: %s\n", strerror(errno)));
  }
}

int InputFile::Inflate(unsigned char* out, size_t size) {
  size_t made = 0;
  while (made < size && !finished_) {
    if (!pending_ && !Fill()) return Fail(kEndsEarly);
    zip_.next_in = const_cast<unsigned char*>(next_);
    zip_.avail_in = static_cast<uInt>(pending_);
    zip_.next_out = out + made;
    zip_.avail_out = static_cast<uInt>(size - made);
    const int status = inflate(&zip_, Z_NO_FLUSH);
    next_ = zip_.next_in;
    pending_ = zip_.avail_in;
    made = size - zip_.avail_out;
    if (status == Z_STREAM_END) {
      // Another member may follow, as in files joined with cat; anything
      // else after one is left unread, as gzip's own reader leaves it.
      while (pending_ < sizeof kGzipMagic && Fill()) {
      }
      if (!failure_.empty()) return -1;
      if (StartsWith(next_, pending_, kGzipMagic, sizeof kGzipMagic)) {
        inflateReset(&zip_);
      } else {
        finished_ = true;
      }
    } else if (status == Z_MEM_ERROR) {
      return Fail("Not enough memory\n");
    } else if (status != Z_OK && status != Z_BUF_ERROR) {
      return Fail(Corrupt(zip_.msg));
    }
  }
  return static_cast<int>(made);
}

int InputFile::DecodeXz(unsigned char* out, size_t size) {
  size_t made = 0;
  while (made < size && !finished_) {
    if (!pending_ && !Fill() && !failure_.empty()) return -1;
    xz_.next_in = next_;
    xz_.avail_in = pending_;
    xz_.next_out = out + made;
    xz_.avail_out = size - made;
    // Told the end, the decoder sees whether the data ended complete.
    const lzma_ret status = lzma_code(&xz_, at_end_ ? LZMA_FINISH : LZMA_RUN);
    next_ = xz_.next_in;
    pending_ = xz_.avail_in;
    made = size - xz_.avail_out;
    switch (status) {
      case LZMA_OK:
        break;
      case LZMA_STREAM_END:
        finished_ = true;
        break;
      case LZMA_BUF_ERROR:
        return Fail(kEndsEarly);
      case LZMA_MEM_ERROR:
        return Fail("Not enough memory\n");
      case LZMA_MEMLIMIT_ERROR:
        return Fail(Format("The compressed data needs %llu MB of memory to be inflated, more than the %llu MB "
                           "allowed\n",
                           static_cast<unsigned long long>((lzma_memusage(&xz_) + 999999) / 1000000),
                           static_cast<unsigned long long>(kXzMemory / 1000000)));
      case LZMA_OPTIONS_ERROR:
        return Fail(Corrupt("unsupported options"));
      case LZMA_FORMAT_ERROR:
        return Fail(Corrupt("unknown format"));
      default:
        return Fail(Corrupt(nullptr));
    }
  }
  return static_cast<int>(made);
}

void InputFile::ReadToEnd() {
  if (kind_ != Kind::kGzip && kind_ != Kind::kXz) return;
  const auto scratch = std::make_unique_for_overwrite<char[]>(kChunk);
  while (Read(scratch.get(), kChunk) > 0) {
  }
}

}  // namespace engine
