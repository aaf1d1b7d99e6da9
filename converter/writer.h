// The writer: the end of the line's text, kept in locals by the walk.
//
// The text goes straight into the line's room in the output (line_room.h),
// behind the line's marker. A line that outgrows the room first grows it,
// which moves it to the buffer's start; one that still does not fit, or a
// repeat kept as a count, moves the text into the spill buffer, a
// TextBuffer, where the rest of the line follows.
//
// put() checks for room; the writer's promise is that every run copied
// with put_window() leaves kLookAhead bytes of room after it (the write
// pad), so a rule's first short text (put_short()) goes in unchecked.
// end_line() takes the blanks before a line end back off the run copied
// since the last stop.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "converter/line_room.h"
#include "converter/line_text.h"
#include "converter/look_ahead.h"
#include "converter/text_buffer.h"

namespace Lexer {

class Writer {
 public:
  Writer(Convert::LineRoom& room, TextBuffer& spill) : room_(room), spill_(spill) { reset(); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  /// Starts a new line, its text going to the room as it stands.
  [[gnu::always_inline]] void reset() {
    if (at_.spilled) {
      spill_.clear();
      at_.spilled = false;
      at_.flat = true;
    }
    at_.base = room_.begin();
    at_.out = at_.base;
    at_.limit = room_.limit();
    at_.run_start = at_.base;
    spend_all();
  }
  /// The line's text: in the room, or in the spill buffer.
  [[gnu::always_inline]] LineText text() {
    if (!at_.spilled) return LineText(std::string_view(at_.base, size()));
    spill_.wrote_up_to(at_.out);
    return LineText(spill_);
  }

  /// Whether the line has no text yet.
  [[gnu::always_inline]] bool empty() const { return at_.out == at_.base && at_.flat; }
  [[gnu::always_inline]] void put(char byte) {
    room(1);
    *at_.out++ = byte;
    spend_all();
  }
  [[gnu::always_inline]] void put(std::string_view text) {
    room(text.size());
    std::memcpy(at_.out, text.data(), text.size());
    at_.out += text.size();
    spend_all();
  }
  /// put() of a rule's first text, with no check: every run copied with
  /// put_window() leaves kLookAhead bytes of room after it, and a rule is
  /// picked right after one. REQUIRES: no other write since that run but
  /// put_short() and short repeat()s, and all of them together at most
  /// kLookAhead bytes (debug builds count them).
  [[gnu::always_inline]] void put_short(std::string_view text) {
    spend(text.size());
    std::memcpy(at_.out, text.data(), text.size());
    at_.out += text.size();
  }
  [[gnu::always_inline]] void put_short(char byte) {
    spend(1);
    *at_.out++ = byte;
  }
  /// Appends the `n` bytes at `from`, which lie in the padded window (or
  /// are followed by kLookAhead readable bytes): short ones go in one
  /// fixed-size copy. Leaves room for kLookAhead more bytes.
  [[gnu::always_inline]] void put_window(const char* from, std::size_t n) {
    room(n + kLookAhead);
    // The fixed copy goes first for every run, and a long run is then
    // copied whole over it: the rare second write of its first bytes costs
    // less than choosing one copy before writing any.
    std::memcpy(at_.out, from, kLookAhead);
    if (n > kLookAhead) std::memcpy(at_.out, from, n);
    at_.out += n;
#ifndef NDEBUG
    budget_ = kLookAhead;
#endif
  }
  /// Appends `times` copies of `piece`. A short repeat goes, like a
  /// put_short(), into the room the last run left, and draws on the same
  /// budget; a long one is kept as a count.
  [[gnu::always_inline]] void repeat(std::string_view piece, std::uint64_t times) {
    if (times <= kLookAhead / piece.size()) {
      spend(static_cast<std::size_t>(times) * piece.size());
      for (std::uint64_t k = 0; k < times; ++k) {
        std::memcpy(at_.out, piece.data(), piece.size());
        at_.out += piece.size();
      }
      return;
    }
    take(repeated(at_, piece, times, spill_));
    spend_all();
  }
  /// The text since a rule's stop: a line end takes back no further.
  [[gnu::always_inline]] void start_run() { at_.run_start = at_.out; }
  /// A line end after the text: takes the blanks (and, first, when `cr`, the
  /// CR of a CR LF) at the end of the run back off; true when the line has
  /// text, and so is complete.
  [[gnu::always_inline]] bool end_line(bool cr) {
    if (cr && at_.out > at_.run_start && at_.out[-1] == '\r') --at_.out;
    while (at_.out > at_.run_start && at_.out[-1] == ' ') --at_.out;
    return !empty();
  }
  /// Throws the line's text away.
  [[gnu::always_inline]] void clear() { reset(); }
  /// The plain bytes written so far, and those from index `from` on.
  [[gnu::always_inline]] std::size_t size() const {
    return static_cast<std::size_t>(at_.out - at_.base);
  }
  [[gnu::always_inline]] std::string_view text_since(std::size_t from) const {
    return std::string_view(at_.base + from, size() - from);
  }

 private:
  // Where the text stands. The slow paths take it and give it back by
  // value.
  struct Place {
    char* base;       // the start of the text
    char* out;        // its end
    char* limit;      // the end of its storage
    char* run_start;  // see start_run()
    bool spilled;     // the text is in the spill buffer
    bool flat;        // no repeat kept as a count
  };

  // The room the last put_window() left, which put_short() and a short
  // repeat() draw on (debug builds only; see put_short()).
  [[gnu::always_inline]] void spend(std::size_t n) {
    assert(n <= static_cast<std::size_t>(at_.limit - at_.out));
#ifndef NDEBUG
    assert(n <= budget_);
    budget_ -= n;
#endif
    static_cast<void>(n);
  }
  [[gnu::always_inline]] void spend_all() {
#ifndef NDEBUG
    budget_ = 0;
#endif
  }

  [[gnu::always_inline]] void room(std::size_t n) {
    if (static_cast<std::size_t>(at_.limit - at_.out) < n) take(grown(at_, n, room_, spill_));
  }
  // Takes the place a slow path gave back, field by field, so that the
  // writer's own fields stay apart (and in registers).
  [[gnu::always_inline]] void take(const Place& at) {
    at_.base = at.base;
    at_.out = at.out;
    at_.limit = at.limit;
    at_.run_start = at.run_start;
    at_.spilled = at.spilled;
    at_.flat = at.flat;
  }
  // room() when the text must move: to the start of the output buffer,
  // else into the spill buffer.
  [[gnu::noinline]] static Place grown(Place at, std::size_t n, Convert::LineRoom& room,
                                       TextBuffer& spill) {
    if (!at.spilled) {
      char* end = at.out;
      const bool fits = room.grow(end, n);
      at = moved(at, end - (at.out - at.base), room.limit());
      if (fits) return at;
      at = into_spill(at, spill);
    }
    spill.wrote_up_to(at.out);
    spill.reserve(n);
    return moved(at, spill.plain_begin(), spill.plain_begin() + spill.plain_capacity());
  }
  [[gnu::noinline]] static Place repeated(Place at, std::string_view piece, std::uint64_t times,
                                          TextBuffer& spill) {
    if (!at.spilled) at = into_spill(at, spill);
    spill.wrote_up_to(at.out);
    spill.append_repeated(piece, times);
    at = moved(at, spill.plain_begin(), spill.plain_begin() + spill.plain_capacity());
    at.out = at.base + spill.plain_size();
    at.flat = spill.is_flat();
    return at;
  }
  // The text moved into the spill buffer, where the line goes on.
  static Place into_spill(Place at, TextBuffer& spill) {
    spill.clear();
    spill.append(std::string_view(at.base, static_cast<std::size_t>(at.out - at.base)));
    at.spilled = true;
    return moved(at, spill.plain_begin(), spill.plain_begin() + spill.plain_capacity());
  }
  // The text moved to `base`, in storage that ends at `limit`.
  static Place moved(Place at, char* base, char* limit) {
    at.out = base + (at.out - at.base);
    at.run_start = base + (at.run_start - at.base);
    at.base = base;
    at.limit = limit;
    return at;
  }

  Convert::LineRoom& room_;
  TextBuffer& spill_;
  Place at_{nullptr, nullptr, nullptr, nullptr, false, true};
#ifndef NDEBUG
  std::size_t budget_ = 0;  // see spend()
#endif
};

}  // namespace Lexer
