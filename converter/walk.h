// The walk's definition, with its rules: included by the file that runs the
// walk with its visitor (convert.cc, and the tests' recording visitor), so
// that each visitor's walk is one function with its events inlined. See
// lexer.h for what the walk does.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "cmdline/errors.h"
#include "converter/cursor.h"
#include "converter/lexer.h"
#include "converter/line_room.h"
#include "converter/line_visitor.h"
#include "converter/look_ahead.h"
#include "converter/stop_bytes.h"
#include "converter/writer.h"

namespace Lexer {
namespace walk_detail {

inline constexpr const char* kEmptyToken = "lexing: empty token";
// Larger repeat counts are read as 1.
inline constexpr std::uint64_t kMaxRepeat = 1073741823;

// The bytes that separate words in the argument of "\f{".
constexpr std::array<bool, 256> make_word_delimiters() {
  std::array<bool, 256> table{};
  for (unsigned char b : std::string_view("]:();,.[ \t\r\n+=*/%&|^!~{}-")) table[b] = true;
  return table;
}
inline constexpr std::array<bool, 256> kWordDelimiter = make_word_delimiters();

// The number of words of `text` that are exactly "$s".
inline std::size_t count_dollar_s_words(std::string_view text) {
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && kWordDelimiter[static_cast<unsigned char>(text[i])]) ++i;
    std::size_t start = i;
    while (i < text.size() && !kWordDelimiter[static_cast<unsigned char>(text[i])]) ++i;
    if (text.substr(start, i - start) == "$s") ++count;
  }
  return count;
}

// Where an argument's text goes besides the line: a scratch string, or
// nowhere.
struct StringSink {
  std::string& text;
  void put(char byte) { text.push_back(byte); }
  void put(std::string_view bytes) { text.append(bytes); }
  void put_short(char byte) { text.push_back(byte); }
  void put_window(const char* from, std::size_t n) { text.append(from, n); }
};
struct Discard {
  void put(char) {}
  void put(std::string_view) {}
  void put_short(char) {}
  void put_window(const char*, std::size_t) {}
};

// What a line gathers besides the text, and where its warnings go.
template <typename Visitor>
struct LineState {
  std::int64_t count;
  const Options& options;
  Visitor& visitor;
};

// What a line rule, or a code's rule, says became of the line.
enum class Outcome {
  kGoOn,      // the line goes on
  kComplete,  // the line is complete, with text
  kCleared,   // "\0": the line is complete, its text thrown away
  kEnd,       // the input ended before any text of a new line (walk_line())
};

// ---------------------------------------------------------------------------
// Pieces that several rules share.

// A line end after the text (see Writer::end_line()): the line is complete
// when it has text, else it goes on.
[[gnu::always_inline]] inline Outcome line_end(Writer& w, bool cr) {
  return w.end_line(cr) ? Outcome::kComplete : Outcome::kGoOn;
}

// The length of a newline (CR LF or LF) at offset `k`, or 0.
[[gnu::always_inline]] inline std::size_t newline_at(const Cursor& c, std::size_t k) {
  if (c.at(k) == '\n') return 1;
  return c.at(k) == '\r' && c.at(k + 1) == '\n' ? 2 : 0;
}

// The length of a line end at offset `k`, after the blanks: a "//" comment
// through its line feed, or a newline; 0 when none is there. A "//" with no
// line feed after it in the input is no line end.
[[gnu::always_inline]] inline std::size_t line_end_at(Cursor& c, std::size_t k) {
  // Most bytes start none: one test of the byte's bit tells.
  constexpr std::uint64_t kFirstBytes =
      std::uint64_t{1} << '/' | std::uint64_t{1} << '\n' | std::uint64_t{1} << '\r';
  if (c.at(k) >= std::numeric_limits<std::uint64_t>::digits || (kFirstBytes >> c.at(k) & 1) == 0) {
    return 0;
  }
  if (c.at(k) == '/' && c.at(k + 1) == '/') {
    const std::optional<std::size_t> lf = c.find('\n', k + 2);
    return lf ? *lf + 1 - k : 0;
  }
  return newline_at(c, k);
}

// Row comment: skips a "{-" comment at the position through the first "-}"
// after its opening. The body is passed over as it is read, all but its last
// byte (perhaps that "-"), so that a comment as long as the input streams
// through.
[[gnu::always_inline]] inline void skip_comment(Cursor& c) {
  std::size_t body = 2;  // where the body starts; the "-" must be in it
  std::size_t from = 2;  // where the search for "}" goes on
  for (;;) {
    const std::size_t left = c.left();
    const void* hit = from < left ? std::memchr(c.bytes(from), '}', left - from) : nullptr;
    if (hit != nullptr) {
      const std::size_t close =
          static_cast<std::size_t>(static_cast<const char*>(hit) - c.bytes(0));
      if (close > body && c.at(close - 1) == '-') {
        c.consume(close + 1);
        return;
      }
      from = close + 1;
      continue;
    }
    if (left > body + 1) {
      const std::size_t passed = left - 1;
      c.consume(passed);
      body = 0;
      from = 1;
    }
    if (!c.read_more()) throw Razez::Failure(kEmptyToken);
  }
}

// A "{" at the position, in a line or an argument: a comment when "-"
// follows, else an ordinary byte.
template <typename Sink>
[[gnu::always_inline]] inline void open_brace(Cursor& c, Sink& sink) {
  if (c.at(1) == '-') {
    skip_comment(c);
  } else {
    sink.put_short('{');
    c.consume(1);
  }
}

// ---------------------------------------------------------------------------
// The braced argument: its rules, one per argument stop, and the reader.
// Each rule takes the cursor at its stop and says whether the argument ended.

template <char kStop>
struct ArgumentRule;  // a stop of kArgumentStops without a rule fails to compile

template <>
struct ArgumentRule<'}'> {
  template <typename Sink>
  [[gnu::always_inline]] static bool apply(Cursor& c, Sink& sink, const bool& close) {
    c.consume(1);
    if (close) sink.put_short('}');
    return true;
  }
};

template <>
struct ArgumentRule<'{'> {
  template <typename Sink>
  [[gnu::always_inline]] static bool apply(Cursor& c, Sink& sink, const bool&) {
    open_brace(c, sink);
    return false;
  }
};

template <>
struct ArgumentRule<'\\'> {
  // "\}" stands for "}"; "\\" is copied as it is, and so is a lone "\".
  template <typename Sink>
  [[gnu::always_inline]] static bool apply(Cursor& c, Sink& sink, const bool&) {
    if (c.at(1) == '}') {
      sink.put_short('}');
      c.consume(2);
    } else {
      const std::size_t length = c.at(1) == '\\' ? 2 : 1;
      sink.put_window(c.bytes(0), length);
      c.consume(length);
    }
    return false;
  }
};

// Reads a braced argument whose "{" has just been consumed, through its "}",
// writing its text to `sink` as it goes (and the "}" when `close`).
template <typename Sink>
[[gnu::always_inline]] inline void read_argument(Cursor& c, Sink& sink, bool close) {
  for (;;) {
    const Stop stop = c.next_stop(Stops::kArgument);
    sink.put_window(c.bytes(0), stop.offset());
    c.consume(stop.offset());
    if (!stop.found()) {
      if (!c.mark_more()) throw Razez::Failure(kEmptyToken);
      continue;
    }
    c.promise();
    bool ended = false;
    pick_rule<ArgumentRule, kArgumentStops>(c.at(0), ended, c, sink, close);
    if (ended) return;
  }
}

// A gloss's link ("=" or "->") and the "{" of its second part, with the
// blanks around the link: consumed, and the link returned. Anything else
// there is a failure.
[[gnu::always_inline]] inline std::string_view read_link(Cursor& c) {
  const std::size_t at = c.span_blanks(0);
  const std::string_view link = c.at(at) == '=' ? "="
                                : c.at(at) == '-' && c.at(at + 1) == '>' ? "->"
                                                                         : "";
  if (link.empty()) throw Razez::Failure(kEmptyToken);
  const std::size_t open = at + link.size() + c.span_blanks(at + link.size());
  if (c.at(open) != '{') throw Razez::Failure(kEmptyToken);
  c.consume(open + 1);
  return link;
}

// ---------------------------------------------------------------------------
// The backslash codes: one rule per letter after the "\", each taking the
// cursor at the "\" and saying what became of the line (line_visitor.h). A letter
// without a rule, or a code that does not match in full, leaves the
// backslash an ordinary byte.

[[gnu::always_inline]] inline Outcome ordinary_backslash(Cursor& c, Writer& w) {
  w.put_short('\\');
  c.consume(1);
  return Outcome::kGoOn;
}

// Row clear-line: "\0" ends the line at once, its text thrown away.
struct ClearLine {
  [[gnu::always_inline]] static Outcome apply(Cursor& c, Writer& w, auto&) {
    c.consume(2);
    w.clear();
    return Outcome::kCleared;
  }
};

// Row continuation: "\" blanks and a newline; the line goes on past it.
struct Continuation {
  [[gnu::always_inline]] static Outcome apply(Cursor& c, Writer& w, auto&) {
    const std::size_t at = 1 + c.span_blanks(1);
    const std::size_t newline = newline_at(c, at);
    if (newline == 0) return ordinary_backslash(c, w);
    c.consume(at + newline);
    return Outcome::kGoOn;
  }
};

// Rows N, b and r: a code of two bytes that becomes `kTo`.
template <char kC1, char kC2>
struct Rename {
  [[gnu::always_inline]] static Outcome apply(Cursor& c, Writer& w, auto&) {
    constexpr char kTo[] = {kC1, kC2};
    w.put_short(std::string_view(kTo, 2));
    c.consume(2);
    return Outcome::kGoOn;
  }
};

// Rows e and w: "\e" and "\w", blanks, "{", and the text through the first "}"
// after it, which may lie lines ahead; with no "}" left the backslash is
// ordinary.
template <char kLetter>
struct BracedText {
  [[gnu::always_inline]] static Outcome apply(Cursor& c, Writer& w, auto&) {
    const std::size_t open = 2 + c.span_blanks(2);
    if (c.at(open) != '{') return ordinary_backslash(c, w);
    const std::optional<std::size_t> close = c.find('}', open + 1);
    if (!close) return ordinary_backslash(c, w);
    w.put_short(kLetter == 'e' ? std::string_view("\\em") : std::string_view("\\wait"));
    w.put_window(c.bytes(open), *close + 1 - open);
    c.consume(*close + 1);
    return Outcome::kGoOn;
  }
};

// Row numbered: "\i", "\s" and the unsupported "\I", "\X", "\x" (read as "\i",
// with a warning): blanks, digits, blanks, "{" and an argument.
template <char kLetter>
struct NumberedCode {
  [[gnu::always_inline]] static Outcome apply(Cursor& c, Writer& w, auto& s) {
    const std::size_t digits = 2 + c.span_blanks(2);
    const std::size_t count = c.span_digits(digits);
    if (count == 0) return ordinary_backslash(c, w);
    const std::size_t open = digits + count + c.span_blanks(digits + count);
    if (c.at(open) != '{') return ordinary_backslash(c, w);
    if constexpr (kLetter == 's') {
      w.put_short("\\s{");
    } else {
      if constexpr (kLetter != 'i') {
        std::string message = "unsupported code \\";
        message += kLetter;
        message += "{} - replacing with \\i{}";
        s.visitor.warning(std::move(message));
      }
      w.put_short("\\i:");
      w.put_window(c.bytes(digits), count);
      w.put('{');
    }
    c.consume(open + 1);
    read_argument(c, w, true);
    return Outcome::kGoOn;
  }
};

// Row gloss: "\g" and "\G", blanks, "{", the first part, the link and the
// second part. Stripped, only the first part's text stays; kept, the gloss is
// written out with the first part, capitalised, in front of the second.
struct Gloss {
  [[gnu::always_inline]] static Outcome apply(Cursor& c, Writer& w, auto& s) {
    const std::size_t open = 2 + c.span_blanks(2);
    if (c.at(open) != '{') return ordinary_backslash(c, w);
    c.consume(open + 1);
    if (!s.options.glosses) {
      read_argument(c, w, false);
      read_link(c);
      Discard second;
      read_argument(c, second, false);
      return Outcome::kGoOn;
    }
    std::string first;
    StringSink sink{first};
    read_argument(c, sink, false);
    w.put("\\g{");
    w.put(first);
    w.put('}');
    if (!first.empty() && first[0] >= 'a' && first[0] <= 'z') {
      first[0] = static_cast<char>(first[0] - 'a' + 'A');
    }
    w.put(read_link(c));
    w.put('{');
    w.put(first);
    w.put(": ");
    read_argument(c, w, true);
    return Outcome::kGoOn;
  }
};

// Row repeat-a: "\a", and "\a{n}" (blanks allowed inside and before the braces)
// for n copies; a count over kMaxRepeat is 1. Each copy adds 1 to the count.
struct RepeatedA {
  [[gnu::always_inline]] static Outcome apply(Cursor& c, Writer& w, auto& s) {
    std::uint64_t times = 1;
    std::size_t length = 2;
    const std::size_t open = 2 + c.span_blanks(2);
    if (c.at(open) == '{') {
      const std::size_t digits = open + 1 + c.span_blanks(open + 1);
      const std::size_t count = c.span_digits(digits);
      const std::size_t close = digits + count + c.span_blanks(digits + count);
      if (count > 0 && c.at(close) == '}') {
        length = close + 1;
        std::uint64_t value = 0;
        for (std::size_t k = 0; k < count && value <= kMaxRepeat; ++k) {
          value = value * 10 + static_cast<std::uint64_t>(c.at(digits + k) - '0');
        }
        times = value > kMaxRepeat ? 1 : value;
      }
    }
    c.consume(length);
    w.repeat("\\a", times);
    s.count += static_cast<std::int64_t>(times);
    return Outcome::kGoOn;
  }
};

// Rows f and braced-f: "\f" adds 1 to the count; "\f{...}" (blanks before the
// brace allowed) copies its argument and adds one less than the number of its
// words that are "$s", when there are any.
struct FCode {
  [[gnu::always_inline]] static Outcome apply(Cursor& c, Writer& w, auto& s) {
    const std::size_t open = 2 + c.span_blanks(2);
    if (c.at(open) != '{') {
      w.put_short("\\f");
      s.count += 1;
      c.consume(2);
      return Outcome::kGoOn;
    }
    w.put_short("\\f{");
    const std::size_t from = w.size();
    c.consume(open + 1);
    read_argument(c, w, true);
    const std::size_t words = count_dollar_s_words(w.text_since(from));
    if (words >= 1) s.count += static_cast<std::int64_t>(words - 1);
    return Outcome::kGoOn;
  }
};

// "\\": a backslash before a backslash starts no code. Of a run of them all
// but the last are ordinary bytes, taken together -- as far as the window
// goes, so that a run as long as the input streams through.
struct BackslashRun {
  [[gnu::always_inline]] static Outcome apply(Cursor& c, Writer& w, auto&) {
    const std::size_t run = c.run_in_window<'\\'>(2);
    w.put_window(c.bytes(0), run - 1);
    c.consume(run - 1);
    return Outcome::kGoOn;
  }
};

// The letters after a "\" that may start a code, and each one's rule.
inline constexpr char kCodeLetters[] = {'0', ' ', '\t', '\r', '\n', 'N', 'b', 'r', 'e', 'w', 'i',
                                 's', 'I', 'X', 'x', 'g', 'G', 'a', 'f', '\\'};
template <char kLetter>
struct CodeRule;  // a letter of kCodeLetters without a rule fails to compile
template <> struct CodeRule<'0'> : ClearLine {};
template <> struct CodeRule<' '> : Continuation {};
template <> struct CodeRule<'\t'> : Continuation {};
template <> struct CodeRule<'\r'> : Continuation {};
template <> struct CodeRule<'\n'> : Continuation {};
template <> struct CodeRule<'N'> : Rename<'\\', 'r'> {};
template <> struct CodeRule<'b'> : Rename<'\\', 'b'> {};
template <> struct CodeRule<'r'> : Rename<'\\', 'u'> {};
template <> struct CodeRule<'e'> : BracedText<'e'> {};
template <> struct CodeRule<'w'> : BracedText<'w'> {};
template <> struct CodeRule<'i'> : NumberedCode<'i'> {};
template <> struct CodeRule<'s'> : NumberedCode<'s'> {};
template <> struct CodeRule<'I'> : NumberedCode<'I'> {};
template <> struct CodeRule<'X'> : NumberedCode<'X'> {};
template <> struct CodeRule<'x'> : NumberedCode<'x'> {};
template <> struct CodeRule<'g'> : Gloss {};
template <> struct CodeRule<'G'> : Gloss {};
template <> struct CodeRule<'a'> : RepeatedA {};
template <> struct CodeRule<'f'> : FCode {};
template <> struct CodeRule<'\\'> : BackslashRun {};

// ---------------------------------------------------------------------------
// The line rules: one per line stop, each taking the cursor at its stop and
// saying what became of the line.

template <char kStop>
struct LineRule;  // a stop of kLineStops without a rule fails to compile

// Row line-end at a line feed: the CR of a CR LF and the blanks before it were
// copied with the text, and are taken back.
template <>
struct LineRule<'\n'> {
  [[gnu::always_inline]] static Outcome apply(Cursor& c, Writer& w, auto&) {
    c.consume(1);
    return line_end(w, true);
  }
};

// Rows blanks and line-end at a tab: a tab and the blanks after it, a line end
// when one follows them; otherwise nothing at the start of a line and a space
// for each elsewhere.
template <>
struct LineRule<'\t'> {
  [[gnu::always_inline]] static Outcome apply(Cursor& c, Writer& w, auto&) {
    const std::size_t blanks = 1 + c.span_blanks(1);
    if (const std::size_t end = line_end_at(c, blanks)) {
      c.consume(blanks + end);
      return line_end(w, false);
    }
    if (!w.empty()) w.repeat(" ", blanks);
    c.consume(blanks);
    return Outcome::kGoOn;
  }
};

// Row less-than.
template <>
struct LineRule<'<'> {
  [[gnu::always_inline]] static Outcome apply(Cursor& c, Writer& w, auto&) {
    w.put_short("\\<");
    c.consume(1);
    return Outcome::kGoOn;
  }
};

// Row line-end at a "//": a comment through its line feed ends the line; else
// "/" is ordinary.
template <>
struct LineRule<'/'> {
  [[gnu::always_inline]] static Outcome apply(Cursor& c, Writer& w, auto&) {
    if (const std::size_t end = line_end_at(c, 0)) {
      c.consume(end);
      return line_end(w, false);
    }
    w.put_short('/');
    c.consume(1);
    return Outcome::kGoOn;
  }
};

template <>
struct LineRule<'{'> {
  [[gnu::always_inline]] static Outcome apply(Cursor& c, Writer& w, auto&) {
    open_brace(c, w);
    return Outcome::kGoOn;
  }
};

template <>
struct LineRule<'\\'> {
  [[gnu::always_inline]] static Outcome apply(Cursor& c, Writer& w, auto& s) {
    Outcome outcome = Outcome::kGoOn;
    if (!pick_rule<CodeRule, kCodeLetters>(c.at(1), outcome, c, w, s)) {
      return ordinary_backslash(c, w);
    }
    return outcome;
  }
};

// walk_line() reads the byte at the position as the start of a run of
// blanks without asking whether the run is empty.
static_assert(std::find(kLineStops.begin(), kLineStops.end(), ' ') == kLineStops.end(),
              "a space that stops the line walk needs the run's length tested first");

// The line walk: copies the text up to the next stop, keeps the promise
// there and lets the stop's rule decide, until a rule ends the line or the
// input ends: then the line is complete when it has text, and otherwise
// the walk is over.
template <typename State>
[[gnu::always_inline]] inline Outcome walk_line(Cursor& c, Writer& w, State& s) {
  for (;;) {
    const Stop stop = c.next_stop(Stops::kLine);
    std::size_t length = stop.offset();
    // Blanks before any text are dropped (a tab is a stop of its own). No
    // stop is a space, so one at the position begins the run; with no run
    // the byte there may lie in the read pad, and the loop takes nothing.
    if (*c.bytes(0) == ' ' && w.empty()) {
      while (length > 0 && c.at(0) == ' ') {
        c.consume(1);
        --length;
      }
    }
    w.put_window(c.bytes(0), length);
    c.consume(length);
    if (!stop.found()) {
      // A long line may walk far into a window that a look-ahead filled;
      // the input behind the walk is offered back to the stream whenever
      // it needs masks, which it gets a bounded stretch at a time.
      c.release();
      if (!c.mark_more()) return w.empty() ? Outcome::kEnd : Outcome::kComplete;
      continue;
    }
    c.promise();
    Outcome outcome = Outcome::kGoOn;
    pick_rule<LineRule, kLineStops>(c.at(0), outcome, c, w, s);
    w.start_run();
    if (outcome != Outcome::kGoOn) return outcome;
  }
}

// The lines that follow a line cleared before any text or count: at the
// start of a line each "\0" is a line of its own that ClearLine clears
// at once, with no text and a count of 0, so a run of them is counted
// rather than lexed, as far as the window goes. Returns how many it
// consumed. A run longer than the window is taken a window at a time,
// each written out before the next is read.
[[gnu::always_inline]] inline std::uint64_t take_cleared_run(Cursor& c) {
  c.promise();
  const char* p = c.bytes(0);
  const std::size_t left = c.left();
  std::size_t at = 0;  // past whole "\0" pairs
#if defined(__SSE2__)
  // Eight pairs at a time: "\" at the even offsets, "0" at the odd ones.
  const __m128i pairs = _mm_set1_epi16(static_cast<short>('\\' | ('0' << 8)));
  for (; at + 16 <= left; at += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    const unsigned same = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, pairs)));
    if (same != 0xFFFF) {
      at += static_cast<std::size_t>(std::countr_one(same)) & ~std::size_t{1};
      c.consume(at);
      return at / 2;
    }
  }
#endif
  while (at + 2 <= left && p[at] == '\\' && p[at + 1] == '0') at += 2;
  c.consume(at);
  return at / 2;
}

}  // namespace walk_detail

// The walk: line after line, each handed to the visitor, whose verdict the
// line's room carries out. The cursor, the writer and the line's state are
// locals of this one function, never handed out, so that they stay in
// registers from the first line to the last. It goes into the function that
// runs it, where the visitor and the room are locals too: their fields then
// lie at known places in one frame, not behind addresses that the walk would
// keep on the stack for want of registers.
template <LineVisitor Visitor, std::derived_from<Convert::LineRoom> Room>
[[gnu::always_inline]] inline void walk(InputStream& input, const Options& options, Room& room,
                                        Visitor& visitor) {
  using namespace walk_detail;
  TextBuffer spill;
  LineState<Visitor> s{0, options, visitor};
  Cursor c(input);
  room.open(visitor.prefix());
  Writer w(room, spill);
  for (;;) {
    const Outcome outcome = walk_line(c, w, s);
    if (outcome == Outcome::kEnd) break;
    if (outcome == Outcome::kCleared && s.count == 0) {
      visitor.cleared_lines(1 + take_cleared_run(c));
    } else {
      const LineText text = w.text();
      if (visitor.line(s.count, text) == Verdict::kKeep) {
        room.keep(text);
      } else {
        room.drop();
      }
    }
    s.count = 0;
    room.open(visitor.prefix());
    w.reset();
  }
  c.store();
  visitor.end_of_input();
}

}  // namespace Lexer
