#include "converter/lexer.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "cmdline/errors.h"
#include "converter/stop_bytes.h"

namespace Lexer {
namespace {

constexpr const char* kEmptyToken = "lexing: empty token";
// Larger repeat counts are read as 1.
constexpr std::uint64_t kMaxRepeat = 1073741823;
// How far past its stop a rule reads with at().
constexpr std::size_t kLookAhead = InputStream::kLookAhead;
// Bytes past any byte of the window that may be read (their values mean
// nothing): a run is copied kLookAhead bytes at once when it is short.
static_assert(InputStream::kPadding >= kLookAhead);
// How far find() looks in line before it asks the stream, which remembers.
constexpr std::size_t kNearFind = 256;

constexpr bool is_blank(int b) { return b == ' ' || b == '\t'; }
constexpr bool is_digit(int b) { return b >= '0' && b <= '9'; }

// The bytes that separate words in the argument of "\f{".
constexpr std::array<bool, 256> make_word_delimiters() {
  std::array<bool, 256> table{};
  for (unsigned char b : std::string_view("]:();,.[ \t\r\n+=*/%&|^!~{}-")) table[b] = true;
  return table;
}
constexpr std::array<bool, 256> kWordDelimiter = make_word_delimiters();

// The index of the first set bit of `marks` at index `i` or later, below
// `n` (the bits from `n` on are clear), or `n` when there is none.
// REQUIRES: i < n.
inline std::size_t next_mark(const std::uint64_t* marks, std::size_t i, std::size_t n) {
  std::size_t w = i / 64;
  std::uint64_t bits = marks[w] & (~std::uint64_t{0} << (i % 64));
  const std::size_t words = (n + 63) / 64;
  while (bits == 0) {
    if (++w == words) return n;
    bits = marks[w];
  }
  return w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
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

// The index of the first `byte` in p[from, n) within kNearFind bytes of
// `from`, or n. The first 32 bytes are looked at in line, where most
// closing braces and line feeds are; the window is padded, so they may be
// read past n.
inline std::size_t near_find(char byte, const char* p, std::size_t from, std::size_t n) {
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi8(byte);
  for (std::size_t k = 0; k < 32; k += 16) {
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

// The number of words of `text` that are exactly "$s".
std::size_t count_dollar_s_words(std::string_view text) {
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

// ---------------------------------------------------------------------------
// The cursor: the lexer's place in the stream's window.

// Which stop bytes a walk visits.
enum class Stops { kLine, kArgument };

class Cursor {
 public:
  explicit Cursor(InputStream& input) : input_(input) { load(); }
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;
  /// Hands the position back to the stream.
  [[gnu::always_inline]] void store() { input_.set_start(pos_); }

  /// The byte `k` places after the position. REQUIRES: k < kLookAhead past
  /// the last promise (promise(), or the end of a span).
  [[gnu::always_inline]] int at(std::size_t k) const {
    return static_cast<unsigned char>(data_[pos_ + k]);
  }
  /// Where the byte `k` places after the position is stored, up to the next
  /// call that may refill: copies from there may read kLookAhead bytes.
  [[gnu::always_inline]] const char* bytes(std::size_t k) const { return data_ + pos_ + k; }
  /// Consumes `k` bytes.
  [[gnu::always_inline]] void consume(std::size_t k) { pos_ += k; }
  /// Offsets past the last byte read so far.
  [[gnu::always_inline]] std::size_t left() const { return end_ - pos_; }

  /// Keeps the window's promise at the position.
  [[gnu::always_inline]] void promise() {
    if (end_ - pos_ < kLookAhead) {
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
  /// The offset of the first `byte` at offset `k` or later, or nullopt when
  /// the input has none. Near ones are found in line; the stream looks for
  /// far ones and remembers, so "none left" is learned once.
  /// REQUIRES: the byte at offset k - 1 is in the window.
  [[gnu::always_inline]] std::optional<std::size_t> find(char byte, std::size_t k) {
    const std::size_t from = pos_ + k;
    if (input_.known_absent_at(byte, from)) return std::nullopt;
    const std::size_t hit = near_find(byte, data_, from, end_);
    if (hit < end_) return hit - pos_;
    store();
    const std::optional<std::size_t> found = input_.find(byte, k);
    load();
    return found;
  }

  /// The index of the next stop at or after the position, or marked_end()
  /// when the bytes with masks hold none.
  [[gnu::always_inline]] std::size_t next_stop(Stops stops) {
    if (pos_ >= marked_) {
      // A rule may have consumed bytes past the masks.
      if (pos_ > marked_) {
        store();
        input_.mark_to_position();
        load();
      }
      if (pos_ == marked_) return marked_;
    }
    return next_mark(stops == Stops::kLine ? line_ : arg_, pos_, marked_);
  }
  [[gnu::always_inline]] std::size_t index() const { return pos_; }
  [[gnu::always_inline]] std::size_t marked_end() const { return marked_; }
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
  // The stream's window, kept in locals: a rule's reads are a load each,
  // and only the calls that may read on reload them.
  [[gnu::always_inline]] void load() {
    data_ = input_.data();
    pos_ = input_.start();
    end_ = input_.end();
    marked_ = input_.marked_end();
    line_ = input_.line_marks();
    arg_ = input_.arg_marks();
  }
  // The length of the run of bytes that kInRun takes (each one of kBytes)
  // from offset `k` on, which lies at most two bytes past a promise. Most
  // runs are short: their first bytes, within the promise, are looked at
  // one by one; a longer run sixteen at a time, reading on past the window.
  template <bool (*kInRun)(int), char... kBytes>
  [[gnu::always_inline]] std::size_t span(std::size_t k) {
    constexpr std::size_t kShortRun = 16;
    static_assert(2 + kShortRun <= kLookAhead);
    std::size_t i = pos_ + k;
    const std::size_t short_end = i + kShortRun;
    while (i < short_end && kInRun(static_cast<unsigned char>(data_[i]))) ++i;
    if (i == short_end) {
      for (;;) {
        i = run_end<kBytes...>(data_, i, end_);
        if (i < end_) break;
        const std::size_t offset = i - pos_;
        const bool more = read_more();
        i = pos_ + offset;
        if (!more) break;
      }
    }
    const std::size_t after = i - pos_;
    if (end_ - i < kLookAhead) {
      store();
      input_.promise(after);
      load();
    }
    return after - k;
  }

  InputStream& input_;
  const char* data_;
  std::size_t pos_;     // the position, an index into data_
  std::size_t end_;     // the end of the bytes read
  std::size_t marked_;  // the end of the bytes with masks
  const std::uint64_t* line_;
  const std::uint64_t* arg_;
};

// ---------------------------------------------------------------------------
// The writer: the end of the line's text, kept in locals. The text goes
// straight into the space the visitor handed out; a line that outgrows it,
// or a repeat kept as a count, moves the text into the spill buffer, where
// the rest of the line follows.

class Writer {
 public:
  Writer(LineVisitor& visitor, TextBuffer& spill, Space space)
      : visitor_(visitor), spill_(spill) {
    reset(space);
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  /// Starts a new line, its text going to `space`.
  [[gnu::always_inline]] void reset(Space space) {
    if (at_.spilled) spill_.clear();
    at_ = Place{space.begin, space.begin, space.limit, space.begin, space, false, true};
  }
  /// Whether the line's text is in the spill buffer rather than the space.
  [[gnu::always_inline]] bool spilled() const { return at_.spilled; }
  /// The end of the text in the space. REQUIRES: !spilled().
  [[gnu::always_inline]] char* end() const { return at_.out; }
  /// The text in the spill buffer. REQUIRES: spilled().
  TextBuffer& spilled_text() {
    spill_.wrote_up_to(at_.out);
    return spill_;
  }

  /// Whether the line has no text yet.
  [[gnu::always_inline]] bool empty() const { return at_.out == at_.base && at_.flat; }
  [[gnu::always_inline]] void put(char byte) {
    room(1);
    *at_.out++ = byte;
  }
  [[gnu::always_inline]] void put(std::string_view text) {
    room(text.size());
    std::memcpy(at_.out, text.data(), text.size());
    at_.out += text.size();
  }
  /// put() of a rule's first text, with no check: every run copied with
  /// put_window() leaves kLookAhead bytes of room after it, and a rule is
  /// picked right after one. REQUIRES: no other write since that run, and
  /// text.size() <= kLookAhead.
  [[gnu::always_inline]] void put_short(std::string_view text) {
    std::memcpy(at_.out, text.data(), text.size());
    at_.out += text.size();
  }
  [[gnu::always_inline]] void put_short(char byte) { *at_.out++ = byte; }
  /// Appends the `n` bytes at `from`, which lie in the padded window (or
  /// are followed by kLookAhead readable bytes): short ones go in one
  /// fixed-size copy. Leaves room for kLookAhead more bytes.
  [[gnu::always_inline]] void put_window(const char* from, std::size_t n) {
    room(n + kLookAhead);
    std::memcpy(at_.out, from, kLookAhead);
    if (n > kLookAhead) std::memcpy(at_.out, from, n);
    at_.out += n;
  }
  /// Appends `times` copies of `piece`. A short repeat goes, like a
  /// put_short(), into the room the last run left (so it must be a rule's
  /// first write); a long one is kept as a count.
  [[gnu::always_inline]] void repeat(std::string_view piece, std::uint64_t times) {
    if (times <= kLookAhead / piece.size()) {
      for (std::uint64_t k = 0; k < times; ++k) {
        std::memcpy(at_.out, piece.data(), piece.size());
        at_.out += piece.size();
      }
      return;
    }
    at_ = repeated(at_, piece, times, spill_);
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
  [[gnu::always_inline]] void clear() { reset(at_.space); }
  /// The plain bytes written so far, and those from index `from` on.
  [[gnu::always_inline]] std::size_t size() const {
    return static_cast<std::size_t>(at_.out - at_.base);
  }
  [[gnu::always_inline]] std::string_view text_since(std::size_t from) const {
    return std::string_view(at_.base + from, size() - from);
  }

 private:
  // Where the text stands. The slow paths take it and give it back by
  // value, so that the writer's own fields stay in registers.
  struct Place {
    char* base;       // the start of the text
    char* out;        // its end
    char* limit;      // the end of its storage
    char* run_start;  // see start_run()
    Space space;      // the line's space, as the visitor last handed it out
    bool spilled;     // the text is in the spill buffer
    bool flat;        // no repeat kept as a count
  };

  [[gnu::always_inline]] void room(std::size_t n) {
    if (static_cast<std::size_t>(at_.limit - at_.out) < n) at_ = grown(at_, n, visitor_, spill_);
  }
  // room() when the text must move: within the space, as the visitor
  // allows, else into the spill buffer.
  [[gnu::noinline]] static Place grown(Place at, std::size_t n, LineVisitor& visitor,
                                       TextBuffer& spill) {
    if (!at.spilled) {
      at.space = visitor.make_room(at.base, at.out, n);
      at = moved(at, at.space.begin, at.space.limit);
      if (static_cast<std::size_t>(at.limit - at.out) >= n) return at;
      at = spilled(at, spill);
    }
    spill.wrote_up_to(at.out);
    spill.reserve(n);
    return moved(at, spill.plain_begin(), spill.plain_begin() + spill.plain_capacity());
  }
  [[gnu::noinline]] static Place repeated(Place at, std::string_view piece, std::uint64_t times,
                                          TextBuffer& spill) {
    if (!at.spilled) at = spilled(at, spill);
    spill.wrote_up_to(at.out);
    spill.append_repeated(piece, times);
    at = moved(at, spill.plain_begin(), spill.plain_begin() + spill.plain_capacity());
    at.out = at.base + spill.plain_size();
    at.flat = spill.is_flat();
    return at;
  }
  // The text moved into the spill buffer, where the line goes on.
  static Place spilled(Place at, TextBuffer& spill) {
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

  LineVisitor& visitor_;
  TextBuffer& spill_;
  Place at_{};
};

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

// What one call of line() gathers besides the text.
struct LineState {
  std::int64_t count;
  const Options& options;
  LineVisitor& visitor;
};

// The case label of entry `k` of the list `kBytes` (a list of stop bytes or
// code letters): the byte, or, past the list's end, a distinct value that no
// byte has.
template <const auto& kBytes>
constexpr int case_label(std::size_t k) {
  return k < std::size(kBytes) ? static_cast<unsigned char>(kBytes[k]) : -1 - static_cast<int>(k);
}

// Rule<kBytes[kAt]>::apply, when the list is that long.
template <template <char> class Rule, const auto& kBytes, std::size_t kAt, typename Result,
          typename... Args>
[[gnu::always_inline]] inline void apply_rule(Result& result, Args&... args) {
  if constexpr (kAt < std::size(kBytes)) result = Rule<kBytes[kAt]>::apply(args...);
}

// Picks the rule for `byte` among `kBytes`: Rule<b>::apply for the b that
// equals it, its result in `result`; false when none does. A switch on the
// byte, so the compiler makes one indexed jump of it.
constexpr std::size_t kMostRules = 24;
template <template <char> class Rule, const auto& kBytes, typename Result, typename... Args>
[[gnu::always_inline]] inline bool pick_rule(int byte, Result& result, Args&... args) {
  static_assert(std::size(kBytes) <= kMostRules, "a longer list needs more cases below");
#define TESSARY_RULE(k)                           \
  case case_label<kBytes>(k):                     \
    apply_rule<Rule, kBytes, k>(result, args...); \
    return true;
  switch (byte) {
    TESSARY_RULE(0) TESSARY_RULE(1) TESSARY_RULE(2) TESSARY_RULE(3) TESSARY_RULE(4)
    TESSARY_RULE(5) TESSARY_RULE(6) TESSARY_RULE(7) TESSARY_RULE(8) TESSARY_RULE(9)
    TESSARY_RULE(10) TESSARY_RULE(11) TESSARY_RULE(12) TESSARY_RULE(13) TESSARY_RULE(14)
    TESSARY_RULE(15) TESSARY_RULE(16) TESSARY_RULE(17) TESSARY_RULE(18) TESSARY_RULE(19)
    TESSARY_RULE(20) TESSARY_RULE(21) TESSARY_RULE(22) TESSARY_RULE(23)
    default:
      return false;
  }
#undef TESSARY_RULE
}

// ---------------------------------------------------------------------------
// Pieces that several rules share.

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
  if (c.at(k) >= 64 || (kFirstBytes >> c.at(k) & 1) == 0) return 0;
  if (c.at(k) == '/' && c.at(k + 1) == '/') {
    const std::optional<std::size_t> lf = c.find('\n', k + 2);
    return lf ? *lf + 1 - k : 0;
  }
  return newline_at(c, k);
}

// Skips a "{-" comment at the position through the first "-}" after its
// opening. The body is passed over as it is read, all but its last byte
// (perhaps that "-"), so that a comment as long as the input streams through.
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
    const std::size_t stop = c.next_stop(Stops::kArgument);
    sink.put_window(c.bytes(0), stop - c.index());
    c.consume(stop - c.index());
    if (stop == c.marked_end()) {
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
// cursor at the "\" and saying whether the line is complete. A letter
// without a rule, or a code that does not match in full, leaves the
// backslash an ordinary byte.

[[gnu::always_inline]] inline bool ordinary_backslash(Cursor& c, Writer& w) {
  w.put_short('\\');
  c.consume(1);
  return false;
}

// "\0": the line ends at once, its text thrown away.
struct ClearLine {
  [[gnu::always_inline]] static bool apply(Cursor& c, Writer& w, LineState&) {
    c.consume(2);
    w.clear();
    return true;
  }
};

// "\" blanks and a newline: the line goes on past it.
struct Continuation {
  [[gnu::always_inline]] static bool apply(Cursor& c, Writer& w, LineState&) {
    const std::size_t at = 1 + c.span_blanks(1);
    const std::size_t newline = newline_at(c, at);
    if (newline == 0) return ordinary_backslash(c, w);
    c.consume(at + newline);
    return false;
  }
};

// A code of two bytes that becomes `kTo`.
template <char kC1, char kC2>
struct Rename {
  [[gnu::always_inline]] static bool apply(Cursor& c, Writer& w, LineState&) {
    constexpr char kTo[] = {kC1, kC2};
    w.put_short(std::string_view(kTo, 2));
    c.consume(2);
    return false;
  }
};

// "\e" and "\w": blanks, "{", and the text through the first "}" after it,
// which may lie lines ahead; with no "}" left the backslash is ordinary.
template <char kLetter>
struct BracedText {
  [[gnu::always_inline]] static bool apply(Cursor& c, Writer& w, LineState&) {
    const std::size_t open = 2 + c.span_blanks(2);
    if (c.at(open) != '{') return ordinary_backslash(c, w);
    const std::optional<std::size_t> close = c.find('}', open + 1);
    if (!close) return ordinary_backslash(c, w);
    w.put_short(kLetter == 'e' ? std::string_view("\\em") : std::string_view("\\wait"));
    w.put_window(c.bytes(open), *close + 1 - open);
    c.consume(*close + 1);
    return false;
  }
};

// "\i", "\s" and the unsupported "\I", "\X", "\x" (read as "\i", with a
// warning): blanks, digits, blanks, "{" and an argument.
template <char kLetter>
struct NumberedCode {
  [[gnu::always_inline]] static bool apply(Cursor& c, Writer& w, LineState& s) {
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
    return false;
  }
};

// "\g" and "\G": blanks, "{", the first part, the link and the second part.
// Stripped, only the first part's text stays; kept, the gloss is written
// out with the first part, capitalised, in front of the second.
struct Gloss {
  [[gnu::always_inline]] static bool apply(Cursor& c, Writer& w, LineState& s) {
    const std::size_t open = 2 + c.span_blanks(2);
    if (c.at(open) != '{') return ordinary_backslash(c, w);
    c.consume(open + 1);
    if (!s.options.glosses) {
      read_argument(c, w, false);
      read_link(c);
      Discard second;
      read_argument(c, second, false);
      return false;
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
    return false;
  }
};

// "\a", and "\a{n}" (blanks allowed inside and before the braces) for n
// copies; a count over kMaxRepeat is 1. Each copy adds 1 to the count.
struct RepeatedA {
  [[gnu::always_inline]] static bool apply(Cursor& c, Writer& w, LineState& s) {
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
    return false;
  }
};

// "\f" adds 1 to the count; "\f{...}" (blanks before the brace allowed)
// copies its argument and adds one less than the number of its words that
// are "$s", when there are any.
struct FCode {
  [[gnu::always_inline]] static bool apply(Cursor& c, Writer& w, LineState& s) {
    const std::size_t open = 2 + c.span_blanks(2);
    if (c.at(open) != '{') {
      w.put_short("\\f");
      s.count += 1;
      c.consume(2);
      return false;
    }
    w.put_short("\\f{");
    const std::size_t from = w.size();
    c.consume(open + 1);
    read_argument(c, w, true);
    const std::size_t words = count_dollar_s_words(w.text_since(from));
    if (words >= 1) s.count += static_cast<std::int64_t>(words - 1);
    return false;
  }
};

// "\\": a backslash before a backslash starts no code. Of a run of them all
// but the last are ordinary bytes, taken together -- as far as the window
// goes, so that a run as long as the input streams through.
struct BackslashRun {
  [[gnu::always_inline]] static bool apply(Cursor& c, Writer& w, LineState&) {
    const std::size_t run = run_end<'\\'>(c.bytes(0), 2, c.left());
    w.put_window(c.bytes(0), run - 1);
    c.consume(run - 1);
    return false;
  }
};

// The letters after a "\" that may start a code, and each one's rule.
constexpr char kCodeLetters[] = {'0', ' ', '\t', '\r', '\n', 'N', 'b', 'r', 'e', 'w', 'i',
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
// saying whether the line is complete.

template <char kStop>
struct LineRule;  // a stop of kLineStops without a rule fails to compile

// A line feed: the CR of a CR LF and the blanks before it were copied with
// the text, and are taken back.
template <>
struct LineRule<'\n'> {
  [[gnu::always_inline]] static bool apply(Cursor& c, Writer& w, LineState&) {
    c.consume(1);
    return w.end_line(true);
  }
};

// A tab and the blanks after it: a line end when one follows them;
// otherwise nothing at the start of a line and a space for each elsewhere.
template <>
struct LineRule<'\t'> {
  [[gnu::always_inline]] static bool apply(Cursor& c, Writer& w, LineState&) {
    const std::size_t blanks = 1 + c.span_blanks(1);
    if (const std::size_t end = line_end_at(c, blanks)) {
      c.consume(blanks + end);
      return w.end_line(false);
    }
    if (!w.empty()) w.repeat(" ", blanks);
    c.consume(blanks);
    return false;
  }
};

template <>
struct LineRule<'<'> {
  [[gnu::always_inline]] static bool apply(Cursor& c, Writer& w, LineState&) {
    w.put_short("\\<");
    c.consume(1);
    return false;
  }
};

// A "//" comment through its line feed ends the line; else "/" is ordinary.
template <>
struct LineRule<'/'> {
  [[gnu::always_inline]] static bool apply(Cursor& c, Writer& w, LineState&) {
    if (const std::size_t end = line_end_at(c, 0)) {
      c.consume(end);
      return w.end_line(false);
    }
    w.put_short('/');
    c.consume(1);
    return false;
  }
};

template <>
struct LineRule<'{'> {
  [[gnu::always_inline]] static bool apply(Cursor& c, Writer& w, LineState&) {
    open_brace(c, w);
    return false;
  }
};

template <>
struct LineRule<'\\'> {
  [[gnu::always_inline]] static bool apply(Cursor& c, Writer& w, LineState& s) {
    bool complete = false;
    if (!pick_rule<CodeRule, kCodeLetters>(c.at(1), complete, c, w, s)) {
      return ordinary_backslash(c, w);
    }
    return complete;
  }
};

// The line walk: copies the text up to the next stop, keeps the promise
// there and lets the stop's rule decide, until a rule completes the line or
// the input ends. False at the end of input with no text gathered.
[[gnu::always_inline]] inline bool walk_line(Cursor& c, Writer& w, LineState& s) {
  for (;;) {
    const std::size_t stop = c.next_stop(Stops::kLine);
    std::size_t length = stop - c.index();
    // Blanks before any text are dropped (a tab is a stop of its own).
    if (length > 0 && w.empty()) {
      while (length > 0 && c.at(0) == ' ') {
        c.consume(1);
        --length;
      }
    }
    w.put_window(c.bytes(0), length);
    c.consume(length);
    if (stop == c.marked_end()) {
      // A long line may walk far into a window that a look-ahead filled;
      // the input behind the walk is offered back to the stream whenever
      // it needs masks, which it gets a bounded stretch at a time.
      c.release();
      if (!c.mark_more()) return !w.empty();
      continue;
    }
    c.promise();
    bool complete = false;
    pick_rule<LineRule, kLineStops>(c.at(0), complete, c, w, s);
    w.start_run();
    if (complete) return true;
  }
}

// Consumes the "\0" lines that follow a line cleared before any text: at
// the start of a line each "\0" is a line of its own, with no text and a
// count of 0, so a run of them is counted, not lexed. Returns how many.
[[gnu::always_inline]] inline std::uint64_t take_cleared_run(Cursor& c) {
  std::uint64_t lines = 0;
  for (;;) {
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
        return lines + at / 2;
      }
    }
#endif
    while (at + 2 <= left && p[at] == '\\' && p[at + 1] == '0') at += 2;
    c.consume(at);
    lines += at / 2;
    // Stopped by another byte, or by the end of input.
    if (at == 0 || left - at >= 2) return lines;
  }
}

// The visitor of line_into(): one line into a text buffer, then a stop.
class OneLine final : public LineVisitor {
 public:
  OneLine(TextBuffer& text, Warnings& warnings) : text_(text), warnings_(warnings) {}
  bool found() const { return found_; }
  std::int64_t count() const { return count_; }

  Space start() override {
    text_.clear();
    text_.reserve(2 * kLookAhead);
    return space();
  }
  Space line(std::int64_t count, char* end) override {
    text_.wrote_up_to(end);
    return stop(count);
  }
  Space long_line(std::int64_t count, TextBuffer& text) override {
    text_ = std::move(text);
    return stop(count);
  }
  Space cleared_lines(std::uint64_t) override {
    text_.clear();
    return stop(0);
  }
  Space make_room(char*, char* end, std::size_t more) override {
    text_.wrote_up_to(end);
    text_.reserve(more);
    return space();
  }
  void warning(std::string message) override { warnings_.push_back(std::move(message)); }
  void end_of_input() override {}

 private:
  Space space() {
    return Space{text_.plain_begin(), text_.plain_begin() + text_.plain_capacity()};
  }
  Space stop(std::int64_t count) {
    found_ = true;
    count_ = count;
    return Space{};
  }

  TextBuffer& text_;
  Warnings& warnings_;
  bool found_ = false;
  std::int64_t count_ = 0;
};

}  // namespace

// The walk: line after line, each reported to the visitor, which says where
// the next one's text goes. The cursor, the writer and the line's state are
// locals of this one function, never handed out, so that they stay in
// registers from the first line to the last.
void walk(InputStream& input, const Options& options, LineVisitor& visitor) {
  TextBuffer spill;
  LineState s{0, options, visitor};
  Cursor c(input);
  Writer w(visitor, spill, visitor.start());
  while (walk_line(c, w, s)) {
    Space next;
    if (w.spilled()) {
      next = visitor.long_line(s.count, w.spilled_text());
    } else if (w.empty() && s.count == 0) {
      next = visitor.cleared_lines(1);
      if (next.begin != nullptr) {
        if (const std::uint64_t more = take_cleared_run(c)) next = visitor.cleared_lines(more);
      }
    } else {
      next = visitor.line(s.count, w.end());
    }
    s.count = 0;
    if (next.begin == nullptr) {
      c.store();
      return;
    }
    w.reset(next);
  }
  c.store();
  visitor.end_of_input();
}

bool line_into(TextBuffer& buffer, std::int64_t& count, InputStream& input,
               const Options& options, Warnings& warnings) {
  OneLine one(buffer, warnings);
  walk(input, options, one);
  count = one.count();
  return one.found();
}

}  // namespace Lexer
