// The one byte stream that the lexer reads, with unlimited look-ahead, and
// the stop bytes of what it holds.
//
// Design:
//  1. The stream keeps a single window of bytes, from the 64-byte word that
//     holds the current position (the start of the match being tried) to the
//     last byte read so far. Refills read large blocks and append them.
//     Pointers and indexes into the window are invalidated by any call that
//     may refill, let go or give masks (fill, ensure, peek, promise, find,
//     mark_more, mark_to_position, release); offsets from the position stay
//     valid.
//  2. The bytes are classified (classify.h) as the lexer walks to them,
//     a piece at a time: the window comes with the line and argument masks
//     of its words up to marked_end(). Word k of the masks is bytes
//     [64k, 64k + 64) of data(); bits past marked_end() are 0, and so is
//     the spare word after the last word with masks. A look-ahead
//     that reads far ahead takes no memory for masks there.
//  3. Bytes before the position are let go when the window is refilled, or
//     when release() finds that the lexer has moved far into a window that a
//     look-ahead filled; either way only once the bytes that go are a good
//     share of those that stay (as many on a refill, a quarter on a
//     release), so the moves add up to a few times the input's length, and
//     the window holds little more of the input than the current match and
//     its look-ahead.
//  4. find() remembers, per byte value, where its last search found that byte
//     (or that there is none before the end of input), so a later search from
//     a position inside an already searched stretch costs nothing. This keeps
//     look-aheads such as "find the next }" linear over the whole input even
//     when many matches start a search and then fall back.
//  5. The lexer's promise: promise(from) makes the kLookAhead bytes from
//     offset `from` on readable in the window, or finds the end of input
//     among them; the bytes after the end of input then read as zeros,
//     which no rule takes for any byte it looks for. A rule may so read
//     that far past its stop with no check, and the stream refills only
//     when the window ends sooner, about once a block. Before the input
//     ends, the read pad after the last byte read holds a decoy that looks
//     like more of the run the bytes end in, so that a rule that reads past
//     the promise goes wrong in every run.
//  6. Bytes come from a ByteSource (byte_source.h), which raises read errors.
//     The end of input is sticky: once a read returns no bytes the stream
//     never reads again.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

#include "converter/byte_source.h"
#include "converter/byte_storage.h"
#include "converter/classify.h"
#include "converter/look_ahead.h"

namespace Lexer {

/// A forward-only byte stream over a file descriptor or any byte source.
class InputStream {
 public:
  /// Bytes asked of the source by one refill.
  static constexpr std::size_t kBlockSize = std::size_t{1} << 17;

  /// A stream over `fd` (not owned, not closed).
  explicit InputStream(int fd);
  /// A stream over `source` (not owned; it must outlive the stream).
  explicit InputStream(ByteSource& source);

  InputStream(InputStream&&) = default;
  InputStream& operator=(InputStream&&) = default;
  InputStream(const InputStream&) = delete;
  InputStream& operator=(const InputStream&) = delete;

  /// Bytes past end() in data() that may be read: zeros once the input has
  /// ended, values that mean nothing before (the look-ahead's read pad).
  static constexpr std::size_t kPadding = kLookAhead;

 private:
  // The lexer reads through its cursor, which keeps the window's fields in
  // locals and uses the raw view below; the stream's own tests read through
  // InputStreamTesting (testing_input_stream.h), which also makes streams
  // over strings for tests, benchmarks and fuzzing.
  friend class Cursor;
  friend class InputStreamTesting;

  /// Reads one more block into the window; false when the input is exhausted.
  bool fill();
  /// The absolute offset of the position from the start of the input.
  std::uint64_t position() const { return base_ + start_; }
  /// Offset from the position of the first `byte` at offset `from` or later,
  /// or nullopt when the input ends first. Reads as far as it must.
  std::optional<std::size_t> find(char byte, std::size_t from);
  /// Whether the input has ended: the zeros of the read pad follow end().
  bool ended() const { return eof_; }

  /// Keeps the promise of the file comment for offset `from`: the window
  /// holds kLookAhead bytes from there, or all the input that is left, with
  /// zeros after it.
  void promise(std::size_t from) {
    while (end_ - start_ < from + kLookAhead && fill()) {
    }
  }

  /// Whether an earlier find() showed that no `byte` follows index `i` of
  /// data() up to the end of input (false when that is not known).
  bool known_absent_at(char byte, std::size_t i) const {
    const Memo& memo = memo_[static_cast<unsigned char>(byte)];
    return memo.valid && !memo.found && base_ + i >= memo.from;
  }
  /// Lets go of the bytes before the position if they are many and at least
  /// a quarter of the bytes after it (see the file comment).
  void release() {
    if (start_ >= kReleaseMin && 4 * start_ >= end_ - start_) let_go();
  }
  /// The window's storage, whose index 0 begins a 64-byte word of the
  /// input: index start() is the position, end() the first byte not read
  /// yet, marked_end() the first byte without masks yet.
  const char* data() const { return buffer_.get(); }
  std::size_t start() const { return start_; }
  std::size_t end() const { return end_; }
  std::size_t marked_end() const { return marked_; }
  /// Gives masks to more of the window, reading more first if all it holds
  /// has them; false when the input is exhausted and every byte has them.
  bool mark_more();
  /// Gives masks to the bytes up to the position, where a rule consumed
  /// bytes past marked_end().
  void mark_to_position() {
    if (marked_ < start_) mark_through_position();
  }
  /// Moves the position to index `i` of data(). REQUIRES: start() <= i <= end().
  void set_start(std::size_t i) {
    assert(start_ <= i && i <= end_);
    start_ = i;
  }
  /// The masks of the window's words up to marked_end(), and a spare word
  /// of zeros after them (see the file comment).
  const std::uint64_t* line_marks() const { return line_.get(); }
  const std::uint64_t* arg_marks() const { return arg_.get(); }

  // Where a search for one byte value last ended.
  struct Memo {
    bool valid = false;
    bool found = false;        // false: none from `from` to the end of input
    std::uint64_t from = 0;    // absolute offset where the known stretch starts
    std::uint64_t at = 0;      // absolute offset of the byte, when found
  };

  InputStream(std::unique_ptr<ByteSource> owned, ByteSource* source);
  // Bytes let go of by release() at the least.
  static constexpr std::size_t kReleaseMin = std::size_t{1} << 20;
  // release() once it has decided to.
  void let_go();
  // Drops the whole words before the position.
  void drop_consumed();
  // Zeros the padding after the last byte, once the input has ended.
  void pad_end();
  // Makes room for the masks of `words` words, keeping those of the window.
  void resize_masks(std::size_t words);
  // Gives masks to the bytes from marked_ up to index `limit` (a word's
  // start, or end_).
  void mark_up_to(std::size_t limit);
  // mark_to_position() once it has found bytes to give masks to.
  void mark_through_position();
  // The most bytes mark_more() gives masks to at once.
  static constexpr std::size_t kMarkStep = std::size_t{1} << 20;
  // Scans [abs_from, abs_to); kToTheEnd goes on to the end of input. The
  // bound is a plain number rather than an optional, whose empty payload
  // the compiler would still read into a conditional move.
  static constexpr std::uint64_t kToTheEnd = std::numeric_limits<std::uint64_t>::max();
  std::optional<std::uint64_t> scan(char byte, std::uint64_t abs_from, std::uint64_t abs_to);

  std::unique_ptr<ByteSource> owned_;  // the source, when the stream made it
  ByteSource* source_;
  // Left uninitialised: storage not yet read into is never touched, so a
  // large look-ahead costs memory for the bytes read, not for the capacity.
  ByteStorage buffer_;
  std::size_t capacity_ = 0;  // of buffer_, not counting the padding word
  std::size_t start_ = 0;    // position, as an index into buffer_
  std::size_t end_ = 0;      // one past the last byte read
  std::size_t marked_ = 0;   // one past the last byte with masks
  std::uint64_t base_ = 0;   // absolute offset of buffer_[0], a multiple of 64
  bool eof_ = false;
  // Masks of the words of [0, end_); the word holding end_ (if partial) is
  // classified again when more bytes arrive, from the carry before it.
  // Left uninitialised like the bytes: a word's masks are written when its
  // first byte is read.
  std::unique_ptr<std::uint64_t[]> line_;
  std::unique_ptr<std::uint64_t[]> arg_;
  std::size_t mask_words_ = 0;        // room in line_ and arg_
  std::size_t classified_words_ = 0;  // full words whose masks are final
  LeadCarry carry_;                   // after them
  std::array<Memo, 256> memo_{};
};

}  // namespace Lexer
