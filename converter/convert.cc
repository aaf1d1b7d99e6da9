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
#include "converter/entry_header.h"
#include "converter/line_room.h"
#include "converter/line_text.h"
#include "converter/walk.h"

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
constexpr std::size_t directive_prefix() {
  std::size_t longest = 0;
  for (const DirectiveWord& w : kWords) longest = std::max(longest, w.word.size());
  return 1 + longest + 1;
}
constexpr std::size_t kDirectivePrefix = directive_prefix();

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

// The driver, as the walk's visitor. Each line's room opens behind the
// line's marker; the driver decides whether the line is written and counts
// it when it is. A line that is not (a directive, a skipped line) is
// dropped, and the next room opens behind the same marker: the numbering is
// where it was.
class Converter final {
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

  // The marker of the next line: the next entry's number, or "<> " on an
  // entry still owed lines.
  LinePrefix prefix() const {
    if (pending_ <= 0) return LinePrefix{header_.padded(), header_.text().size()};
    return LinePrefix{std::string_view(kOwedMarker.data(), kOwedMarker.size()), 3};
  }
  Lexer::Verdict line(std::int64_t count, const Lexer::LineText& text) {
    if (mode_ != Mode::kActive || (!text.empty() && text.front() == '#')) {
      return rare_line(count, text);
    }
    number(count);
    return Lexer::Verdict::kKeep;
  }
  void cleared_lines(std::uint64_t lines) {
    if (mode_ == Mode::kActive) write_cleared_lines(lines);
  }
  void warning(std::string message) { Razez::sysWarning(message); }
  void end_of_input() {
    if (mode_ == Mode::kIfSkip) throw Razez::Failure("expected #else or #endif");
    if (mode_ == Mode::kElseSkip) throw Razez::Failure("expected #endif");
    if (state_ == Expect::kElse) throw Razez::Failure("expected #else or #endif");
    if (state_ == Expect::kEnd) throw Razez::Failure("expected #endif");
  }

 private:
  // Whether lines are written, or a section is skipped.
  enum class Mode { kActive, kIfSkip, kElseSkip };
  static constexpr std::array<char, EntryHeader::kPiece> kOwedMarker = {'<', '>', ' '};

  // Counts a written text line of continuation count `count`: it starts an
  // entry (its marker has the number) or goes on one still owed lines.
  void number(std::int64_t count) {
    if (pending_ <= 0) {
      pending_ = count;
      header_.next();
    } else {
      pending_ = pending_ + count - 1;
    }
  }
  // line() of a line in a skipped section or one that begins with "#".
  [[gnu::noinline]] Lexer::Verdict rare_line(std::int64_t count, const Lexer::LineText& text) {
    if (!sections_pass(text)) return Lexer::Verdict::kDrop;
    number(count);
    return Lexer::Verdict::kKeep;
  }
  // The sections' rules for a line in a skipped section or one that begins
  // with "#": true when it is a text line to write.
  bool sections_pass(const Lexer::LineText& text);
  // Whether the condition of an #ifdef or #ifndef line holds.
  bool condition_holds(Directive d, const Lexer::LineText& text);
  // Writes `lines` lines with no text and a count of 0, as if one by one.
  void write_cleared_lines(std::uint64_t lines);

  std::unordered_set<std::string> defined_;
  std::size_t longest_ = 0;
  OutputBuffer& output_;
  Mode mode_ = Mode::kActive;
  Expect state_ = Expect::kNo;
  std::int64_t pending_ = 0;  // following lines still owed to the current entry
  EntryHeader header_;        // "<%04d> " for the number the next numbered line gets
};
static_assert(Lexer::LineVisitor<Converter>);

bool Converter::sections_pass(const Lexer::LineText& text) {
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

bool Converter::condition_holds(Directive d, const Lexer::LineText& text) {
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
  LineRoom room(output);
  Lexer::walk(input, options, room, converter);
}

void convert(const std::vector<std::string>& symbols, const Lexer::Options& options, int in_fd,
             OutputBuffer& output) {
  Lexer::InputStream input(in_fd);
  convert(symbols, options, input, output);
}

}  // namespace Convert
