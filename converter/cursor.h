// The cursor: the lexer's place in the input stream, and the stream's only
// reading handle. It speaks one coordinate system, offsets from the
// position, and keeps the stream's window in locals: a rule's reads are a
// load each, and only the calls that may read on reload them.
//
//  - at(k) reads a byte within the promise with no check: promise() makes
//    kLookAhead bytes from the position readable, or finds the end of input
//    among them, with zeros after it (input_stream.h);
//  - span_blanks() and span_digits() run as far as a run goes, reading on
//    past the window, and renew the promise at the run's end;
//  - find() looks for a byte, in line when it is near and through the
//    stream otherwise, which remembers what it found, so that "none left in
//    the input" is learned once;
//  - next_stop() gives the next stop byte (stop_bytes.h) from the masks;
//  - consume() moves on.
// Rules hold offsets from the position, never pointers, across a call that
// may read on.
#pragma once

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "converter/classify.h"
#include "converter/input_stream.h"
#include "converter/look_ahead.h"

namespace Lexer {

constexpr bool is_blank(int b) { return b == ' ' || b == '\t'; }
constexpr bool is_digit(int b) { return b >= '0' && b <= '9'; }

namespace cursor_detail {

// How far find() looks in line before it asks the stream, which remembers.
constexpr std::size_t kNearFind = 256;

// The index of the first set bit of `marks` at index `i` or later, below
// `n` (the bits from `n` on are clear), or `n` when there is none.
// REQUIRES: i < n.
inline std::size_t next_mark(const std::uint64_t* marks, std::size_t i, std::size_t n) {
  assert(i < n);
  std::size_t w = i / kWord;
  std::uint64_t bits = marks[w] & (~std::uint64_t{0} << (i % kWord));
  const std::size_t words = (n + kWord - 1) / kWord;
  while (bits == 0) {
    if (++w == words) return n;
    bits = marks[w];
  }
  return w * kWord + static_cast<std::size_t>(std::countr_zero(bits));
}

// The end of the run of bytes that are each one of `kBytes` in p[i, n): the
// first index from `i` on that holds another byte, or n. A run may fill the
// window, so it is looked at sixteen bytes at a time where SSE2 is at hand.
template <char... kBytes>
std::size_t run_end(const char* p, std::size_t i, std::size_t n) {
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    __m128i in = _mm_setzero_si128();
    ((in = _mm_or_si128(in, _mm_cmpeq_epi8(x, _mm_set1_epi8(kBytes)))), ...);
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(in));
    if (mask != 0xFFFF) return i + static_cast<std::size_t>(std::countr_one(mask));
  }
#endif
  while (i < n && ((p[i] == kBytes) || ...)) ++i;
  return i;
}

// How many bytes from its start near_find() looks at in line, where most
// closing braces and line feeds are. They may lie past the window's end,
// within its read pad: the start is in the window.
constexpr std::size_t kInLineFind = 32;
static_assert(kInLineFind <= InputStream::kPadding);

// The index of the first `byte` in p[from, n) within kNearFind bytes of
// `from`, or n. REQUIRES: from <= n, n the window's end.
inline std::size_t near_find(char byte, const char* p, std::size_t from, std::size_t n) {
  assert(from <= n);
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi8(byte);
  for (std::size_t k = 0; k < kInLineFind; k += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + from + k));
    const unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, wanted)));
    if (hits != 0) {
      const std::size_t at = from + k + static_cast<std::size_t>(std::countr_zero(hits));
      return at < n ? at : n;
    }
  }
#endif
  if (from >= n) return n;
  const void* hit = std::memchr(p + from, byte, std::min(n - from, kNearFind));
  return hit == nullptr ? n : static_cast<std::size_t>(static_cast<const char*>(hit) - p);
}

}  // namespace cursor_detail

// Which stop bytes a walk visits.
enum class Stops { kLine, kArgument };

// Where the next stop lies: its offset from the position, and whether there
// is one there (else the offset is where the bytes with masks end). One
// word, so that it stays in one register: the top bit says "none".
class Stop {
 public:
  constexpr Stop(std::size_t offset, bool found)
      : word_(offset | (found ? 0 : kNone)) {}
  std::size_t offset() const { return word_ & ~kNone; }
  bool found() const { return (word_ & kNone) == 0; }

 private:
  static constexpr std::size_t kNone = ~(~std::size_t{0} >> 1);
  std::size_t word_;
};

class Cursor {
 public:
  explicit Cursor(InputStream& input) : input_(input) { load(); }
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;
  /// Hands the position back to the stream.
  [[gnu::always_inline]] void store() { input_.set_start(index(p_)); }

  /// The byte `k` places after the position. REQUIRES: the byte is in the
  /// window, or the input has ended and it is one of the zeros after it;
  /// k < kLookAhead past the last promise (promise(), or the end of a span)
  /// ensures that.
  [[gnu::always_inline]] int at(std::size_t k) const {
    assert(k < left() || (input_.ended() && k < left() + InputStream::kPadding));
    return static_cast<unsigned char>(p_[k]);
  }
  /// Where the byte `k` places after the position is stored, up to the next
  /// call that may refill: copies from there may read kLookAhead bytes.
  [[gnu::always_inline]] const char* bytes(std::size_t k) const { return p_ + k; }
  /// Consumes `k` bytes.
  [[gnu::always_inline]] void consume(std::size_t k) { p_ += k; }
  /// Offsets past the last byte read so far.
  [[gnu::always_inline]] std::size_t left() const { return static_cast<std::size_t>(end_ - p_); }

  /// Keeps the window's promise at the position.
  [[gnu::always_inline]] void promise() {
    if (address(p_) > promised_) {
      store();
      input_.promise(0);
      load();
    }
  }
  /// The number of blanks, then digits, from offset `k` on. The run may be
  /// longer than the window: it reads on. The promise then holds at its end.
  [[gnu::always_inline]] std::size_t span_blanks(std::size_t k) {
    if (!is_blank(at(k))) return 0;
    return span<is_blank, ' ', '\t'>(k);
  }
  [[gnu::always_inline]] std::size_t span_digits(std::size_t k) {
    if (!is_digit(at(k))) return 0;
    return span<is_digit, '0', '1', '2', '3', '4', '5', '6', '7', '8', '9'>(k);
  }
  /// The end of the run of `kByte` from offset `k`, as far as the window
  /// goes: the offset of the first other byte, or left().
  template <char kByte>
  [[gnu::always_inline]] std::size_t run_in_window(std::size_t k) const {
    return cursor_detail::run_end<kByte>(p_, k, left());
  }
  /// The offset of the first `byte` at offset `k` or later, or nullopt when
  /// the input has none. Near ones are found in line; the stream looks for
  /// far ones and remembers, so "none left" is learned once.
  /// REQUIRES: the byte at offset k - 1 is in the window.
  [[gnu::always_inline]] std::optional<std::size_t> find(char byte, std::size_t k) {
    assert(k >= 1 && k <= left());
    if (input_.known_absent_at(byte, index(p_) + k)) return std::nullopt;
    const std::size_t hit = cursor_detail::near_find(byte, p_, k, left());
    if (hit < left()) return hit;
    store();
    const std::optional<std::size_t> found = input_.find(byte, k);
    load();
    return found;
  }

  /// The next stop at or after the position; when the bytes with masks
  /// hold none, where they end, not found (mark_more() gives masks to more).
  [[gnu::always_inline]] Stop next_stop(Stops stops) {
    if (p_ >= marked_) {
      // A rule may have consumed bytes past the masks.
      if (p_ > marked_) {
        store();
        input_.mark_to_position();
        load();
      }
      if (p_ == marked_) return Stop{0, false};
    }
    // The marks of the next kNear bytes or more, which hold most stops, lie
    // in the word of the position and the one after it (the spare word of
    // zeros, past the last).
    const std::uint64_t ahead = marks_ahead(stops);
    if (ahead != 0) [[likely]] {
      return Stop{static_cast<unsigned>(std::countr_zero(ahead)), true};
    }
    return far_stop(stops == Stops::kLine ? input_.line_marks() : input_.arg_marks(), index(p_),
                    index(marked_));
  }
  /// Gives masks to more bytes; false when the input is exhausted.
  [[gnu::always_inline]] bool mark_more() {
    store();
    const bool more = input_.mark_more();
    load();
    return more;
  }
  /// Reads one more block; false when the input is exhausted.
  [[gnu::always_inline]] bool read_more() {
    store();
    const bool more = input_.fill();
    load();
    return more;
  }
  /// Offers the input behind the position back to the stream.
  [[gnu::always_inline]] void release() {
    store();
    input_.release();
    load();
  }

 private:
  // How many bytes from the position marks_ahead() covers at the least.
  static constexpr std::size_t kNear = kWord - 7;
  // The marks of the bytes from the position on, bit 0 first: at least
  // kNear of them, zeros past those. Where a word's bytes lie in memory in
  // the order of its bits, they are the eight bytes of marks from the one
  // that holds the position's bit, shifted by its place in that byte: one
  // load and one shift, reached from the position's address alone (see
  // load()).
  [[gnu::always_inline]] std::uint64_t marks_ahead(Stops stops) const {
    if constexpr (std::endian::native == std::endian::little) {
      const std::uintptr_t key = stops == Stops::kLine ? line_key_ : arg_key_;
      std::uint64_t bits;
      std::memcpy(&bits, reinterpret_cast<const unsigned char*>(key + address(p_) / 8),
                  sizeof bits);
      return bits >> (address(p_) % 8);
    } else {
      const std::uint64_t* marks = stops == Stops::kLine ? input_.line_marks() : input_.arg_marks();
      const std::size_t w = index(p_) / kWord;
      const unsigned shift = index(p_) % kWord;
      return (marks[w] >> shift) | ((marks[w + 1] << 1) << (kWord - 1 - shift));
    }
  }
  // next_stop() of a stop at least kNear bytes from the position `pos`, or
  // none before `marked`. Out of line, with the little it needs by value.
  [[gnu::noinline]] static Stop far_stop(const std::uint64_t* marks, std::size_t pos,
                                         std::size_t marked) {
    const std::size_t from = pos + kNear;
    if (from >= marked) return Stop{marked - pos, false};
    const std::size_t at = cursor_detail::next_mark(marks, from, marked);
    return Stop{at - pos, at < marked};
  }

  // The stream's window, kept in locals: a rule's reads are a load each,
  // and only the calls that may read on reload them. The position is an
  // address, so that the step's reads and marks need no base beside it:
  // the data's start, from realloc, is aligned for any fundamental type and
  // so lies on a multiple of 8, and the byte at address `a` has its mark in
  // the byte at key + a / 8, bit a % 8, the key being the masks' address
  // less the data's over 8.
  static_assert(alignof(std::max_align_t) % 8 == 0);
  [[gnu::always_inline]] void load() {
    data_ = input_.data();
    assert(address(data_) % 8 == 0);
    p_ = data_ + input_.start();
    end_ = data_ + input_.end();
    promised_ = address(end_) - kLookAhead;
    marked_ = data_ + input_.marked_end();
    line_key_ = address(input_.line_marks()) - address(data_) / 8;
    arg_key_ = address(input_.arg_marks()) - address(data_) / 8;
  }
  static std::uintptr_t address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }
  // The index into the stream's data of the byte at `p`.
  std::size_t index(const char* p) const { return static_cast<std::size_t>(p - data_); }
  // The length of the run of bytes that kInRun takes (each one of kBytes)
  // from offset `k` on, which lies at most two bytes past a promise. Most
  // runs are short: their first bytes, within the promise, are looked at
  // one by one; a longer run sixteen at a time, reading on past the window.
  template <bool (*kInRun)(int), char... kBytes>
  [[gnu::always_inline]] std::size_t span(std::size_t k) {
    constexpr std::size_t kShortRun = 16;
    static_assert(2 + kShortRun <= kLookAhead);
    std::size_t i = k;  // from the position, which a refill keeps
    const std::size_t short_end = i + kShortRun;
    while (i < short_end && kInRun(static_cast<unsigned char>(p_[i]))) ++i;
    if (i == short_end) {
      for (;;) {
        i = cursor_detail::run_end<kBytes...>(p_, i, left());
        if (i < left() || !read_more()) break;
      }
    }
    if (left() - i < kLookAhead) {
      store();
      input_.promise(i);
      load();
    }
    return i - k;
  }

  InputStream& input_;
  const char* data_;           // the stream's data
  const char* p_;              // the position
  const char* end_;            // the end of the bytes read
  std::uintptr_t promised_;    // the last address the window keeps the promise at (end_
                               // less kLookAhead: the data lies far above address 0)
  const char* marked_;         // the end of the bytes with masks
  std::uintptr_t line_key_;    // the masks, reached from an address (load())
  std::uintptr_t arg_key_;
};

}  // namespace Lexer
