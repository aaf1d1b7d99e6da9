// The converted text of one line.
//
// Most text is plain bytes, but a repeat code can ask for a piece to be
// repeated up to a billion times. Such a request is kept as a run (where it
// goes, what piece, how many times) and only expanded while the contents are
// handed out, so a line of repeat codes costs output, not memory.
//
// The plain bytes live in storage of the buffer's own rather than in a
// std::string, so that the lexer's many short appends are a capacity check
// and a fixed-size copy, with no call and no terminating NUL to maintain.
//
// Invariants:
//  1. runs_ are ordered by offset; a run's offset is an index into the plain
//     bytes and the run's text comes before the byte at that index.
//  2. No run has a zero count or an empty piece.
//  3. size_ is used_ plus every run's count times its piece's length.
//  4. used_ <= capacity_; data_ holds capacity_ bytes (none when it is 0).
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "converter/byte_storage.h"

namespace Lexer {

/// A growable byte string that stores long repeats as counts.
class TextBuffer {
 public:
  TextBuffer() = default;
  /// Takes over `other`'s contents and storage, leaving it empty.
  TextBuffer(TextBuffer&& other) noexcept { *this = std::move(other); }
  /// Takes over `other`'s contents and storage, leaving it empty.
  TextBuffer& operator=(TextBuffer&& other) noexcept;
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;

  /// Appends `bytes`.
  void append(std::string_view bytes) {
    if (capacity_ - used_ < bytes.size()) grow(bytes.size());
    if (!bytes.empty()) std::memcpy(data_.get() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
    size_ += bytes.size();
  }
  /// Raw access to the plain bytes' storage, for a writer that checks the
  /// room itself: it writes from plain_begin() + plain_size() up to at most
  /// plain_begin() + plain_capacity(), then says where it stopped.
  char* plain_begin() { return data_.get(); }
  std::size_t plain_capacity() const { return capacity_; }
  /// Keeps what was written up to `end`, or drops the plain bytes after it
  /// when it lies before plain_size().
  void wrote_up_to(const char* end) {
    const std::size_t used = static_cast<std::size_t>(end - data_.get());
    size_ = size_ - used_ + used;
    used_ = used;
  }
  /// Makes room for `more` bytes past plain_size().
  void reserve(std::size_t more) {
    if (capacity_ - used_ < more) grow(more);
  }
  /// Appends `times` copies of `piece` without expanding them.
  void append_repeated(std::string_view piece, std::uint64_t times);

  /// True when the buffer holds no byte.
  bool empty() const { return size_ == 0; }
  /// Empties the buffer, keeping its storage for reuse.
  void clear() {
    used_ = 0;
    runs_.clear();
    size_ = 0;
  }

  /// How many bytes are stored as they are (repeats kept as counts not
  /// among them).
  std::size_t plain_size() const { return used_; }
  /// The bytes stored as they are (repeats kept as counts not among them).
  std::string_view plain() const { return std::string_view(data_.get(), used_); }
  /// Whether every byte is stored as it is, with no repeat kept as a count.
  bool is_flat() const { return runs_.empty(); }
  /// The first byte. REQUIRES: !empty().
  char front() const {
    assert(!empty());
    return !runs_.empty() && runs_.front().offset == 0 ? runs_.front().piece[0] : data_[0];
  }
  /// The first `n` bytes (all of them when there are fewer).
  std::string prefix(std::size_t n) const;
  /// Calls `sink(std::string_view)` with the contents, in order, in pieces of
  /// bounded size.
  template <typename Sink>
  void for_each_chunk(Sink&& sink) const;

 private:
  // Tests read the whole contents and their size through TextBufferTesting
  // (testing_text.h).
  friend class TextBufferTesting;

  struct Run {
    std::size_t offset;
    std::string piece;
    std::uint64_t count;
  };
  // About this many bytes of a repeat go out per chunk.
  static constexpr std::size_t kExpandBytes = 1 << 14;

  // Makes room for `more` bytes past used_, at least doubling the storage.
  void grow(std::size_t more);

  ByteStorage data_;
  std::size_t used_ = 0;
  std::size_t capacity_ = 0;
  std::vector<Run> runs_;
  std::uint64_t size_ = 0;
};

template <typename Sink>
void TextBuffer::for_each_chunk(Sink&& sink) const {
  std::size_t done = 0;
  for (const Run& run : runs_) {
    if (run.offset > done) sink(plain().substr(done, run.offset - done));
    done = run.offset;
    std::uint64_t per_chunk = std::max<std::uint64_t>(1, kExpandBytes / run.piece.size());
    std::uint64_t first = std::min(per_chunk, run.count);
    // The chunk is built by doubling: a piece of one byte (a blank, say)
    // appended byte by byte would cost more than writing the chunk out.
    const std::size_t chunk_size = static_cast<std::size_t>(first) * run.piece.size();
    std::string block;
    block.reserve(chunk_size);
    block = run.piece;
    while (block.size() < chunk_size) {
      block.append(block.data(), std::min(block.size(), chunk_size - block.size()));
    }
    for (std::uint64_t left = run.count; left > 0;) {
      std::uint64_t now = std::min(left, first);
      sink(std::string_view(block).substr(0, static_cast<std::size_t>(now) * run.piece.size()));
      left -= now;
    }
  }
  if (used_ > done) sink(plain().substr(done));
}

}  // namespace Lexer
