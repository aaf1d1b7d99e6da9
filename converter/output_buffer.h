// The converter's standard output: a large buffer over a file descriptor.
//
// Converted lines are appended to a fixed buffer, which is written out when
// it is full, when flush() is called at the end of the run, and before an
// error is reported. The output is never held whole.
//
// A failed write raises Razez::SysError with the system's error text (a full
// disk, a closed descriptor, EPIPE when SIGPIPE is ignored). Partial writes
// are continued, EINTR is retried, and on a non-blocking descriptor EAGAIN
// waits until the descriptor takes more. After a failure the pending bytes
// are dropped, so a later flush does not report the same loss twice.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace Convert {

/// A write buffer over a file descriptor or, for tests, a string.
class OutputBuffer {
 public:
  /// Bytes held before a write to the descriptor.
  static constexpr std::size_t kCapacity = std::size_t{1} << 20;

  /// A buffer over `fd` (not owned, not closed).
  explicit OutputBuffer(int fd, std::size_t capacity = kCapacity);
  /// A buffer that appends to `*sink` (tests).
  explicit OutputBuffer(std::string* sink, std::size_t capacity = kCapacity);

  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

  /// Appends `bytes`, writing out the buffer whenever it fills.
  void write(std::string_view bytes) {
    if (bytes.size() <= buffer_.size() - used_) {
      std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
      used_ += bytes.size();
    } else {
      write_slowly(bytes);
    }
  }
  /// Appends the first `n` bytes of `source`, which is at most kPiece bytes
  /// long: with room to spare, all of `source` is copied in one fixed-size
  /// piece and only `n` bytes are kept. REQUIRES: n <= source.size() <= kPiece.
  void write_prefix(std::string_view source, std::size_t n) {
    if (source.size() == kPiece && buffer_.size() - used_ >= kPiece) {
      std::memcpy(buffer_.data() + used_, source.data(), kPiece);
      used_ += n;
    } else {
      write(source.substr(0, n));
    }
  }
  /// The size of write_prefix's fixed-size copies.
  static constexpr std::size_t kPiece = 24;

  /// Appends one byte.
  void put(char byte) {
    if (used_ == buffer_.size()) flush();
    buffer_[used_++] = byte;
  }
  /// Writes out everything pending.
  void flush();

 private:
  void write_slowly(std::string_view bytes);
  void write_out(const char* data, std::size_t size);

  int fd_ = -1;
  std::string* sink_ = nullptr;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
};

}  // namespace Convert
