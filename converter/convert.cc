#include "converter/convert.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include "cmdline/errors.h"
#include "cmdline/printer.h"
#include "converter/lexer.h"
#include "converter/text_buffer.h"

namespace Convert {
namespace {

enum class Expect { kNo, kElse, kEnd };

constexpr bool is_word_letter(unsigned char b) {
  return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= 192 && b <= 214) ||
         (b >= 216 && b <= 246) || b >= 248;
}

constexpr bool is_separator(unsigned char b) { return b == ' ' || b == '\t' || b == '|'; }

constexpr unsigned char lower(unsigned char b) {
  bool capital = (b >= 'A' && b <= 'Z') || (b >= 192 && b <= 214) || (b >= 216 && b <= 222);
  return capital ? static_cast<unsigned char>(b + 32) : b;
}

struct DirectiveWord {
  std::string_view word;
  Directive directive;
};
constexpr std::array<DirectiveWord, 4> kWords = {{
    {"ifdef", Directive::kIfdef},
    {"ifndef", Directive::kIfndef},
    {"else", Directive::kElse},
    {"endif", Directive::kEndif},
}};

// The bytes match_directive needs: "#", the longest word, one more.
constexpr std::size_t kDirectivePrefix = 8;

std::string_view word_of(Directive d) {
  for (const DirectiveWord& w : kWords) {
    if (w.directive == d) return w.word;
  }
  return {};
}

// Tests the symbols of a directive line against the defined ones while the
// text streams past, one chunk at a time.
class SymbolMatcher {
 public:
  SymbolMatcher(const std::unordered_set<std::string>& defined, std::size_t longest)
      : defined_(defined), longest_(longest) {}

  void feed(std::string_view chunk) {
    for (char c : chunk) {
      unsigned char b = static_cast<unsigned char>(c);
      if (is_separator(b)) {
        end_symbol();
      } else {
        in_symbol_ = true;
        if (symbol_.size() <= longest_) symbol_.push_back(static_cast<char>(lower(b)));
      }
    }
  }
  // True when a symbol of the text is defined.
  bool finish() {
    end_symbol();
    return found_;
  }

 private:
  void end_symbol() {
    if (in_symbol_ && symbol_.size() <= longest_ && defined_.count(symbol_) > 0) found_ = true;
    symbol_.clear();
    in_symbol_ = false;
  }

  const std::unordered_set<std::string>& defined_;
  std::size_t longest_;
  std::string symbol_;  // lowercased, cut after longest_ + 1 bytes
  bool in_symbol_ = false;
  bool found_ = false;
};

// The marker of the next numbered line, "<%04d> ": the entry number in
// decimal, zero-padded to at least four digits. It is counted up in place
// rather than formatted afresh for every line.
class EntryHeader {
 public:
  // Room for the lines of empty_lines().
  static constexpr std::size_t kEmptyLinesRoom = 10 * OutputBuffer::kPiece;

  std::string_view text() const { return std::string_view(text_.data(), size_); }
  // text() followed by spare bytes, OutputBuffer::kPiece bytes in all.
  std::string_view padded() const { return std::string_view(text_.data(), text_.size()); }
  // Writes to `out` the lines with no text ("<0001> \n") of the next numbers,
  // at most `most` (at least 1) and no further than the next carry out of
  // the last digit, so no more than ten; moves on past them. Returns how
  // many, and their size in `bytes`. Copies of the marker are patched in
  // `out` rather than counted up one by one: a marker just changed would be
  // read back before its change is stored, line after line.
  std::size_t empty_lines(std::uint64_t most, char (&out)[kEmptyLinesRoom], std::size_t& bytes) {
    const std::size_t last = size_ - 3;  // the last digit, before "> "
    const int digit = text_[last] - '0';
    const std::size_t lines = static_cast<std::size_t>(std::min<std::uint64_t>(most, 10 - digit));
    const std::size_t line = size_ + 1;
    text_[size_] = '\n';
    for (std::size_t i = 0; i < lines; ++i) {
      std::memcpy(out + i * line, text_.data(), text_.size());
      out[i * line + last] = static_cast<char>('0' + digit + static_cast<int>(i));
    }
    text_[last] = static_cast<char>('0' + digit + static_cast<int>(lines) - 1);
    next();
    bytes = lines * line;
    return lines;
  }
  // Moves on to the next entry number.
  void next() {
    std::size_t at = size_ - 3;  // the last digit
    for (;;) {
      if (text_[at] != '9') {
        ++text_[at];
        return;
      }
      text_[at] = '0';
      if (at == 1) break;
      --at;
    }
    // All digits were nines: one digit more, "1" followed by zeros.
    text_[1] = '1';
    text_[size_ - 2] = '0';
    text_[size_ - 1] = '>';
    text_[size_] = ' ';
    ++size_;
  }

 private:
  // Twenty digits hold every count of lines a 64-bit file size allows.
  std::array<char, OutputBuffer::kPiece> text_ = {'<', '0', '0', '0', '0', '>', ' '};
  std::size_t size_ = 7;
};

// A line's room in the output, taken when its marker is written: the
// marker's piece, a text of up to 4096 bytes and its line feed go in with no
// move; a longer text is moved to the buffer's start, or written from the
// walk's own buffer when even the whole buffer is too short.
constexpr std::size_t kLineRoom = OutputBuffer::kPiece + 4096 + 1;
static_assert(kLineRoom == kSmallestOutput);

// A complete line's text as the walk hands it over: in the output buffer,
// behind its marker, or in the walk's own buffer.
class LineText {
 public:
  explicit LineText(std::string_view flat) : flat_(flat) {}
  explicit LineText(const Lexer::TextBuffer& text) : buffer_(&text) {}

  bool empty() const { return buffer_ != nullptr ? buffer_->empty() : flat_.empty(); }
  // The first byte. REQUIRES: !empty().
  char front() const {
    assert(!empty());
    return buffer_ != nullptr ? buffer_->front() : flat_.front();
  }
  // Whether the text begins with `head` (the prefix test of the skips).
  bool starts_with(std::string_view head) const {
    if (empty() || front() != head[0]) return false;
    return buffer_ != nullptr ? buffer_->prefix(head.size()) == head : flat_.starts_with(head);
  }
  // The first `n` bytes, or all when there are fewer.
  std::string prefix(std::size_t n) const {
    return buffer_ != nullptr ? buffer_->prefix(n) : std::string(flat_.substr(0, n));
  }
  template <typename Sink>
  void for_each_chunk(Sink&& sink) const {
    if (buffer_ != nullptr) {
      buffer_->for_each_chunk(sink);
    } else {
      sink(flat_);
    }
  }

 private:
  std::string_view flat_;
  const Lexer::TextBuffer* buffer_ = nullptr;
};

// The driver, as the walk's visitor. Each line's marker is written into the
// output, uncommitted, before the line's text, which the walk writes behind
// it. A line that is written is committed with its line feed; one that is
// not (a directive, a skipped line) leaves the marker and the text
// uncommitted and gets the same space again, its marker in place: the
// numbering is where it was. A failure leaves them uncommitted too.
class Converter final : public Lexer::LineVisitor {
 public:
  Converter(const std::vector<std::string>& symbols, OutputBuffer& output)
      : defined_(symbols.begin(), symbols.end()), output_(output) {
    // A smaller buffer could not take a short line's room in one piece.
    if (output.capacity() < kSmallestOutput) {
      throw std::invalid_argument(
          "Convert::convert: the output buffer is smaller than kSmallestOutput");
    }
    for (const std::string& s : symbols) longest_ = std::max(longest_, s.size());
  }

  Lexer::Space start() override { return open_line(); }
  Lexer::Space line(std::int64_t count, char* end) override {
    if (mode_ != Mode::kActive || (end != text_ && *text_ == '#')) return rare_line(count, end);
    return keep_line(count, end);
  }
  Lexer::Space long_line(std::int64_t count, Lexer::TextBuffer& text) override {
    if (mode_ != Mode::kActive || (!text.empty() && text.front() == '#')) {
      if (!sections_pass(LineText(text))) return space();
    }
    output_.commit(text_);
    text.for_each_chunk([&](std::string_view chunk) { output_.write(chunk); });
    output_.put('\n');
    number(count);
    return open_line();
  }
  Lexer::Space cleared_lines(std::uint64_t lines) override {
    if (mode_ != Mode::kActive) return space();
    write_cleared_lines(lines);
    return open_line();
  }
  Lexer::Space make_room(char* begin, char* end, std::size_t) override {
    char* marker = output_.flush_and_move(begin - marker_size_, end);
    text_ = marker + marker_size_;
    return space();
  }
  void warning(std::string message) override { Razez::sysWarning(message); }
  void end_of_input() override {
    if (mode_ == Mode::kIfSkip) throw Razez::Failure("expected #else or #endif");
    if (mode_ == Mode::kElseSkip) throw Razez::Failure("expected #endif");
    if (state_ == Expect::kElse) throw Razez::Failure("expected #else or #endif");
    if (state_ == Expect::kEnd) throw Razez::Failure("expected #endif");
  }

 private:
  // Whether lines are written, or a section is skipped.
  enum class Mode { kActive, kIfSkip, kElseSkip };

  // The line's text goes behind its marker, up to the buffer's end less a
  // byte for the line feed.
  Lexer::Space space() const { return Lexer::Space{text_, output_.storage_end() - 1}; }
  // Writes the marker of the next line, uncommitted: the next entry's number,
  // or "<> " on an entry still owed lines.
  Lexer::Space open_line() {
    char* out = output_.room(kLineRoom);
    numbered_ = pending_ <= 0;
    if (numbered_) {
      std::memcpy(out, header_.padded().data(), OutputBuffer::kPiece);
      marker_size_ = header_.text().size();
    } else {
      std::memcpy(out, "<> ", 3);
      marker_size_ = 3;
    }
    text_ = out + marker_size_;
    return space();
  }
  // Counts a written text line of continuation count `count`: it started an
  // entry (its marker has the number) or went on one still owed lines.
  void number(std::int64_t count) {
    if (numbered_) {
      pending_ = count;
      header_.next();
    } else {
      pending_ = pending_ + count - 1;
    }
  }
  // Commits the line whose text ends at `end`, with its line feed, and
  // opens the next.
  Lexer::Space keep_line(std::int64_t count, char* end) {
    *end = '\n';
    output_.commit(end + 1);
    number(count);
    return open_line();
  }
  // line() of a line in a skipped section or one that begins with "#".
  [[gnu::noinline]] Lexer::Space rare_line(std::int64_t count, char* end) {
    const std::string_view text(text_, static_cast<std::size_t>(end - text_));
    return sections_pass(LineText(text)) ? keep_line(count, end) : space();
  }
  // The sections' rules for a line in a skipped section or one that begins
  // with "#": true when it is a text line to write.
  bool sections_pass(const LineText& text);
  // Whether the condition of an #ifdef or #ifndef line holds.
  bool condition_holds(Directive d, const LineText& text);
  // Writes `lines` lines with no text and a count of 0, as if one by one.
  void write_cleared_lines(std::uint64_t lines);

  std::unordered_set<std::string> defined_;
  std::size_t longest_ = 0;
  OutputBuffer& output_;
  Mode mode_ = Mode::kActive;
  Expect state_ = Expect::kNo;
  std::int64_t pending_ = 0;  // following lines still owed to the current entry
  EntryHeader header_;        // "<%04d> " for the number the next numbered line gets
  char* text_ = nullptr;      // where the current line's text begins, behind its marker
  std::size_t marker_size_ = 0;
  bool numbered_ = false;     // the current line's marker has a number
};

bool Converter::sections_pass(const LineText& text) {
  if (mode_ == Mode::kIfSkip) {
    if (text.starts_with("#endif")) {
      mode_ = Mode::kActive;
      state_ = Expect::kNo;
    } else if (text.starts_with("#else")) {
      mode_ = Mode::kActive;
      state_ = Expect::kEnd;
    }
    return false;
  }
  if (mode_ == Mode::kElseSkip) {
    if (text.starts_with("#endif")) {
      mode_ = Mode::kActive;
      state_ = Expect::kNo;
    } else if (text.starts_with("#else")) {
      throw Razez::Failure("unexpected #else");
    }
    return false;
  }
  // Only a text that begins with "#" can be a directive.
  const std::optional<Directive> directive = match_directive(text.prefix(kDirectivePrefix));
  if (!directive) return true;
  switch (*directive) {
    case Directive::kElse:
      if (state_ != Expect::kElse) throw Razez::Failure("unexpected #else");
      mode_ = Mode::kElseSkip;
      break;
    case Directive::kEndif:
      if (state_ == Expect::kNo) throw Razez::Failure("unexpected #endif");
      state_ = Expect::kNo;
      break;
    case Directive::kIfdef:
    case Directive::kIfndef:
      if (condition_holds(*directive, text)) {
        state_ = Expect::kElse;
      } else {
        mode_ = Mode::kIfSkip;
      }
      break;
  }
  return false;
}

bool Converter::condition_holds(Directive d, const LineText& text) {
  SymbolMatcher matcher(defined_, longest_);
  std::size_t skip = 1 + word_of(d).size();  // "#" and the word
  text.for_each_chunk([&](std::string_view chunk) {
    std::size_t drop = std::min(skip, chunk.size());
    skip -= drop;
    matcher.feed(chunk.substr(drop));
  });
  bool any_defined = matcher.finish();
  return d == Directive::kIfdef ? any_defined : !any_defined;
}

void Converter::write_cleared_lines(std::uint64_t lines) {
  // Each is a text line with no text and a count of 0: it goes on an entry
  // still owed lines (counting one off), else it starts an entry of its
  // own; once one does, so does every later one, each leaving nothing owed.
  for (; lines > 0 && pending_ > 0; --lines) {
    --pending_;
    output_.write("<> \n");
  }
  char block[EntryHeader::kEmptyLinesRoom];
  while (lines > 0) {
    std::size_t bytes = 0;
    lines -= header_.empty_lines(lines, block, bytes);
    output_.write(std::string_view(block, bytes));
  }
}

}  // namespace

std::optional<Directive> match_directive(std::string_view text) {
  if (text.empty() || text[0] != '#') return std::nullopt;
  for (const DirectiveWord& w : kWords) {
    if (text.substr(1, w.word.size()) != w.word) continue;
    std::size_t after = 1 + w.word.size();
    if (text.size() == after || !is_word_letter(static_cast<unsigned char>(text[after]))) {
      return w.directive;
    }
  }
  return std::nullopt;
}

std::string lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(lower(static_cast<unsigned char>(c)));
  return out;
}

void convert(const std::vector<std::string>& symbols, const Lexer::Options& options,
             Lexer::InputStream& input, OutputBuffer& output) {
  Converter converter(symbols, output);
  Lexer::walk(input, options, converter);
}

void convert(const std::vector<std::string>& symbols, const Lexer::Options& options, int in_fd,
             OutputBuffer& output) {
  Lexer::InputStream input(in_fd);
  convert(symbols, options, input, output);
}

}  // namespace Convert
