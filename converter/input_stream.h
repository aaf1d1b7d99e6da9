// The one byte stream that the lexer reads, with unlimited look-ahead.
//
// Design:
//  1. The stream keeps a single growing window of bytes. The window starts at
//     the current position (the start of the match being tried) and ends at
//     the last byte read so far; bytes before the position are dropped the
//     next time the window is refilled, so the stream never holds more of the
//     input than the current match and its look-ahead.
//  2. Refills read large blocks and append them to the window. Views returned
//     by window() are invalidated by any call that may refill (fill, ensure,
//     peek, find).
//  3. find() remembers, per byte value, where its last search found that byte
//     (or that there is none before the end of input), so a later search from
//     a position inside an already searched stretch costs nothing. This keeps
//     look-aheads such as "find the next }" linear over the whole input even
//     when many matches start a search and then fall back.
//  4. Bytes come from a ByteSource (byte_source.h), which raises read errors.
//     The end of input is sticky: once a read returns no bytes the stream
//     never reads again.
//  5. skip() passes over bytes that someone else has already dealt with:
//     bytes in the window are dropped, bytes beyond it are never copied in.
//  6. A stream can start on bytes that are already in memory and read them
//     where they lie; the first refill copies what is left of them into the
//     stream's own storage and goes on from the source.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "converter/byte_source.h"
#include "converter/byte_storage.h"

namespace Lexer {

/// A forward-only byte stream over a file descriptor or an in-memory string.
class InputStream {
 public:
  /// Bytes asked of the source by one refill.
  static constexpr std::size_t kBlockSize = std::size_t{1} << 17;
  /// The capacity asked for a pipe read from.
  static constexpr std::size_t kPipeSize = FdSource::kPipeSize;

  /// A stream over `fd` (not owned, not closed).
  explicit InputStream(int fd);
  /// A stream over `source` (not owned; it must outlive the stream).
  explicit InputStream(ByteSource& source);
  /// A stream over `data`, handed out at most `chunk` bytes per refill (tests
  /// use small chunks to put refill boundaries everywhere).
  static InputStream over_string(std::string data, std::size_t chunk = kBlockSize);

  InputStream(InputStream&&) = default;
  InputStream& operator=(InputStream&&) = default;
  InputStream(const InputStream&) = delete;
  InputStream& operator=(const InputStream&) = delete;

  /// The bytes read but not yet consumed, from the current position on.
  std::string_view window() const {
    return std::string_view(data_ + start_, end_ - start_);
  }
  /// Reads one more block into the window; false when the input is exhausted.
  bool fill();
  /// Makes the window hold at least `n` bytes; false if the input ends first.
  bool ensure(std::size_t n) {
    while (end_ - start_ < n) {
      if (!fill()) return false;
    }
    return true;
  }
  /// The byte `i` places after the position, or -1 past the end of input.
  int peek(std::size_t i) {
    if (i < end_ - start_ || ensure(i + 1)) {
      return static_cast<unsigned char>(data_[start_ + i]);
    }
    return -1;
  }
  /// True when no byte is left at the position (reads to find out).
  bool at_end() { return start_ == end_ && !fill(); }
  /// Consumes `n` bytes. REQUIRES: n <= window().size().
  void advance(std::size_t n) { start_ += n; }
  /// Starts over on `source` (not owned) at position 0, keeping the storage.
  void reset(ByteSource& source);
  /// Starts over at position 0 on `bytes`, read where they lie (they must
  /// stay as they are while the stream may look at them), followed by what
  /// `after` (not owned) gives.
  void reset(std::string_view bytes, ByteSource& after);
  /// Consumes `n` bytes, reading none of those beyond the window.
  /// REQUIRES: the input holds them.
  void skip(std::uint64_t n) {
    if (n <= end_ - start_) {
      start_ += static_cast<std::size_t>(n);
    } else {
      discard(n - (end_ - start_));
    }
  }
  /// The absolute offset of the position from the start of the input.
  std::uint64_t position() const { return base_ + start_; }
  /// Offset from the position of the first `byte` at offset `from` or later,
  /// or nullopt when the input ends first. Reads as far as it must.
  std::optional<std::size_t> find(char byte, std::size_t from);
  /// True when an earlier find() showed that no `byte` follows offset `from`
  /// up to the end of input (false when that is not known).
  bool known_absent(char byte, std::size_t from) const {
    const Memo& memo = memo_[static_cast<unsigned char>(byte)];
    return memo.valid && !memo.found && position() + from >= memo.from;
  }
  /// Bytes of storage behind the window (tests check that it stays bounded).
  std::size_t storage() const { return capacity_; }

 private:
  // Where a search for one byte value last ended.
  struct Memo {
    bool valid = false;
    bool found = false;        // false: none from `from` to the end of input
    std::uint64_t from = 0;    // absolute offset where the known stretch starts
    std::uint64_t at = 0;      // absolute offset of the byte, when found
  };

  InputStream(std::unique_ptr<ByteSource> owned, ByteSource* source);
  // Passes over `n` bytes past the window's end, in the source.
  void discard(std::uint64_t n);
  // Moves the window's bytes from borrowed memory into buffer_.
  void own_window();
  // Scans [abs_from, abs_to) (abs_to == 0 means to the end of input).
  std::optional<std::uint64_t> scan(char byte, std::uint64_t abs_from,
                                    std::optional<std::uint64_t> abs_to);

  std::unique_ptr<ByteSource> owned_;  // the source, when the stream made it
  ByteSource* source_;
  // Left uninitialised: storage not yet read into is never touched, so a
  // large look-ahead costs memory for the bytes read, not for the capacity.
  ByteStorage buffer_;
  std::size_t capacity_ = 0;  // of buffer_
  // Where the window's bytes are: buffer_, or borrowed memory after the
  // reset that lends them.
  const char* data_ = nullptr;
  bool borrowed_ = false;
  std::size_t start_ = 0;    // position, as an index into data_
  std::size_t end_ = 0;      // one past the last byte read
  std::uint64_t base_ = 0;   // absolute offset of data_[0]
  bool eof_ = false;
  std::array<Memo, 256> memo_{};
};

}  // namespace Lexer
