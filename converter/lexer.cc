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

template <typename Buffer>
void simparg_into(bool close, Buffer& buffer, InputStream& input) {
  for (;;) {
    const char* p = input.data();
    const std::size_t i = input.start();
    const std::size_t n = input.end();
    const std::size_t m = next_mark(input.arg_marks(), i, n);
    if (m > i) buffer.append(std::string_view(p + i, m - i));
    input.set_start(m);
    if (m == n) {
      if (!input.fill()) throw Razez::Failure(kEmptyToken);
      continue;
    }
    switch (p[m]) {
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

// The lexer's state for one call of line().
class LineLexer {
 public:
  LineLexer(std::int64_t count, TextBuffer& buffer, InputStream& input, const Options& options,
            Warnings* warnings)
      : count_(count), buffer_(buffer), input_(input), options_(options), warnings_(warnings) {}

  // False at the end of input with no text gathered; count() is the line's.
  bool run();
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

bool LineLexer::run() {
  for (;;) {
    const char* p = input_.data();
    std::size_t i = input_.start();
    const std::size_t n = input_.end();
    const std::size_t m = next_mark(input_.line_marks(), i, n);
    if (m > i) {
      // Blanks before any text are dropped (a tab is a stop of its own).
      if (buffer_.empty()) {
        while (i < m && p[i] == ' ') ++i;
        run_start_ = buffer_.plain_size();
      }
      buffer_.append(std::string_view(p + i, m - i));
    }
    input_.set_start(m);
    if (m == n) {
      // The window holds no stop: the run goes on after the refill.
      if (!input_.fill()) return !buffer_.empty();
      continue;
    }
    switch (p[m]) {
      case '\n':
        input_.advance(1);
        if (end_line(true)) return true;
        break;
      case '\t':
        if (tab()) return true;
        break;
      case '/':
        if (slash()) return true;
        break;
      case '<':
        buffer_.append("\\<");
        input_.advance(1);
        break;
      case '{':
        if (input_.peek(1) == '-') {
          input_.advance(2);
          comment(input_);
        } else {
          buffer_.push_back('{');
          input_.advance(1);
        }
        break;
      default:  // a backslash
        if (backslash()) return true;
        break;
    }
    run_start_ = buffer_.plain_size();
    input_.release();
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
      // but the last are ordinary bytes, taken together.
      const std::size_t run = 2 + count_run<'\\'>(input_, 2);
      buffer_.append(input_.window().substr(0, run - 1));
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
    if (warnings_ != nullptr) {
      std::string message = "unsupported code \\";
      message += letter;
      message += "{} - replacing with \\i{}";
      warnings_->push_back(std::move(message));
    }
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
  const std::size_t words = count_dollar_s_words(argument);
  if (words >= 1) count_ += static_cast<std::int64_t>(words - 1);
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
  // The first "}" after a "-" closes the comment; every "}" before it is
  // passed over, and with it the bytes before it.
  for (;;) {
    const std::optional<std::size_t> close = input.find('}', 0);
    if (!close) throw Razez::Failure(kEmptyToken);
    const bool closes = *close > 0 && input.window()[*close - 1] == '-';
    input.advance(*close + 1);
    if (closes) return;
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
