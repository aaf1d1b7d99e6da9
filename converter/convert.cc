#include "converter/convert.h"

#include <algorithm>
#include <array>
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

// Lines of text up to this size are written through write_flat_line's
// fixed-size pieces (most of them fit the shorter one).
constexpr std::size_t kShortLine = 4096;
constexpr std::size_t kShortPiece = 64;
// The room such a line may take: a marker's piece, the text, a line feed.
constexpr std::size_t kShortLineRoom = OutputBuffer::kPiece + kShortLine + 1;
static_assert(kShortLineRoom == kSmallestOutput);

class Converter {
 public:
  Converter(const std::vector<std::string>& symbols, const Lexer::Options& options,
            Lexer::InputStream& input, OutputBuffer& output)
      : defined_(symbols.begin(), symbols.end()),
        options_(options),
        input_(input),
        output_(output) {
    // A smaller buffer could not take a short line's room in one piece.
    if (output.capacity() < kSmallestOutput) {
      throw std::invalid_argument(
          "Convert::convert: the output buffer is smaller than kSmallestOutput");
    }
    for (const std::string& s : symbols) longest_ = std::max(longest_, s.size());
  }

  void loop();

 private:
  // Converts the next line into text_ and its continuation count into
  // count_, printing its warnings; false at the end of input.
  bool get_line() {
    try {
      const bool found = Lexer::line_into(text_, count_, input_, options_, warnings_);
      if (!warnings_.empty()) print_warnings();
      return found;
    } catch (...) {
      print_warnings();  // those before the failure, as they arose
      throw;
    }
  }
  void print_warnings() {
    for (const std::string& w : warnings_) Razez::sysWarning(w);
    warnings_.clear();
  }
  // Whether text_ begins with `head` (the prefix test of the skips).
  bool text_starts_with(std::string_view head) const {
    return !text_.empty() && text_.front() == head[0] && text_.prefix(head.size()) == head;
  }
  // Whether the condition of an #ifdef or #ifndef line holds.
  bool condition_holds(Directive d, const Lexer::TextBuffer& text);
  // Discards an inactive #ifdef/#ifndef section; returns the state after it.
  Expect if_skip();
  // Discards an #else section after an active one; returns the state after it.
  Expect else_skip();
  void write_text_line(std::int64_t count, const Lexer::TextBuffer& text);
  // write_text_line of a flat text: the first `size` bytes of `padded`.
  void write_flat_line(std::int64_t count, std::string_view padded, std::size_t size);
  // Whether a text line of continuation count `count` starts an entry (it
  // gets the next number) or goes on one still owed lines ("<> "); keeps
  // pending_ up to date.
  bool starts_entry(std::int64_t count);
  // The line's marker: the next entry's number, or "<> " on an entry still
  // owed lines.
  void start_text_line(std::int64_t count);
  // Writes the bare "\0" lines that follow, as write_text_line would.
  void write_cleared_lines();

  std::unordered_set<std::string> defined_;
  std::size_t longest_ = 0;
  const Lexer::Options& options_;
  Lexer::InputStream& input_;
  OutputBuffer& output_;
  Lexer::TextBuffer text_;  // the current line's text, its storage reused
  std::int64_t count_ = 0;  // the current line's continuation count
  Lexer::Warnings warnings_;  // the current line's, until printed
  std::int64_t pending_ = 0;  // following lines still owed to the current entry
  EntryHeader header_;        // "<%04d> " for the number the next numbered line gets
};

void Converter::loop() {
  Expect state = Expect::kNo;
  for (;;) {
    if (!get_line()) break;
    // Only a text that begins with "#" can be a directive.
    std::optional<Directive> directive;
    if (!text_.empty() && text_.front() == '#') {
      directive = match_directive(text_.prefix(kDirectivePrefix));
    }
    if (!directive) {
      write_text_line(count_, text_);
      // Only "\0" leaves a line empty, and where one does, more may follow.
      if (text_.empty()) write_cleared_lines();
    } else {
      switch (*directive) {
        case Directive::kElse:
          if (state != Expect::kElse) throw Razez::Failure("unexpected #else");
          state = else_skip();
          break;
        case Directive::kEndif:
          if (state == Expect::kNo) throw Razez::Failure("unexpected #endif");
          state = Expect::kNo;
          break;
        case Directive::kIfdef:
        case Directive::kIfndef:
          state = condition_holds(*directive, text_) ? Expect::kElse : if_skip();
          break;
      }
    }
  }
  if (state == Expect::kElse) throw Razez::Failure("expected #else or #endif");
  if (state == Expect::kEnd) throw Razez::Failure("expected #endif");
}

bool Converter::condition_holds(Directive d, const Lexer::TextBuffer& text) {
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

Expect Converter::if_skip() {
  while (get_line()) {
    if (text_starts_with("#endif")) return Expect::kNo;
    if (text_starts_with("#else")) return Expect::kEnd;
  }
  throw Razez::Failure("expected #else or #endif");
}

Expect Converter::else_skip() {
  while (get_line()) {
    if (text_starts_with("#endif")) return Expect::kNo;
    if (text_starts_with("#else")) throw Razez::Failure("unexpected #else");
  }
  throw Razez::Failure("expected #endif");
}

bool Converter::starts_entry(std::int64_t count) {
  if (pending_ <= 0) {
    pending_ = count;
    return true;
  }
  pending_ = pending_ + count - 1;
  return false;
}

void Converter::start_text_line(std::int64_t count) {
  if (starts_entry(count)) {
    output_.write_prefix(header_.padded(), header_.text().size());
    header_.next();
  } else {
    output_.write("<> ");
  }
}

void Converter::write_text_line(std::int64_t count, const Lexer::TextBuffer& text) {
  if (text.is_flat()) {
    write_flat_line(count, text.storage(), static_cast<std::size_t>(text.size()));
    return;
  }
  start_text_line(count);
  text.for_each_chunk([&](std::string_view chunk) { output_.write(chunk); });
  output_.put('\n');
}

void Converter::write_flat_line(std::int64_t count, std::string_view padded, std::size_t size) {
  if (size > kShortLine) {
    start_text_line(count);
    if (size > 0) output_.write(padded.substr(0, size));
    output_.put('\n');
    return;
  }
  // The common line: marker, text and line feed copied in fixed-size pieces
  // into room taken once. The text's piece may read past it (never past
  // `padded`) and write past it (the room covers that); an empty text (a
  // line cleared by "\0") may have no storage to copy from.
  char* out = output_.room(kShortLineRoom);
  if (starts_entry(count)) {
    std::memcpy(out, header_.padded().data(), OutputBuffer::kPiece);
    out += header_.text().size();
    header_.next();
  } else {
    std::memcpy(out, "<> ", 3);
    out += 3;
  }
  if (size <= kShortPiece && padded.size() >= kShortPiece) {
    std::memcpy(out, padded.data(), kShortPiece);
  } else if (size > 0) {
    std::memcpy(out, padded.data(), size);
  }
  out += size;
  *out++ = '\n';
  output_.commit(out);
}

void Converter::write_cleared_lines() {
  while (std::uint64_t lines = Lexer::take_cleared_lines(input_)) {
    // Each is a text line with no text and a count of 0: it goes on an
    // entry still owed lines (starts_entry(0) counts one off), else it
    // starts an entry of its own; once one does, so does every later one,
    // each leaving nothing owed.
    for (; lines > 0 && !starts_entry(0); --lines) output_.write("<> \n");
    char block[EntryHeader::kEmptyLinesRoom];
    while (lines > 0) {
      std::size_t bytes = 0;
      lines -= header_.empty_lines(lines, block, bytes);
      output_.write(std::string_view(block, bytes));
    }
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
  Converter(symbols, options, input, output).loop();
}

void convert(const std::vector<std::string>& symbols, const Lexer::Options& options, int in_fd,
             OutputBuffer& output) {
  Lexer::InputStream input(in_fd);
  convert(symbols, options, input, output);
}

}  // namespace Convert
