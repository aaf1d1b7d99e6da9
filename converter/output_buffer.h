// The converter's standard output: a large buffer over a file descriptor.
//
// Converted lines are appended to a fixed buffer, which is written out when
// it is full, when flush() is called at the end of the run, and before an
// error is reported. The output is never held whole. A line may also be
// written into room() past the pending bytes before it is known to be kept
// (line_room.h): it is kept with commit(), moved to the buffer's start with
// flush_and_move() when it needs more room, or left there uncommitted to be
// overwritten. write() of bytes that do not fit fills the buffer and writes
// it out; a long line's text, many buffers' worth, goes out from where it
// lies instead of being copied through the buffer.
//
// A failed write raises Razez::SysError with the system's error text (a full
// disk, a closed descriptor, EPIPE when SIGPIPE is ignored, or on Windows,
// which has no SIGPIPE, whenever the reader has gone). Partial writes
// are continued, EINTR is retried, and on a non-blocking descriptor EAGAIN
// waits until the descriptor takes more. After a failure the pending bytes
// are dropped, so a later flush does not report the same loss twice.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace Convert {

/// A write buffer over a file descriptor or, for tests, a string.
class OutputBuffer {
 public:
  /// Bytes held before a write to the descriptor.
  static constexpr std::size_t kCapacity = std::size_t{1} << 18;

  /// A buffer over `fd` (not owned, not closed).
  explicit OutputBuffer(int fd, std::size_t capacity = kCapacity);
  /// A buffer that appends to `*sink` (tests).
  explicit OutputBuffer(std::string* sink, std::size_t capacity = kCapacity);
  /// A buffer that hands each write-out to `sink` (tests and fuzzing, which
  /// can digest the output as it leaves instead of holding it).
  explicit OutputBuffer(std::function<void(std::string_view)> sink,
                        std::size_t capacity = kCapacity);

  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

  /// Appends `bytes`, writing out the buffer whenever it fills.
  void write(std::string_view bytes) {
    if (bytes.size() <= capacity_ - used_) {
      std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
      used_ += bytes.size();
    } else {
      write_slowly(bytes);
    }
  }
  /// Room for at least `n` more bytes at the end of the buffer, written out
  /// first when less is left, for the caller to fill and keep with commit().
  /// Lets a line of several pieces be copied with one check for room.
  /// REQUIRES: n <= the capacity.
  char* room(std::size_t n) {
    assert(n <= capacity_);
    if (capacity_ - used_ < n) flush();
    return buffer_.get() + used_;
  }
  /// The bytes held before a write to the descriptor.
  std::size_t capacity() const { return capacity_; }
  /// Keeps what was written into room() up to `end`.
  void commit(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.get()); }
  /// The end of the buffer's storage, fixed for the buffer's life: room()
  /// may be filled up to here.
  char* storage_end() const { return buffer_.get() + capacity_; }
  /// Writes out everything pending and moves the bytes [from, to), written
  /// past it but not committed, to the buffer's start, which it returns.
  /// REQUIRES: from is where the pending bytes end.
  char* flush_and_move(const char* from, const char* to) {
    assert(from == buffer_.get() + used_ && from <= to);
    if (used_ > 0) flush();
    const std::size_t size = static_cast<std::size_t>(to - from);
    std::memmove(buffer_.get(), from, size);
#ifndef NDEBUG
    // The bytes the move leaves are scribbled over in debug builds, so that
    // a writer that reads them after the move goes wrong.
    char* const start = buffer_.get();
    char* const left = start + std::max(static_cast<std::size_t>(from - start), size);
    char* const end = start + (to - start);
    if (end > left) std::memset(left, '#', static_cast<std::size_t>(end - left));
#endif
    return buffer_.get();
  }

  /// Appends one byte.
  void put(char byte) {
    if (used_ == capacity_) flush();
    buffer_[used_++] = byte;
  }
  /// Writes out everything pending.
  void flush();

 private:
  // write() of more bytes than the room left.
  void write_slowly(std::string_view bytes);
  void write_out(const char* data, std::size_t size);

  int fd_ = -1;
  std::function<void(std::string_view)> sink_;  // empty when writing to fd_
  // Left uninitialised: a page of it is first touched when output reaches
  // it, so a short run never pays for the whole buffer.
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_;
  std::size_t used_ = 0;
};

}  // namespace Convert
