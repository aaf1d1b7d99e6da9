#include "converter/lexer.h"

#include <array>
#include <bit>
#include <cstring>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "cmdline/errors.h"
#include "cmdline/printer.h"

namespace Lexer {
namespace {

bool g_glosses = false;
// Where this thread's warnings go instead of the display, if anywhere.
thread_local std::vector<std::string>* t_warning_sink = nullptr;

void warn(const std::string& message) {
  if (t_warning_sink != nullptr) {
    t_warning_sink->push_back(message);
  } else {
    Razez::sysWarning(message);
  }
}

constexpr const char* kEmptyToken = "lexing: empty token";
// How far past "\e{" or "\w{" the closing brace is looked for in the window
// before the stream's memoised search.
constexpr std::size_t kNearBrace = 64;
// Larger repeat counts are read as 1.
constexpr std::uint64_t kMaxRepeat = 1073741823;

// What the first byte of a step can start, at line level.
enum ByteClass : unsigned char {
  kPlain,      // copied as it is
  kLead,       // first byte of a two-byte character
  kBlank,      // space or tab: blank run or line end
  kLineFeed,   // line end
  kReturn,     // line end when LF follows
  kBackslash,  // text codes and line continuation
  kOpenBrace,  // comment when "-" follows
  kLess,       // escaped as "\<"
  kSlash,      // "//" comment when a line end follows
};

constexpr bool is_lead(int b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
constexpr bool is_trail(int b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }
constexpr bool is_blank(int b) { return b == ' ' || b == '\t'; }
constexpr bool is_digit(int b) { return b >= '0' && b <= '9'; }

constexpr std::array<ByteClass, 256> make_line_classes() {
  std::array<ByteClass, 256> table{};
  for (int b = 0; b < 256; ++b) table[b] = is_lead(b) ? kLead : kPlain;
  table[' '] = kBlank;
  table['\t'] = kBlank;
  table['\n'] = kLineFeed;
  table['\r'] = kReturn;
  table['\\'] = kBackslash;
  table['{'] = kOpenBrace;
  table['<'] = kLess;
  table['/'] = kSlash;
  return table;
}
constexpr std::array<ByteClass, 256> kLineClass = make_line_classes();

// The bytes that separate words in the argument of "\f{".
constexpr std::array<bool, 256> make_word_delimiters() {
  std::array<bool, 256> table{};
  for (unsigned char b : std::string_view("]:();,.[ \t\r\n+=*/%&|^!~{}-")) table[b] = true;
  return table;
}
constexpr std::array<bool, 256> kWordDelimiter = make_word_delimiters();

// Runs of blanks up to this long are counted byte by byte, in line.
constexpr std::size_t kShortBlanks = 8;

// The end of the run of bytes that are each one of `kBytes` in p[i, n): the
// first index from `i` on that holds another byte, or n. A run may fill the
// window, so it is looked at sixteen bytes at a time where SSE2 is at hand.
template <char... kBytes>
std::size_t run_end(const unsigned char* p, std::size_t i, std::size_t n) {
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    __m128i in = _mm_setzero_si128();
    ((in = _mm_or_si128(in, _mm_cmpeq_epi8(x, _mm_set1_epi8(kBytes)))), ...);
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(in));
    if (mask != 0xFFFF) return i + static_cast<std::size_t>(std::countr_one(mask));
  }
#endif
  while (i < n && ((p[i] == static_cast<unsigned char>(kBytes)) || ...)) ++i;
  return i;
}

// The number of blanks from offset `i` on, added to `i - from`: the rest of
// a run longer than kShortBlanks. A run may be as long as the input: the
// window grows only once it is used up.
[[gnu::noinline]] std::size_t long_blanks_at(InputStream& input, std::size_t from, std::size_t i) {
  for (;;) {
    const std::string_view w = input.window();
    i = run_end<' ', '\t'>(reinterpret_cast<const unsigned char*>(w.data()), i, w.size());
    if (i < w.size()) return i - from;
    // Past the window (or the offset was already): read on, or stop at the
    // end of the input.
    if (!is_blank(input.peek(i))) return i - from;
    ++i;
  }
}

// The number of blanks from offset `from` on. Most runs are none (after a
// code's letter, say) or a few.
[[gnu::always_inline]] inline std::size_t blanks_at(InputStream& input, std::size_t from) {
  std::size_t i = from;
  while (is_blank(input.peek(i))) {
    if (++i - from == kShortBlanks) return long_blanks_at(input, from, i);
  }
  return i - from;
}

// The number of digits from offset `from` on.
std::size_t digits_at(InputStream& input, std::size_t from) {
  std::size_t i = from;
  while (is_digit(input.peek(i))) ++i;
  return i - from;
}

constexpr std::array<unsigned char, 256> make_trail_table() {
  std::array<unsigned char, 256> table{};
  for (int b = 0; b < 256; ++b) table[b] = is_trail(b) ? 1 : 0;
  return table;
}
constexpr std::array<unsigned char, 256> kTrail = make_trail_table();

// Bytes that may start a rule at line level: everything but plain bytes and
// lead bytes.
constexpr std::array<bool, 256> make_line_stops() {
  std::array<bool, 256> table{};
  for (int b = 0; b < 256; ++b) table[b] = kLineClass[b] > kLead;
  return table;
}
constexpr std::array<bool, 256> kLineStop = make_line_stops();

// Bytes after which a single space is just a space: the blank run ends there
// and no line end (LF, CR LF or a "//" comment) can follow it.
constexpr std::array<bool, 256> make_space_followers() {
  std::array<bool, 256> table{};
  for (int b = 0; b < 256; ++b) table[b] = !(is_blank(b) || b == '\n' || b == '\r' || b == '/');
  return table;
}
constexpr std::array<bool, 256> kSpaceFollower = make_space_followers();

// The first index from `j` on below `n` where `ends_run(index)` holds, or
// `n`. `ends_run` is asked about every byte that may end the run, in order,
// and may keep state between calls (the scanners remember the last known
// character boundary in it).
//
// Where SSE2 is at hand (every x86-64 processor) sixteen bytes are looked at
// in one go: `wanted` lists the stop bytes above 0x20, and bytes up to 0x20
// are candidates too when `low` is set. The vector test is loose, so
// `ends_run` first checks its byte against its own table; elsewhere it is
// asked about every byte. A candidate that does not end the run is passed
// over without leaving the block, so text with many such bytes (single
// spaces, a "{" or "/" that starts no comment, the second half of a
// two-byte character) is still scanned sixteen bytes at a time. Where the
// byte after a candidate is read, `Ordinary::of(x, next)` first drops, for
// the whole block at once, the candidates that byte shows to end no run.
template <typename Ordinary, std::size_t N, typename EndsRun>
std::size_t scan_run(const unsigned char* p, std::size_t j, std::size_t n,
                     [[maybe_unused]] const std::array<unsigned char, N>& wanted,
                     [[maybe_unused]] bool low, EndsRun&& ends_run) {
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(0x20);
  __m128i want[N];
  for (std::size_t i = 0; i < N; ++i) want[i] = _mm_set1_epi8(static_cast<char>(wanted[i]));
  for (; j + 16 <= n; j += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j));
    __m128i hit = low ? _mm_cmpeq_epi8(_mm_min_epu8(x, space), x) : _mm_setzero_si128();
    for (const __m128i& w : want) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(x, w));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if (mask != 0 && j + 17 <= n) {
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j + 1));
      mask &= ~static_cast<unsigned>(_mm_movemask_epi8(Ordinary::of(x, next)));
    }
    for (; mask != 0; mask &= mask - 1) {
      std::size_t at = j + static_cast<std::size_t>(std::countr_zero(mask));
      if (ends_run(at)) return at;
    }
  }
#endif
  for (; j < n; ++j) {
    if (ends_run(j)) return j;
  }
  return n;
}

// The line-level stop bytes above 0x20, for scan_run.
constexpr std::array<unsigned char, 4> kLineStopsAbove20 = {'/', '<', '\\', '{'};

#if defined(__SSE2__)
// For scan_run: no candidate is known to be ordinary from the byte after it.
struct NoOrdinaryPairs {
  static __m128i of(__m128i, __m128i) { return _mm_setzero_si128(); }
};
// For scan_run at line level once no "}" is left (see plain_run): the stop
// bytes that the byte after them makes ordinary, whichever character they
// belong to -- a backslash before "e" or "w", a "{" before anything but
// "-", a "/" before anything but "/", and a space before a byte after which
// a single space is just a space. Ordinary text is left to ends_run: its
// candidates are mostly real stops, not worth the extra vector work.
struct UnclosedOrdinaryPairs {
  static __m128i of(__m128i x, __m128i next) {
    const auto is = [](__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
    const __m128i ends_space = _mm_or_si128(
        _mm_or_si128(is(next, ' '), is(next, '\t')),
        _mm_or_si128(_mm_or_si128(is(next, '\n'), is(next, '\r')), is(next, '/')));
    return _mm_or_si128(
        _mm_or_si128(_mm_and_si128(is(x, '\\'), _mm_or_si128(is(next, 'e'), is(next, 'w'))),
                     _mm_andnot_si128(is(next, '-'), is(x, '{'))),
        _mm_or_si128(_mm_andnot_si128(is(next, '/'), is(x, '/')),
                     _mm_andnot_si128(ends_space, is(x, ' '))));
  }
};
#else
struct NoOrdinaryPairs {};
struct UnclosedOrdinaryPairs {};
#endif

// The number of lead bytes just before p[j], back to p[start] at most.
// Text of nothing but two-byte characters is one long run of them, so the
// run is looked at sixteen bytes at a time where SSE2 is at hand.
std::size_t leads_before(const unsigned char* p, std::size_t start, std::size_t j) {
  // Most runs before a stop byte are short: a character's lead byte after a
  // byte that is none.
  if (j == start || !is_lead(p[j - 1])) return 0;
  if (j - 1 == start || !is_lead(p[j - 2])) return 1;
  std::size_t k = j;
#if defined(__SSE2__)
  // b is in [lo, hi] when b - lo, wrapping, is at most hi - lo.
  const auto in = [](__m128i x, char lo, char hi) {
    const __m128i d = _mm_sub_epi8(x, _mm_set1_epi8(lo));
    return _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(static_cast<char>(hi - lo))), d);
  };
  for (; k >= start + 16; k -= 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k - 16));
    const __m128i lead = _mm_or_si128(in(x, static_cast<char>(0x81), static_cast<char>(0x9F)),
                                      in(x, static_cast<char>(0xE0), static_cast<char>(0xFC)));
    const unsigned others = ~static_cast<unsigned>(_mm_movemask_epi8(lead)) & 0xFFFF;
    if (others != 0) {
      // The last byte of the block that is not a lead byte ends the run.
      return j - (k - 16 + static_cast<std::size_t>(std::bit_width(others)));
    }
  }
#endif
  while (k > start && is_lead(p[k - 1])) --k;
  return j - k;
}

// Whether the stop byte at p[j] is the second half of a two-byte character,
// given that p[start] begins a character.
//
// Rather than stepping character by character (each step waiting for the
// previous one), the scanners look ahead for the next byte that can start a
// rule and only then ask this. The run of lead bytes just before it decides:
// a byte that is not a lead byte always ends a character, and lead bytes
// after it pair up among themselves (every lead byte is also a trail byte),
// so an odd run leaves its last lead byte waiting for a partner.
bool is_second_half(const unsigned char* p, std::size_t start, std::size_t j) {
  if (!kTrail[p[j]]) return false;
  return leads_before(p, start, j) % 2 == 1;
}

// The end of a run that reached the end of the window at `n`: an odd run of
// lead bytes there leaves its last one waiting for a partner not read yet.
std::size_t complete_characters(const unsigned char* p, std::size_t start, std::size_t n) {
  return leads_before(p, start, n) % 2 == 0 ? n : n - 1;
}

// The length of the run at the start of `w` that line() copies unchanged:
// plain bytes, complete two-byte characters, single spaces between words (a
// space is copied as it is once text precedes it), "{" and "/" where no
// comment starts, and, with kNoCloseBrace (no "}" is left in the input), a
// "\" before "e" or "w": "\e{" and "\w{" cannot close then, so their
// backslash is an ordinary byte. REQUIRES: w[0] is a plain byte or a lead
// byte.
//
// The result is 0 only when `w` is one lead byte whose partner is not read yet.
template <bool kNoCloseBrace>
std::size_t plain_run(std::string_view w) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(w.data());
  const std::size_t n = w.size();
  std::size_t start = 0;  // always a character boundary
  auto ends_run = [&](std::size_t at) {
    const unsigned char b = p[at];
    if (!kLineStop[b]) return false;
    const bool next_read = at + 1 < n;
    // at > 0, so text precedes a space: a single one is just a space.
    if (b == ' ') return !(next_read && kSpaceFollower[p[at + 1]]);
    // Only "//" can start a comment; a lone "/" is an ordinary byte.
    if (b == '/') return !(next_read && p[at + 1] != '/');
    // Only "{-" opens a comment; "{" before anything else is an ordinary
    // byte, whether or not it ends a two-byte character.
    if (b == '{' && next_read && p[at + 1] != '-') return false;
    // Whether or not it ends a two-byte character, such a backslash stays.
    if (kNoCloseBrace && b == '\\' && next_read && (p[at + 1] == 'e' || p[at + 1] == 'w')) {
      return false;
    }
    if (is_second_half(p, start, at)) {
      start = at + 1;  // the stop byte was a trail byte: go on after the pair
      return false;
    }
    return true;
  };
  const std::size_t j =
      scan_run<std::conditional_t<kNoCloseBrace, UnclosedOrdinaryPairs, NoOrdinaryPairs>>(
          p, 0, n, kLineStopsAbove20, true, ends_run);
  return j == n ? complete_characters(p, start, n) : j;
}

// Bytes that end a run of copied text inside a simple argument.
constexpr std::array<bool, 256> make_arg_stops() {
  std::array<bool, 256> table{};
  table['}'] = table['{'] = table['\\'] = true;
  return table;
}
constexpr std::array<bool, 256> kArgStop = make_arg_stops();
constexpr std::array<unsigned char, 3> kArgStopBytes = {'}', '{', '\\'};

// The length of the run at the start of `w` that simparg copies unchanged:
// bytes and complete two-byte characters up to the next "}", "{" or "\"
// that begins a character. The result is `w.size() - 1` when the window ends
// in a lead byte whose partner is not read yet.
std::size_t arg_run(std::string_view w) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(w.data());
  const std::size_t n = w.size();
  std::size_t start = 0;
  auto ends_run = [&](std::size_t at) {
    if (!kArgStop[p[at]]) return false;
    if (is_second_half(p, start, at)) {
      start = at + 1;
      return false;
    }
    return true;
  };
  const std::size_t j = scan_run<NoOrdinaryPairs>(p, 0, n, kArgStopBytes, false, ends_run);
  return j == n ? complete_characters(p, start, n) : j;
}

// The offset of the first `byte` in `w` from `from` on, looking no further
// than kNearBrace bytes: most braces close within a few bytes, and a bounded
// look keeps a long stretch without one from being scanned again for every
// code in it (the stream's memoised search covers the rest).
std::optional<std::size_t> near_byte(std::string_view w, std::size_t from, char byte) {
  if (from >= w.size()) return std::nullopt;
  const std::size_t n = std::min(kNearBrace, w.size() - from);
  const char* p = w.data() + from;
#if defined(__SSE2__)
  if (n >= 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned mask =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8(byte))));
    if (mask != 0) return from + static_cast<std::size_t>(std::countr_zero(mask));
  }
#endif
  if (const void* hit = std::memchr(p, byte, n)) {
    return from + static_cast<std::size_t>(static_cast<const char*>(hit) - p);
  }
  return std::nullopt;
}

// Appends the first `n` bytes of the window `w`.
void append_run(TextBuffer& buffer, std::string_view w, std::size_t n) {
  buffer.append_prefix(w, n);
}
void append_run(std::string& buffer, std::string_view w, std::size_t n) {
  buffer.append(w.data(), n);
}

// Copies one character at the position: a lead byte with its trail byte, or
// one byte. REQUIRES: a byte is available.
template <typename Buffer>
void copy_character(InputStream& input, Buffer& buffer) {
  int b = input.peek(0);
  std::size_t n = is_lead(b) && is_trail(input.peek(1)) ? 2 : 1;
  buffer.append(input.window().substr(0, n));
  input.advance(n);
}

template <typename Buffer>
void simparg_into(bool close, Buffer& buffer, InputStream& input) {
  for (;;) {
    std::string_view w = input.window();
    if (w.empty()) {
      if (!input.fill()) throw Razez::Failure(kEmptyToken);
      continue;
    }
    if (std::size_t run = arg_run(w)) {
      append_run(buffer, w, run);
      // Most arguments are one run closed by "}": end here rather than
      // look at the window a second time.
      if (run < w.size() && w[run] == '}') {
        input.advance(run + 1);
        if (close) buffer.push_back('}');
        return;
      }
      input.advance(run);
      continue;
    }
    switch (w[0]) {
      case '}':
        input.advance(1);
        if (close) buffer.push_back('}');
        return;
      case '{':
        if (input.peek(1) == '-') {
          input.advance(2);
          comment(input);
        } else {
          buffer.push_back('{');
          input.advance(1);
        }
        break;
      case '\\': {
        int next = input.peek(1);
        if (next == '}') {
          buffer.push_back('}');
          input.advance(2);
        } else if (next == '\\') {
          buffer.append("\\\\");
          input.advance(2);
        } else {
          buffer.push_back('\\');
          input.advance(1);
        }
        break;
      }
      default:  // a lead byte at the end of the window
        copy_character(input, buffer);
        break;
    }
  }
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

// The number of backslashes in `w` from `from` on.
std::size_t backslashes_at(std::string_view w, std::size_t from) {
  return run_end<'\\'>(reinterpret_cast<const unsigned char*>(w.data()), from, w.size()) - from;
}

// The lexer's state for one call of line().
class LineLexer {
 public:
  LineLexer(std::int64_t count, TextBuffer& buffer, InputStream& input)
      : count_(count), buffer_(buffer), input_(input) {}

  // False at the end of input with no text gathered; count() is the line's.
  bool run();
  std::int64_t count() const { return count_; }

 private:
  // Ends the line after consuming `length` bytes; false when the line has
  // no text yet and lexing goes on.
  bool line_end(std::size_t length) {
    input_.advance(length);
    return !buffer_.empty();
  }
  // The length of a line end ("//" comment, CR, LF) at offset `at`, or 0.
  std::size_t line_end_at(std::size_t at);
  // The step at a backslash; true when the line is complete.
  bool backslash();
  void numbered_code(char letter, std::size_t length, std::size_t digits_from,
                     std::size_t digit_count);
  void gloss();
  void repeated_a();
  void braced_f();
  std::int64_t count_;
  TextBuffer& buffer_;
  InputStream& input_;
  // Set once a "\e{" or "\w{" found no "}" after it: none is left in the
  // input, so plain runs may pass over "\e" and "\w".
  bool no_close_brace_ = false;
};

std::size_t LineLexer::line_end_at(std::size_t at) {
  int b = input_.peek(at);
  if (b == '\n') return 1;
  if (b == '\r' && input_.peek(at + 1) == '\n') return 2;
  if (b == '/' && input_.peek(at + 1) == '/') {
    std::optional<std::size_t> lf = input_.find('\n', at + 2);
    if (lf) return *lf + 1 - at;
  }
  return 0;
}

bool LineLexer::run() {
  for (;;) {
    std::string_view w = input_.window();
    if (w.empty()) {
      if (input_.fill()) continue;
      return !buffer_.empty();
    }
    switch (kLineClass[static_cast<unsigned char>(w[0])]) {
      case kPlain:
      case kLead:
        if (std::size_t n = no_close_brace_ ? plain_run<true>(w) : plain_run<false>(w)) {
          append_run(buffer_, w, n);
          input_.advance(n);
        } else {
          copy_character(input_, buffer_);
        }
        break;
      case kLineFeed:
        if (line_end(1)) return true;
        break;
      case kReturn:
      case kSlash: {
        const char first = w[0];  // the look-ahead may move the window
        if (std::size_t n = line_end_at(0)) {
          if (line_end(n)) return true;
        } else {
          buffer_.push_back(first);
          input_.advance(1);
        }
        break;
      }
      case kBlank: {
        std::size_t blanks = blanks_at(input_, 0);
        if (std::size_t n = line_end_at(blanks)) {
          if (line_end(blanks + n)) return true;
        } else {
          // Blanks at the start of a line are dropped; elsewhere each one is
          // a space, a tab included.
          if (!buffer_.empty()) {
            constexpr std::string_view kSpaces = "        ";
            if (blanks <= kSpaces.size()) {
              buffer_.append(kSpaces.substr(0, blanks));
            } else {
              buffer_.append_repeated(" ", blanks);
            }
          }
          input_.advance(blanks);
        }
        break;
      }
      case kOpenBrace:
        if (input_.peek(1) == '-') {
          input_.advance(2);
          comment(input_);
        } else {
          buffer_.push_back('{');
          input_.advance(1);
        }
        break;
      case kLess:
        buffer_.append("\\<");
        input_.advance(1);
        break;
      case kBackslash:
        if (backslash()) return true;
        break;
    }
  }
}

bool LineLexer::backslash() {
  int code = input_.peek(1);
  switch (code) {
    case '0':
      input_.advance(2);
      buffer_.clear();
      return true;
    case ' ':
    case '\t':
    case '\r':
    case '\n': {
      std::size_t blanks = blanks_at(input_, 1);
      int b = input_.peek(1 + blanks);
      std::size_t n = b == '\n' ? 1 : (b == '\r' && input_.peek(2 + blanks) == '\n') ? 2 : 0;
      if (n > 0) {
        input_.advance(1 + blanks + n);
        return false;
      }
      break;
    }
    case 'N':
      buffer_.append("\\r");
      input_.advance(2);
      return false;
    case 'e':
    case 'w': {
      std::size_t open = 2 + blanks_at(input_, 2);
      if (input_.peek(open) != '{') break;
      // Near the code first; the stream remembers its searches for the rest,
      // and knows at once when none is left in the input.
      std::optional<std::size_t> close;
      if (!input_.known_absent('}', open + 1)) {
        close = near_byte(input_.window(), open + 1, '}');
        if (!close) close = input_.find('}', open + 1);
      }
      if (!close) {
        no_close_brace_ = true;  // none is left in the input
        break;
      }
      if (code == 'e') {
        buffer_.append("\\em");
      } else {
        buffer_.append("\\wait");
      }
      const std::string_view from_open = input_.window().substr(open);
      buffer_.append_prefix(from_open, *close + 1 - open);
      input_.advance(*close + 1);
      return false;
    }
    case 'I':
    case 'X':
    case 'i':
    case 's':
    case 'x': {
      std::size_t digits_from = 2 + blanks_at(input_, 2);
      std::size_t digit_count = digits_at(input_, digits_from);
      if (digit_count == 0) break;
      std::size_t open = digits_from + digit_count;
      open += blanks_at(input_, open);
      if (input_.peek(open) != '{') break;
      numbered_code(static_cast<char>(code), open + 1, digits_from, digit_count);
      return false;
    }
    case 'b':
      buffer_.append("\\b");
      input_.advance(2);
      return false;
    case 'r':
      buffer_.append("\\u");
      input_.advance(2);
      return false;
    case 'G':
    case 'g': {
      std::size_t open = 2 + blanks_at(input_, 2);
      if (input_.peek(open) != '{') break;
      input_.advance(open + 1);
      gloss();
      return false;
    }
    case 'a':
      repeated_a();
      return false;
    case 'f': {
      std::size_t open = 2 + blanks_at(input_, 2);
      if (input_.peek(open) == '{') {
        input_.advance(open + 1);
        braced_f();
      } else {
        buffer_.append("\\f");
        count_ += 1;
        input_.advance(2);
      }
      return false;
    }
    case '\\': {
      // A backslash before a backslash starts no code: of a run of them, all
      // but the last are ordinary bytes, taken together.
      const std::string_view w = input_.window();
      const std::size_t run = 2 + backslashes_at(w, 2);
      buffer_.append(w.substr(0, run - 1));
      input_.advance(run - 1);
      return false;
    }
    default:
      break;
  }
  // No code starts here: the backslash is an ordinary byte.
  buffer_.push_back('\\');
  input_.advance(1);
  return false;
}

void LineLexer::numbered_code(char letter, std::size_t length, std::size_t digits_from,
                              std::size_t digit_count) {
  if (letter != 'i' && letter != 's') {
    std::string message = "unsupported code \\";
    message += letter;
    message += "{} - replacing with \\i{}";
    warn(message);
    letter = 'i';
  }
  if (letter == 's') {
    buffer_.append("\\s{");
  } else {
    buffer_.append("\\i:");
    buffer_.append(input_.window().substr(digits_from, digit_count));
    buffer_.push_back('{');
  }
  input_.advance(length);
  simparg_into(true, buffer_, input_);
}

void LineLexer::gloss() {
  if (!g_glosses) {
    simparg_into(false, buffer_, input_);
    gloss_part_2(true, buffer_, "", input_);
    return;
  }
  std::string first;
  simparg_into(false, first, input_);
  buffer_.append("\\g{");
  buffer_.append(first);
  buffer_.push_back('}');
  if (!first.empty() && first[0] >= 'a' && first[0] <= 'z') first[0] = static_cast<char>(first[0] - 32);
  gloss_part_2(false, buffer_, first, input_);
}

void LineLexer::repeated_a() {
  std::uint64_t repeat = 1;
  std::size_t length = 2;
  std::size_t open = 2 + blanks_at(input_, 2);
  if (input_.peek(open) == '{') {
    std::size_t digits_from = open + 1 + blanks_at(input_, open + 1);
    std::size_t digit_count = digits_at(input_, digits_from);
    std::size_t close = digits_from + digit_count;
    close += blanks_at(input_, close);
    if (digit_count > 0 && input_.peek(close) == '}') {
      length = close + 1;
      std::uint64_t value = 0;
      for (char d : input_.window().substr(digits_from, digit_count)) {
        value = value * 10 + static_cast<std::uint64_t>(d - '0');
        if (value > kMaxRepeat) break;
      }
      repeat = value > kMaxRepeat ? 1 : value;
    }
  }
  input_.advance(length);
  buffer_.append_repeated("\\a", repeat);
  count_ += static_cast<std::int64_t>(repeat);
}

void LineLexer::braced_f() {
  buffer_.append("\\f{");
  std::string argument;
  simparg_into(true, argument, input_);
  buffer_.append(argument);
  std::size_t words = count_dollar_s_words(argument);
  if (words >= 1) count_ += static_cast<std::int64_t>(words - 1);
}

}  // namespace

WarningCapture::WarningCapture(std::vector<std::string>& sink) { t_warning_sink = &sink; }

WarningCapture::~WarningCapture() { t_warning_sink = nullptr; }

void set_glosses(bool keep) { g_glosses = keep; }

bool glosses() { return g_glosses; }

std::optional<Line> line(std::int64_t count, TextBuffer buffer, InputStream& input) {
  LineLexer lexer(count, buffer, input);
  if (!lexer.run()) return std::nullopt;
  return Line{lexer.count(), std::move(buffer)};
}

bool line_into(TextBuffer& buffer, std::int64_t& count, InputStream& input) {
  buffer.clear();
  LineLexer lexer(0, buffer, input);
  bool found = lexer.run();
  count = lexer.count();
  return found;
}

std::uint64_t take_cleared_lines(InputStream& input) {
  if (input.peek(0) != '\\' || input.peek(1) != '0') return 0;
  const std::string_view w = input.window();
  std::size_t at = 2;  // past whole "\0" pairs
#if defined(__SSE2__)
  // Eight pairs at a time: "\" at the even offsets, "0" at the odd ones.
  const __m128i pairs = _mm_set1_epi16(static_cast<short>('\\' | ('0' << 8)));
  for (; at + 16 <= w.size(); at += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w.data() + at));
    const unsigned same = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, pairs)));
    if (same != 0xFFFF) {
      at += static_cast<std::size_t>(std::countr_one(same)) & ~std::size_t{1};
      input.advance(at);
      return at / 2;
    }
  }
#endif
  while (at + 2 <= w.size() && w[at] == '\\' && w[at + 1] == '0') at += 2;
  input.advance(at);
  return at / 2;
}

// The offset of the first "-}" in `w`, or w.size() - 1 (at least 0) when
// there is none: the last byte may be a "-" whose "}" is not read yet.
std::size_t comment_end(std::string_view w) {
  const char* p = w.data();
  const std::size_t pairs = w.size() - 1;  // REQUIRES: !w.empty()
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i dash = _mm_set1_epi8('-');
  const __m128i close = _mm_set1_epi8('}');
  for (; i + 16 <= pairs; i += 16) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi8(first, dash), _mm_cmpeq_epi8(second, close))));
    if (mask != 0) return i + static_cast<std::size_t>(std::countr_zero(mask));
  }
#endif
  for (; i < pairs; ++i) {
    if (p[i] == '-' && p[i + 1] == '}') return i;
  }
  return pairs;
}

void comment(InputStream& input) {
  for (;;) {
    std::string_view w = input.window();
    if (w.size() < 2) {
      if (input.fill()) continue;
      throw Razez::Failure(kEmptyToken);
    }
    const std::size_t at = comment_end(w);
    if (at + 1 < w.size()) {
      input.advance(at + 2);
      return;
    }
    input.advance(at);
  }
}

void simparg(bool close, std::string& buffer, InputStream& input) {
  simparg_into(close, buffer, input);
}

void simparg(bool close, TextBuffer& buffer, InputStream& input) {
  simparg_into(close, buffer, input);
}

void gloss_part_2(bool strip, TextBuffer& buffer, std::string_view text, InputStream& input) {
  std::size_t at = blanks_at(input, 0);
  std::size_t link_length = 0;
  int b = input.peek(at);
  if (b == '=') {
    link_length = 1;
  } else if (b == '-' && input.peek(at + 1) == '>') {
    link_length = 2;
  } else {
    throw Razez::Failure(kEmptyToken);
  }
  std::size_t open = at + link_length;
  open += blanks_at(input, open);
  if (input.peek(open) != '{') throw Razez::Failure(kEmptyToken);
  if (strip) {
    input.advance(open + 1);
    std::string scratch;
    simparg_into(false, scratch, input);
    return;
  }
  buffer.append(input.window().substr(at, link_length));
  buffer.push_back('{');
  buffer.append(text);
  buffer.append(": ");
  input.advance(open + 1);
  simparg_into(true, buffer, input);
}

}  // namespace Lexer
