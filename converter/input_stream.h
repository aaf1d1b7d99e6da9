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
//  4. Read errors raise Razez::SysError with the system's text; EINTR is
//     retried, and on a non-blocking descriptor EAGAIN waits for data. The
//     end of input is sticky: once a read returns no bytes the stream never
//     reads again.
//  5. A pipe read from is asked to hold kPipeSize bytes (where the system
//     has that request), so the writer and the converter switch turns less
//     often; a refusal leaves the pipe as it was.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Lexer {

/// A forward-only byte stream over a file descriptor or an in-memory string.
class InputStream {
 public:
  /// Bytes asked of the source by one refill.
  static constexpr std::size_t kBlockSize = std::size_t{1} << 17;
  /// The capacity asked for a pipe read from (the usual system limit for it).
  static constexpr std::size_t kPipeSize = std::size_t{1} << 20;

  /// A stream over `fd` (not owned, not closed).
  explicit InputStream(int fd);
  /// A stream over `data`, handed out at most `chunk` bytes per refill (tests
  /// use small chunks to put refill boundaries everywhere).
  static InputStream over_string(std::string data, std::size_t chunk = kBlockSize);

  InputStream(InputStream&&) = default;
  InputStream& operator=(InputStream&&) = default;
  InputStream(const InputStream&) = delete;
  InputStream& operator=(const InputStream&) = delete;

  /// The bytes read but not yet consumed, from the current position on.
  std::string_view window() const {
    return std::string_view(buffer_.get() + start_, end_ - start_);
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
      return static_cast<unsigned char>(buffer_[start_ + i]);
    }
    return -1;
  }
  /// True when no byte is left at the position (reads to find out).
  bool at_end() { return start_ == end_ && !fill(); }
  /// Consumes `n` bytes. REQUIRES: n <= window().size().
  void advance(std::size_t n) { start_ += n; }
  /// The absolute offset of the position from the start of the input.
  std::uint64_t position() const { return base_ + start_; }
  /// Offset from the position of the first `byte` at offset `from` or later,
  /// or nullopt when the input ends first. Reads as far as it must.
  std::optional<std::size_t> find(char byte, std::size_t from);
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

  InputStream(int fd, std::string data, std::size_t chunk);
  std::size_t read_some(char* dst, std::size_t max);
  // Scans [abs_from, abs_to) (abs_to == 0 means to the end of input).
  std::optional<std::uint64_t> scan(char byte, std::uint64_t abs_from,
                                    std::optional<std::uint64_t> abs_to);

  int fd_;                   // -1 for an in-memory source
  std::string source_;       // the in-memory source
  std::size_t source_pos_ = 0;
  std::size_t chunk_;
  // Left uninitialised: storage not yet read into is never touched, so a
  // large look-ahead costs memory for the bytes read, not for the capacity.
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t start_ = 0;    // position, as an index into buffer_
  std::size_t end_ = 0;      // one past the last byte read
  std::uint64_t base_ = 0;   // absolute offset of buffer_[0]
  bool eof_ = false;
  std::array<Memo, 256> memo_{};
};

}  // namespace Lexer
