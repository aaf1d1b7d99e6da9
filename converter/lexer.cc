#include "converter/lexer.h"

#include <array>
#include <bit>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "cmdline/errors.h"

namespace Lexer {
namespace {

constexpr const char* kEmptyToken = "lexing: empty token";
// Larger repeat counts are read as 1.
constexpr std::uint64_t kMaxRepeat = 1073741823;
// Runs are copied from the window with its padding, kPadding bytes at once.
constexpr std::size_t kPadding = InputStream::kPadding;
// How far past a stop the quick step looks, at most.
constexpr std::size_t kRoom = 32;
// How far the quick step looks for the "}" of "\e{" and "\w{".
constexpr std::size_t kNearClose = 256;
// Texts up to this long are copied in one fixed-size piece.
constexpr std::size_t kShortText = 32;
// The room the walk keeps free past the text: a run's fixed-size copy and
// what one step appends without looking.
constexpr std::size_t kSlack = 2 * kPadding;
// How far the walk goes between offers of the input behind it.
constexpr std::size_t kReleaseStep = std::size_t{1} << 20;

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
inline std::size_t next_mark(const std::uint64_t* marks, std::size_t i, std::size_t n) {
  if (i >= n) return n;
  std::size_t w = i / 64;
  std::uint64_t bits = marks[w] & (~std::uint64_t{0} << (i % 64));
  const std::size_t words = (n + 63) / 64;
  while (bits == 0) {
    if (++w == words) return n;
    bits = marks[w];
  }
  return w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
}

// The index of the first "}" in p[from, n) within kNearClose bytes of
// `from`, or n. The first 32 bytes are looked at in line, where most
// closing braces are; the window is padded, so they may be read past n.
inline std::size_t near_close(const char* p, std::size_t from, std::size_t n) {
#if defined(__SSE2__)
  const __m128i brace = _mm_set1_epi8('}');
  for (std::size_t k = 0; k < 32; k += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + from + k));
    const unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, brace)));
    if (hits != 0) {
      const std::size_t at = from + k + static_cast<std::size_t>(std::countr_zero(hits));
      return at < n ? at : n;
    }
  }
#endif
  if (from >= n) return n;
  const void* close = std::memchr(p + from, '}', std::min(n - from, kNearClose));
  return close == nullptr ? n : static_cast<std::size_t>(static_cast<const char*>(close) - p);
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

// The number of `kBytes` from offset `from` on; the window grows as far as
// the run goes.
template <char... kBytes>
std::size_t count_run(InputStream& input, std::size_t from) {
  std::size_t i = from;
  for (;;) {
    const std::string_view w = input.window();
    i = run_end<kBytes...>(w.data(), i, w.size());
    if (i < w.size() || !input.ensure(i + 1)) return i - from;
  }
}

// The number of blanks from offset `from` on.
inline std::size_t blanks_at(InputStream& input, std::size_t from) {
  // Most runs are none (after a code's letter, say) or one.
  const int b = input.peek(from);
  if (!is_blank(b)) return 0;
  if (!is_blank(input.peek(from + 1))) return 1;
  return count_run<' ', '\t'>(input, from);
}

// The number of digits from offset `from` on.
std::size_t digits_at(InputStream& input, std::size_t from) {
  std::size_t i = from;
  while (is_digit(input.peek(i))) ++i;
  return i - from;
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

// The step at a "{" at the position: a comment when "-" follows, else an
// ordinary byte.
template <typename Buffer>
void open_brace(Buffer& buffer, InputStream& input) {
  if (input.peek(1) == '-') {
    input.advance(2);
    comment(input);
  } else {
    buffer.push_back('{');
    input.advance(1);
  }
}

template <typename Buffer>
void simparg_into(bool close, Buffer& buffer, InputStream& input) {
  for (;;) {
    input.mark_to_position();
    const char* p = input.data();
    const std::size_t i = input.start();
    const std::size_t n = input.marked_end();
    const std::size_t m = next_mark(input.arg_marks(), i, n);
    if (m > i) buffer.append(std::string_view(p + i, m - i));
    input.set_start(m);
    if (m == n) {
      if (!input.mark_more()) throw Razez::Failure(kEmptyToken);
      continue;
    }
    switch (p[m]) {
      case '}':
        input.advance(1);
        if (close) buffer.push_back('}');
        return;
      case '{':
        open_brace(buffer, input);
        break;
      default: {  // a backslash
        const int next = input.peek(1);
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
    }
  }
}

// A braced argument among the bytes at hand: the pieces its text is made of
// ("\}" stands for "}", the rest is copied as it is) and where it ends.
struct Argument {
  struct Piece {
    const char* at;
    std::size_t size;
  };
  Piece pieces[8];        // written before they are read
  std::size_t count = 0;  // pieces in use
  std::size_t size = 0;   // bytes in all of them
  std::size_t after = 0;  // the index after the closing "}"

  // Copies the text to `out`; returns its end.
  char* put(char* out) const {
    for (std::size_t k = 0; k < count; ++k) {
      std::memcpy(out, pieces[k].at, pieces[k].size);
      out += pieces[k].size;
    }
    return out;
  }
};

// Finds the argument whose "{" stands just before p[i] among the bytes
// before n; false when those bytes do not decide it (no "}" among them, a
// comment, which the stream must look for, or too many pieces).
bool find_argument(const char* p, const std::uint64_t* marks, std::size_t i, std::size_t n,
                   Argument& a) {
  const auto add = [&](const char* at, std::size_t size) {
    a.pieces[a.count++] = {at, size};
    a.size += size;
  };
  for (;;) {
    const std::size_t m = next_mark(marks, i, n);
    if (m + 1 >= n || a.count + 2 > std::size(a.pieces)) return false;
    if (m > i) add(p + i, m - i);
    if (p[m] == '}') {
      a.after = m + 1;
      return true;
    }
    if (p[m] == '{') {
      if (p[m + 1] == '-') return false;
      add(p + m, 1);
      i = m + 1;
    } else if (p[m + 1] == '}') {  // "\}" stands for "}"
      add(p + m + 1, 1);
      i = m + 2;
    } else {
      // "\\" is copied as it is, a lone backslash too.
      const std::size_t length = p[m + 1] == '\\' ? 2 : 1;
      add(p + m, length);
      i = m + length;
    }
  }
}

// The lexer's state for one call of line().
class LineLexer {
 public:
  LineLexer(std::int64_t count, TextBuffer& buffer, InputStream& input, const Options& options,
            Warnings* warnings)
      : count_(count), buffer_(buffer), input_(input), options_(options), warnings_(warnings) {}

  // False at the end of input with no text gathered; count() is the line's.
  [[gnu::always_inline]] inline bool run();
  std::int64_t count() const { return count_; }

 private:
  // Takes the blanks before a line end off the text copied since the last
  // stop (and, first, the CR of a CR LF when `cr`); true when the line has
  // text, and so is complete.
  bool end_line(bool cr) {
    const std::string_view plain = buffer_.plain();
    std::size_t end = plain.size();
    if (cr && end > run_start_ && plain[end - 1] == '\r') --end;
    while (end > run_start_ && plain[end - 1] == ' ') --end;
    buffer_.drop_plain_after(end);
    return !buffer_.empty();
  }
  // The steps at numbered codes, glosses (stripped) and braced "\f" codes
  // when the bytes at hand decide them: the index after the code, or
  // nullopt (nothing appended) when slow_step must take it.
  // They write at `out`, where `limit` ends the room, and move it on.
  std::optional<std::size_t> quick_numbered_code(const char* p, std::size_t m, std::size_t n,
                                                 char*& out, const char* limit);
  std::optional<std::size_t> quick_gloss(const char* p, std::size_t m, std::size_t n,
                                         char*& out, const char* limit);
  std::optional<std::size_t> quick_braced_f(const char* p, std::size_t m, std::size_t n,
                                            char*& out, const char* limit);
  void warn_unsupported(char letter);
  // Adds what the "$s" words of a braced "\f" code's argument add to the count.
  void add_dollar_s_count(std::string_view argument);
  // The step at the stop at the stream's position; true when the line is complete.
  bool slow_step(char stop);
  // The length of a line end (a "//" comment, CR LF, LF) at offset `at`, or 0.
  std::size_t line_end_at(std::size_t at);
  // The steps at each stop byte; true when the line is complete.
  bool tab();
  bool slash();
  bool backslash();
  void numbered_code(char letter, std::size_t length, std::size_t digits_from,
                     std::size_t digit_count);
  void gloss();
  void repeated_a();
  void braced_f();

  std::int64_t count_;
  TextBuffer& buffer_;
  InputStream& input_;
  const Options& options_;
  Warnings* warnings_;
  // Where the text copied from the input since the last stop byte starts in
  // the buffer: blanks before a line end are taken back no further.
  std::size_t run_start_ = 0;
};

inline bool LineLexer::run() {
  for (;;) {
    // The walk keeps its place and the end of the text in locals, and hands
    // them back only where a rule needs the stream (a refill, a look-ahead
    // past the bytes at hand) or the buffer's own operations.
    input_.mark_to_position();
    const char* const p = input_.data();
    std::size_t i = input_.start();
    const std::size_t n = input_.marked_end();
    const std::uint64_t* const marks = input_.line_marks();
    char* base;       // the buffer's plain bytes
    char* out;        // their end
    char* limit;      // the end of the buffer's storage
    char* run_start;  // where the text copied since the last stop starts
    bool flat;        // no repeat kept as a count: empty when out == base
    const auto load = [&] {
      base = buffer_.plain_begin();
      out = base + buffer_.plain_size();
      limit = base + buffer_.plain_capacity();
      run_start = base + run_start_;
      flat = buffer_.is_flat();
    };
    const auto store = [&] {
      buffer_.wrote_up_to(out);
      run_start_ = static_cast<std::size_t>(run_start - base);
    };
    load();
    // The stop at p[m] is an ordinary byte.
    const auto copy_stop = [&](std::size_t m) {
      *out++ = p[m];
      i = m + 1;
      run_start = out;
    };
    // A line end after index `after - 1`: the blanks before it are taken
    // back; true when the line has text and is complete.
    const auto line_ends = [&](std::size_t after) {
      while (out > run_start && out[-1] == ' ') --out;
      i = after;
      if (out != base || !flat) {
        store();
        input_.set_start(i);
        return true;
      }
      run_start = out;
      return false;
    };
    // A long line may walk far into a window that a look-ahead filled; the
    // input behind the walk is offered back to the stream every so often.
    const std::size_t release_at = i + kReleaseStep;
    for (;;) {
      if (i >= release_at) {
        store();
        input_.set_start(i);
        input_.release();
        break;
      }
      const std::size_t m = next_mark(marks, i, n);
      std::size_t length = m - i;
      // Blanks before any text are dropped (a tab is a stop of its own).
      if (length > 0 && out == base && flat) {
        while (i < m && p[i] == ' ') ++i;
        length = m - i;
        run_start = out;
      }
      // Room for the run, a fixed-size copy of it and what a step appends.
      if (static_cast<std::size_t>(limit - out) < length + kSlack) {
        store();
        buffer_.reserve(length + kSlack);
        load();
      }
      // The window is padded, so a short run goes in one fixed-size copy.
      std::memcpy(out, p + i, kPadding);
      if (length > kPadding) std::memcpy(out, p + i, length);
      out += length;
      if (m == n) {
        // The window holds no stop: the run goes on after the refill.
        store();
        input_.set_start(n);
        if (!input_.mark_more()) return !buffer_.empty();
        break;
      }
      // Every rule below looks at most kRoom bytes past the stop; nearer
      // the end of the window the slow step decides, with refills.
      if (n - m < kRoom) goto slow;
      {
        const char* const q = p + m;
        switch (q[0]) {
          case '\n':
            if (out > run_start && out[-1] == '\r') --out;
            if (line_ends(m + 1)) return true;
            continue;
          case '<':
            out[0] = '\\';
            out[1] = '<';
            out += 2;
            i = m + 1;
            run_start = out;
            continue;
          case '/': {
            if (q[1] != '/') {
              copy_stop(m);
              continue;
            }
            // A "//" comment runs to the line feed, if one is at hand.
            const void* lf = std::memchr(q + 2, '\n', n - m - 2);
            if (lf == nullptr) goto slow;
            if (line_ends(static_cast<std::size_t>(static_cast<const char*>(lf) - p) + 1)) {
              return true;
            }
            continue;
          }
          case '{': {
            if (q[1] != '-') {
              copy_stop(m);
              continue;
            }
            // A comment runs to the first "-}", if one is at hand.
            std::size_t at = m + 2;
            for (;;) {
              const void* close = at < n ? std::memchr(p + at, '}', n - at) : nullptr;
              if (close == nullptr) goto slow;
              const std::size_t c = static_cast<std::size_t>(static_cast<const char*>(close) - p);
              at = c + 1;
              if (c > m + 2 && p[c - 1] == '-') break;
            }
            i = at;
            run_start = out;
            continue;
          }
          case '\\':
            break;
          default:  // a tab
            goto slow;
        }
        switch (q[1]) {
          case 'N':
          case 'b':
          case 'r':
            // "\N" becomes "\r", "\r" becomes "\u", "\b" stays.
            out[0] = '\\';
            out[1] = q[1] == 'N' ? 'r' : q[1] == 'r' ? 'u' : 'b';
            out += 2;
            i = m + 2;
            run_start = out;
            continue;
          case '0':
            store();
            buffer_.clear();
            run_start_ = 0;
            input_.set_start(m + 2);
            return true;
          case 'f':
          case 'a':
            if (q[1] == 'f' && q[2] == '{') {
              const std::optional<std::size_t> after = quick_braced_f(p, m, n, out, limit);
              if (!after) goto slow;
              i = *after;
              run_start = out;
              continue;
            }
            if (is_blank(q[2]) || q[2] == '{') goto slow;
            out[0] = '\\';
            out[1] = q[1];
            out += 2;
            count_ += 1;
            i = m + 2;
            run_start = out;
            continue;
          case 'e':
          case 'w': {
            std::size_t open = 2;
            while (is_blank(q[open])) {
              if (++open == kRoom) goto slow;
            }
            const std::size_t from = m + open + 1;
            // With no "}" left in the input the backslash is an ordinary byte.
            if (q[open] != '{' || input_.known_absent_at('}', from)) break;
            // Most closing braces are near; a far one is the stream's to find.
            const std::size_t close = near_close(p, from, n);
            if (close == n) goto slow;
            const std::size_t text = close + 1 - m - open;  // from the "{" through the "}"
            if (static_cast<std::size_t>(limit - out) < text + kShortText + 8) goto slow;
            if (q[1] == 'e') {
              std::memcpy(out, "\\em", 3);
              out += 3;
            } else {
              std::memcpy(out, "\\wait", 5);
              out += 5;
            }
            // Short texts go in one fixed-size copy (the window is padded).
            std::memcpy(out, q + open, kShortText);
            if (text > kShortText) std::memcpy(out, q + open, text);
            out += text;
            i = close + 1;
            run_start = out;
            continue;
          }
          case 'i': case 's': case 'I': case 'X': case 'x':
          case 'g': case 'G': {
            const std::optional<std::size_t> after =
                q[1] == 'g' || q[1] == 'G' ? quick_gloss(p, m, n, out, limit)
                                           : quick_numbered_code(p, m, n, out, limit);
            if (!after) goto slow;
            i = *after;
            run_start = out;
            continue;
          }
          case ' ': case '\t': case '\r': case '\n':
          case '\\':
            goto slow;
          default:
            break;
        }
        // No code starts here: the backslash is an ordinary byte.
        copy_stop(m);
        continue;
      }
    slow:
      // The slow step, through the stream.
      store();
      input_.set_start(m);
      if (slow_step(p[m])) return true;
      run_start_ = buffer_.plain_size();
      input_.release();
      break;
    }
  }
}

std::optional<std::size_t> LineLexer::quick_numbered_code(const char* p, std::size_t m,
                                                          std::size_t n, char*& out,
                                                          const char* limit) {
  // Past the room the bytes at hand may not decide it.
  const char* q = p + m;
  constexpr std::size_t kLast = kRoom - 2;
  std::size_t digits_from = 2;
  while (digits_from < kLast && is_blank(q[digits_from])) ++digits_from;
  std::size_t open = digits_from;
  while (open < kLast && is_digit(q[open])) ++open;
  const std::size_t digit_count = open - digits_from;
  while (open < kLast && is_blank(q[open])) ++open;
  if (open >= kLast) return std::nullopt;
  if (digit_count == 0 || q[open] != '{') {
    *out++ = '\\';  // no code: an ordinary backslash
    return m + 1;
  }
  Argument a;
  if (!find_argument(p, input_.arg_marks(), m + open + 1, n, a)) return std::nullopt;
  if (static_cast<std::size_t>(limit - out) < a.size + digit_count + 8) return std::nullopt;
  const char letter = q[1];
  if (letter == 's') {
    std::memcpy(out, "\\s{", 3);
    out += 3;
  } else {
    std::memcpy(out, "\\i:", 3);
    std::memcpy(out + 3, q + digits_from, digit_count);
    out += 3 + digit_count;
    *out++ = '{';
  }
  out = a.put(out);
  *out++ = '}';
  if (letter != 'i' && letter != 's') warn_unsupported(letter);
  return a.after;
}

std::optional<std::size_t> LineLexer::quick_gloss(const char* p, std::size_t m, std::size_t n,
                                                  char*& out, const char* limit) {
  if (options_.glosses) return std::nullopt;
  const char* q = p + m;
  std::size_t open = 2;
  while (is_blank(q[open])) {
    if (++open == kRoom) return std::nullopt;
  }
  if (q[open] != '{') {
    *out++ = '\\';  // no code: an ordinary backslash
    return m + 1;
  }
  // Only the first part is kept; the link and the second part are passed
  // over. When they are not as they should be, the stream raises the failure.
  const std::uint64_t* marks = input_.arg_marks();
  Argument first;
  if (!find_argument(p, marks, m + open + 1, n, first)) return std::nullopt;
  std::size_t at = first.after;
  const auto skip_blanks = [&] {
    while (at < n && is_blank(p[at])) ++at;
  };
  skip_blanks();
  if (at + 2 >= n) return std::nullopt;
  if (p[at] == '=') {
    at += 1;
  } else if (p[at] == '-' && p[at + 1] == '>') {
    at += 2;
  } else {
    return std::nullopt;
  }
  skip_blanks();
  if (at >= n || p[at] != '{') return std::nullopt;
  Argument second;
  if (!find_argument(p, marks, at + 1, n, second)) return std::nullopt;
  if (static_cast<std::size_t>(limit - out) < first.size) return std::nullopt;
  out = first.put(out);
  return second.after;
}

std::optional<std::size_t> LineLexer::quick_braced_f(const char* p, std::size_t m,
                                                     std::size_t n, char*& out,
                                                     const char* limit) {
  Argument a;
  if (!find_argument(p, input_.arg_marks(), m + 3, n, a)) return std::nullopt;
  if (static_cast<std::size_t>(limit - out) < a.size + 4) return std::nullopt;
  std::memcpy(out, "\\f{", 3);
  char* const text = out + 3;
  out = a.put(text);
  add_dollar_s_count(std::string_view(text, static_cast<std::size_t>(out - text)));
  *out++ = '}';
  return a.after;
}

void LineLexer::warn_unsupported(char letter) {
  if (warnings_ == nullptr) return;
  std::string message = "unsupported code \\";
  message += letter;
  message += "{} - replacing with \\i{}";
  warnings_->push_back(std::move(message));
}

void LineLexer::add_dollar_s_count(std::string_view argument) {
  const std::size_t words = count_dollar_s_words(argument);
  if (words >= 1) count_ += static_cast<std::int64_t>(words - 1);
}

bool LineLexer::slow_step(char stop) {
  switch (stop) {
    case '\n':
      input_.advance(1);
      return end_line(true);
    case '\t':
      return tab();
    case '/':
      return slash();
    case '<':
      buffer_.append("\\<");
      input_.advance(1);
      return false;
    case '{':
      open_brace(buffer_, input_);
      return false;
    default:  // a backslash
      return backslash();
  }
}

std::size_t LineLexer::line_end_at(std::size_t at) {
  const int b = input_.peek(at);
  if (b == '\n') return 1;
  if (b == '\r' && input_.peek(at + 1) == '\n') return 2;
  if (b == '/' && input_.peek(at + 1) == '/') {
    if (std::optional<std::size_t> lf = input_.find('\n', at + 2)) return *lf + 1 - at;
  }
  return 0;
}

bool LineLexer::tab() {
  // The blank run goes on from here; its spaces before the tab are copied.
  const std::size_t blanks = blanks_at(input_, 0);
  if (const std::size_t n = line_end_at(blanks)) {
    input_.advance(blanks + n);
    return end_line(false);
  }
  // Blanks at the start of a line are dropped; elsewhere each one is a
  // space, a tab included.
  if (!buffer_.empty()) {
    constexpr std::string_view kSpaces = "                ";
    if (blanks <= kSpaces.size()) {
      buffer_.append(kSpaces.substr(0, blanks));
    } else {
      buffer_.append_repeated(" ", blanks);
    }
  }
  input_.advance(blanks);
  return false;
}

bool LineLexer::slash() {
  if (input_.peek(1) == '/') {
    if (std::optional<std::size_t> lf = input_.find('\n', 2)) {
      input_.advance(*lf + 1);
      return end_line(false);
    }
  }
  buffer_.push_back('/');
  input_.advance(1);
  return false;
}

bool LineLexer::backslash() {
  const int code = input_.peek(1);
  switch (code) {
    case '0':
      input_.advance(2);
      buffer_.clear();
      return true;
    case ' ':
    case '\t':
    case '\r':
    case '\n': {
      const std::size_t blanks = blanks_at(input_, 1);
      const int b = input_.peek(1 + blanks);
      const std::size_t n =
          b == '\n' ? 1 : (b == '\r' && input_.peek(2 + blanks) == '\n') ? 2 : 0;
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
      const std::size_t open = 2 + blanks_at(input_, 2);
      if (input_.peek(open) != '{') break;
      // The stream remembers its searches, and knows at once when no "}"
      // is left in the input.
      std::optional<std::size_t> close;
      if (!input_.known_absent('}', open + 1)) close = input_.find('}', open + 1);
      if (!close) break;
      buffer_.append(code == 'e' ? std::string_view("\\em") : std::string_view("\\wait"));
      buffer_.append(input_.window().substr(open, *close + 1 - open));
      input_.advance(*close + 1);
      return false;
    }
    case 'I':
    case 'X':
    case 'i':
    case 's':
    case 'x': {
      const std::size_t digits_from = 2 + blanks_at(input_, 2);
      const std::size_t digit_count = digits_at(input_, digits_from);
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
      const std::size_t open = 2 + blanks_at(input_, 2);
      if (input_.peek(open) != '{') break;
      input_.advance(open + 1);
      gloss();
      return false;
    }
    case 'a':
      repeated_a();
      return false;
    case 'f': {
      const std::size_t open = 2 + blanks_at(input_, 2);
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
      // but the last are ordinary bytes, taken together -- as far as the
      // window goes, so that a run as long as the input streams through.
      const std::string_view w = input_.window();
      const std::size_t run = run_end<'\\'>(w.data(), 2, w.size());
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
    warn_unsupported(letter);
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
  if (!options_.glosses) {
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
  const std::size_t open = 2 + blanks_at(input_, 2);
  if (input_.peek(open) == '{') {
    const std::size_t digits_from = open + 1 + blanks_at(input_, open + 1);
    const std::size_t digit_count = digits_at(input_, digits_from);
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
  add_dollar_s_count(argument);
}

}  // namespace

std::optional<Line> line(std::int64_t count, TextBuffer buffer, InputStream& input,
                         const Options& options, Warnings* warnings) {
  LineLexer lexer(count, buffer, input, options, warnings);
  if (!lexer.run()) return std::nullopt;
  return Line{lexer.count(), std::move(buffer)};
}

bool line_into(TextBuffer& buffer, std::int64_t& count, InputStream& input,
               const Options& options, Warnings& warnings) {
  buffer.clear();
  LineLexer lexer(0, buffer, input, options, &warnings);
  const bool found = lexer.run();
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

void comment(InputStream& input) {
  // The first "}" after a "-" closes the comment. The body is passed over as
  // it is read, all but its last byte (perhaps that "-"), so that a comment
  // as long as the input streams through.
  bool after_dash = false;  // the byte before the window's first was a "-"
  for (;;) {
    const std::string_view w = input.window();
    const void* found = std::memchr(w.data(), '}', w.size());
    if (found == nullptr) {
      if (!w.empty()) {
        after_dash = w.back() == '-';
        input.advance(w.size());
      }
      if (!input.fill()) throw Razez::Failure(kEmptyToken);
      continue;
    }
    const std::size_t close = static_cast<std::size_t>(static_cast<const char*>(found) - w.data());
    const bool closes = close > 0 ? w[close - 1] == '-' : after_dash;
    input.advance(close + 1);
    if (closes) return;
    after_dash = false;
  }
}

void simparg(bool close, std::string& buffer, InputStream& input) {
  simparg_into(close, buffer, input);
}

void simparg(bool close, TextBuffer& buffer, InputStream& input) {
  simparg_into(close, buffer, input);
}

void gloss_part_2(bool strip, TextBuffer& buffer, std::string_view text, InputStream& input) {
  const std::size_t at = blanks_at(input, 0);
  std::size_t link_length = 0;
  const int b = input.peek(at);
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
