// The lexer against a literal model of its rules.
//
// The model below does what the rule tables say, step by step: at each
// position it tries every row, in the table's order, takes the longest
// match and the first row on ties, then runs that row's action. It is slow
// and obviously shaped like the tables; the walk in walk.h dispatches on
// the first byte and falls back by hand. Random texts over an alphabet
// dense in code characters must give the same events from both: lines,
// failures and warnings.
//
// The product runs as it does in the program: one walk over the whole
// input (testing_lexer.h), its texts laid out in a roomy buffer and in
// tight ones, so that texts move and spill inside the constructs, and, for
// some inputs of each generator, after a comment line that makes the window
// move at a chosen place inside the input.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/corpus.h"
#include "converter/lexer.h"
#include "converter/testing_hang_guard.h"
#include "converter/testing_input.h"
#include "converter/testing_lexer.h"

namespace Lexer {
namespace {

struct ModelFailure {};

bool lead(int b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool trail(int b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }
bool blank(int b) { return b == ' ' || b == '\t'; }
bool digit(int b) { return b >= '0' && b <= '9'; }

class Model {
 public:
  Model(std::string in, bool glosses) : in_(std::move(in)), glosses_(glosses) {}

  // The events of the whole input, as the walk's recorder writes them
  // (testing_lexer.h).
  std::string run() {
    try {
      while (std::optional<std::pair<std::int64_t, std::string>> l = line()) {
        events_.line(l->first, l->second);
      }
      events_.end();
    } catch (const ModelFailure&) {
      events_.failed("lexing: empty token");
    }
    return events_.str();
  }

 private:
  int at(std::size_t i) const { return i < in_.size() ? static_cast<unsigned char>(in_[i]) : -1; }
  bool starts(std::size_t i, std::string_view s) const { return in_.compare(i, s.size(), s) == 0; }
  std::size_t blanks(std::size_t i) const {
    std::size_t j = i;
    while (blank(at(j))) ++j;
    return j - i;
  }
  std::size_t digits(std::size_t i) const {
    std::size_t j = i;
    while (digit(at(j))) ++j;
    return j - i;
  }

  // Each row: the length it matches at p, or -1.
  long line_end(std::size_t p) const {
    std::size_t i = p + blanks(p);
    if (starts(i, "//")) {
      std::size_t lf = in_.find('\n', i + 2);
      if (lf != std::string::npos) return static_cast<long>(lf + 1 - p);
    }
    if (at(i) == '\r' && at(i + 1) == '\n') return static_cast<long>(i + 2 - p);
    if (at(i) == '\n') return static_cast<long>(i + 1 - p);
    return -1;
  }
  long continuation(std::size_t p) const {
    if (at(p) != '\\') return -1;
    std::size_t i = p + 1 + blanks(p + 1);
    if (at(i) == '\r' && at(i + 1) == '\n') return static_cast<long>(i + 2 - p);
    if (at(i) == '\n') return static_cast<long>(i + 1 - p);
    return -1;
  }
  long braced_raw(std::size_t p, char letter) const {
    if (at(p) != '\\' || at(p + 1) != letter) return -1;
    std::size_t i = p + 2 + blanks(p + 2);
    if (at(i) != '{') return -1;
    std::size_t close = in_.find('}', i + 1);
    return close == std::string::npos ? -1 : static_cast<long>(close + 1 - p);
  }
  long numbered_code(std::size_t p) const {
    if (at(p) != '\\' || std::string_view("IXisx").find(static_cast<char>(at(p + 1))) ==
                             std::string_view::npos || at(p + 1) < 0)
      return -1;
    std::size_t i = p + 2 + blanks(p + 2);
    std::size_t d = digits(i);
    if (d == 0) return -1;
    i += d;
    i += blanks(i);
    return at(i) == '{' ? static_cast<long>(i + 1 - p) : -1;
  }
  long gloss_open(std::size_t p) const {
    if (at(p) != '\\' || (at(p + 1) != 'g' && at(p + 1) != 'G')) return -1;
    std::size_t i = p + 2 + blanks(p + 2);
    return at(i) == '{' ? static_cast<long>(i + 1 - p) : -1;
  }
  long repeat_a(std::size_t p) const {
    if (!starts(p, "\\a")) return -1;
    std::size_t i = p + 2 + blanks(p + 2);
    if (at(i) != '{') return 2;
    ++i;
    i += blanks(i);
    std::size_t d = digits(i);
    if (d == 0) return 2;
    i += d;
    i += blanks(i);
    return at(i) == '}' ? static_cast<long>(i + 1 - p) : 2;
  }
  long braced_f(std::size_t p) const {
    if (!starts(p, "\\f")) return -1;
    std::size_t i = p + 2 + blanks(p + 2);
    return at(i) == '{' ? static_cast<long>(i + 1 - p) : -1;
  }

  // Matchers of single rows: the length each matches at p, or -1.
  long clear_line(std::size_t p) const { return starts(p, "\\0") ? 2 : -1; }
  long comment_open(std::size_t p) const { return starts(p, "{-") ? 2 : -1; }
  long blank_run(std::size_t p) const { return blank(at(p)) ? static_cast<long>(blanks(p)) : -1; }
  long code_n(std::size_t p) const { return starts(p, "\\N") ? 2 : -1; }
  long code_e(std::size_t p) const { return braced_raw(p, 'e'); }
  long code_w(std::size_t p) const { return braced_raw(p, 'w'); }
  long code_b(std::size_t p) const { return starts(p, "\\b") ? 2 : -1; }
  long code_r(std::size_t p) const { return starts(p, "\\r") ? 2 : -1; }
  long code_f(std::size_t p) const { return starts(p, "\\f") ? 2 : -1; }
  long less_than(std::size_t p) const { return at(p) == '<' ? 1 : -1; }
  long any_byte(std::size_t p) const { return lead(at(p)) && trail(at(p + 1)) ? 2 : 1; }

  // The rows of the line rule after the end of input, in the order of the
  // table in lexer.h, each named after its row there (kLineEnd for
  // line-end, and so on): of the rows that match the longest prefix, the
  // first wins.
  enum class Row {
    kLineEnd, kClearLine, kContinuation, kComment, kBlanks, kN, kE, kW, kNumbered,
    kB, kR, kGloss, kRepeatA, kF, kBracedF, kLessThan, kByte
  };
  struct RowMatch {
    Row row;
    long (Model::*length)(std::size_t) const;
  };
  static constexpr RowMatch kRows[] = {
      {Row::kLineEnd, &Model::line_end},          {Row::kClearLine, &Model::clear_line},
      {Row::kContinuation, &Model::continuation},     {Row::kComment, &Model::comment_open},
      {Row::kBlanks, &Model::blank_run},      {Row::kN, &Model::code_n},
      {Row::kE, &Model::code_e},              {Row::kW, &Model::code_w},
      {Row::kNumbered, &Model::numbered_code},        {Row::kB, &Model::code_b},
      {Row::kR, &Model::code_r},              {Row::kGloss, &Model::gloss_open},
      {Row::kRepeatA, &Model::repeat_a},         {Row::kF, &Model::code_f},
      {Row::kBracedF, &Model::braced_f},         {Row::kLessThan, &Model::less_than},
      {Row::kByte, &Model::any_byte},
  };

  // The winning row and its length at p (not at the end of input).
  std::pair<Row, long> step(std::size_t p) const {
    std::pair<Row, long> best{Row::kByte, -1};
    for (const RowMatch& r : kRows) {
      const long length = (this->*r.length)(p);
      if (length > best.second) best = {r.row, length};
    }
    return best;
  }

  std::optional<std::pair<std::int64_t, std::string>> line() {
    std::int64_t count = 0;
    std::string buf;
    for (;;) {
      if (pos_ == in_.size()) {
        if (buf.empty()) return std::nullopt;
        return std::make_pair(count, buf);
      }
      auto [row, length] = step(pos_);
      std::size_t p = pos_;
      std::string matched = in_.substr(p, static_cast<std::size_t>(length));
      pos_ += static_cast<std::size_t>(length);
      switch (row) {
        case Row::kLineEnd:
          if (!buf.empty()) return std::make_pair(count, buf);
          break;
        case Row::kClearLine:
          return std::make_pair(count, std::string());
        case Row::kContinuation:
          break;
        case Row::kComment:
          comment();
          break;
        case Row::kBlanks:
          if (!buf.empty()) buf.append(matched.size(), ' ');
          break;
        case Row::kN:
          buf += "\\r";
          break;
        case Row::kE:
        case Row::kW:
          buf += row == Row::kE ? "\\em" : "\\wait";
          buf += matched.substr(matched.find('{'));
          break;
        case Row::kNumbered: {
          char letter = matched[1];
          std::size_t d = 2 + blanks(p + 2);
          std::string digits_text = matched.substr(d, digits(p + d));
          if (letter != 'i' && letter != 's') {
            events_.warning(std::string("unsupported code \\") + letter +
                            "{} - replacing with \\i{}");
            letter = 'i';
          }
          buf += letter == 's' ? "\\s{" : "\\i:" + digits_text + "{";
          simparg(true, buf);
          break;
        }
        case Row::kB:
          buf += "\\b";
          break;
        case Row::kR:
          buf += "\\u";
          break;
        case Row::kGloss:
          if (!glosses_) {
            simparg(false, buf);
            gloss_part_2(true, buf, "");
          } else {
            std::string first;
            simparg(false, first);
            buf += "\\g{" + first + "}";
            if (!first.empty() && first[0] >= 'a' && first[0] <= 'z') first[0] -= 32;
            gloss_part_2(false, buf, first);
          }
          break;
        case Row::kRepeatA: {
          std::uint64_t n = 1;
          if (matched.size() > 2) {
            std::size_t i = matched.find('{') + 1;
            while (blank(matched[i])) ++i;
            std::uint64_t v = 0;
            bool big = false;
            for (; digit(matched[i]); ++i) {
              v = v * 10 + static_cast<std::uint64_t>(matched[i] - '0');
              if (v > 1073741823) big = true;
              if (big) v = 0;
            }
            n = big ? 1 : v;
          }
          for (std::uint64_t k = 0; k < n; ++k) buf += "\\a";
          count += static_cast<std::int64_t>(n);
          break;
        }
        case Row::kF:
          buf += "\\f";
          count += 1;
          break;
        case Row::kBracedF: {
          buf += "\\f{";
          std::string a;
          simparg(true, a);
          buf += a;
          std::string_view delims("]:();,.[ \t\r\n+=*/%&|^!~{}-");
          std::size_t k = 0;
          std::size_t i = 0;
          while (i < a.size()) {
            while (i < a.size() && delims.find(a[i]) != std::string_view::npos) ++i;
            std::size_t s = i;
            while (i < a.size() && delims.find(a[i]) == std::string_view::npos) ++i;
            if (a.substr(s, i - s) == "$s") ++k;
          }
          if (k >= 1) count += static_cast<std::int64_t>(k - 1);
          break;
        }
        case Row::kLessThan:
          buf += "\\<";
          break;
        case Row::kByte:
          buf += matched;
          break;
      }
    }
  }

  void comment() {
    for (;;) {
      if (pos_ == in_.size()) throw ModelFailure();  // this lexer's choice
      if (starts(pos_, "-}")) {
        pos_ += 2;
        return;
      }
      pos_ += 1;  // "-" alone, or one of a run of other bytes
    }
  }

  void simparg(bool close, std::string& out) {
    for (;;) {
      if (pos_ == in_.size()) throw ModelFailure();
      if (at(pos_) == '}') {
        pos_ += 1;
        if (close) out += '}';
        return;
      }
      if (starts(pos_, "{-")) {
        pos_ += 2;
        comment();
      } else if (starts(pos_, "\\}")) {
        out += '}';
        pos_ += 2;
      } else if (starts(pos_, "\\\\") || (lead(at(pos_)) && trail(at(pos_ + 1)))) {
        out += in_.substr(pos_, 2);
        pos_ += 2;
      } else {
        out += in_[pos_];
        pos_ += 1;
      }
    }
  }

  void gloss_part_2(bool strip, std::string& out, const std::string& text) {
    std::size_t i = pos_ + blanks(pos_);
    std::string link;
    if (at(i) == '=') {
      link = "=";
    } else if (starts(i, "->")) {
      link = "->";
    } else {
      throw ModelFailure();
    }
    i += link.size();
    i += blanks(i);
    if (at(i) != '{') throw ModelFailure();
    pos_ = i + 1;
    if (strip) {
      std::string scratch;
      simparg(false, scratch);
    } else {
      out += link + "{" + text + ": ";
      simparg(true, out);
    }
  }

  std::string in_;
  bool glosses_;
  std::size_t pos_ = 0;
  Events events_;
};

// How a comparison runs the walk: the feed, where the texts are laid out,
// and where the window first moves, if it is placed.
struct WalkRun {
  std::size_t chunk;
  Layout layout;
  std::size_t window_moves_at = kNoMove;  // bytes into the input
  static constexpr std::size_t kNoMove = ~std::size_t{0};
};

// Texts laid out with room to spare, and tightly: in a small buffer they
// move to its start and spill at every kind of place.
constexpr Layout kLayouts[] = {{}, {160, 1, 100}, {96, 1, 0}, {333, 40, 7}};
constexpr std::size_t kLayoutCount = sizeof kLayouts / sizeof kLayouts[0];

std::string describe(const WalkRun& run) {
  std::string out = "chunk " + std::to_string(run.chunk) + ", room " +
                    std::to_string(run.layout.capacity) + " from " +
                    std::to_string(run.layout.first);
  if (run.window_moves_at != WalkRun::kNoMove) {
    out += ", the window moves " + std::to_string(run.window_moves_at) + " bytes in";
  }
  return out;
}

// The bytes around the first place where `a` and `b` differ.
std::string around_difference(const std::string& a, const std::string& b) {
  std::size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  const std::size_t from = at < 200 ? 0 : at - 200;
  return "from byte " + std::to_string(from) + ":\n  walk  " + a.substr(from, 400) +
         "\n  model " + b.substr(from, 400);
}

// The runs for the `round`th generated input of `size` bytes: each feed,
// the layouts taken in turn; and every `place_every` rounds one more, its
// window moving at a place in the input, the feed and the place also taken
// in turn.
std::vector<WalkRun> runs_for(std::size_t round, const std::vector<std::size_t>& feeds,
                          std::size_t place_every, std::size_t size) {
  std::vector<WalkRun> runs;
  for (std::size_t k = 0; k < feeds.size(); ++k) {
    runs.push_back({feeds[k], kLayouts[(round + k) % kLayoutCount]});
  }
  if (size > 0 && round % place_every == 0) {
    const std::size_t turn = round / place_every;
    runs.push_back({feeds[turn % feeds.size()], kLayouts[turn % kLayoutCount],
                    (turn * 7919) % size});
  }
  return runs;
}

// The model and the product's whole walk over `input`, run each way of
// `runs`: the same events, or a failure naming the case. A placed window
// move comes after a comment line that fills the window up to it.
class Comparison {
 public:
  bool agree(const std::string& input, bool glosses, const std::vector<WalkRun>& runs) {
    const std::string expected = Model(input, glosses).run();
    Options options;
    options.glosses = glosses;
    for (const WalkRun& run : runs) {
      const std::string what = "input " + shown(input.substr(0, 2000)) + ", glosses " +
                               std::to_string(glosses) + ", " + describe(run);
      hang_guard().start(what);
      const bool placed = run.window_moves_at != WalkRun::kNoMove;
      const std::string before = placed ? before_move(run.chunk, run.window_moves_at) : "";
      WatchedSource source(before + input, run.chunk);
      InputStream stream(source);
      Recorder recorder(run.layout);
      const std::string got = record(stream, options, recorder);
      moves_ += recorder.moves();
      spills_ += recorder.spills();
      hang_guard().finish();
      if (got != expected) {
        ADD_FAILURE() << what << "\nthe events differ " << around_difference(got, expected);
        return false;
      }
      // A walk that fails may stop before the place; one that ends reads
      // through it.
      if (placed && got.ends_with("[end]") &&
          !source.moved_within(before.size(), before.size() + input.size())) {
        ADD_FAILURE() << what << ": the window did not move inside the input";
        return false;
      }
    }
    return true;
  }

  // Whether the texts moved and spilled in some of the walks, as the
  // layouts are meant to make them.
  bool moved_and_spilled() const { return moves_ > 0 && spills_ > 0; }

 private:
  std::uint64_t moves_ = 0;
  std::uint64_t spills_ = 0;
};

TEST(LexerModel, RandomTextsAgreeWithTheRuleTables) {
  const std::vector<std::string> alphabet = {
      "\\", "\\", "\\", "e", "w", "{", "{", "}", "}", "-", " ", "\t", "\n", "\n", "\r", "/",
      "<", "0", "1", "7", "N", "a", "f", "g", "G", "i", "s", "x", "I", "b", "r", "=",
      ">", "$s", ",", "\x82", "\x81", "\xE0", "@", "\x7F", "q", "\xA5"};
  std::mt19937 rng(2024);
  Comparison comparison;
  for (std::size_t round = 0; round < 20000; ++round) {
    std::string input;
    std::size_t tokens = 1 + rng() % 30;
    for (std::size_t k = 0; k < tokens; ++k) input += alphabet[rng() % alphabet.size()];
    bool glosses = rng() % 2 == 0;
    ASSERT_TRUE(comparison.agree(
        input, glosses, runs_for(round, {InputStream::kBlockSize, 1}, 16, input.size())));
  }
  EXPECT_TRUE(comparison.moved_and_spilled()) << "the layouts no longer move texts";
}

// Texts long enough that most stops lie well before the end of the window,
// where the promise holds without a refill, and some near its end, where
// the promise refills first: the rules must give the rule tables' lines
// either way.
TEST(LexerModel, LongerRandomTextsAgreeWithTheRuleTables) {
  const std::vector<std::string> alphabet = {
      "\\", "\\", "\\", "e", "w", "{", "{", "}", "}", "-", " ", "\t", "\n", "\n", "\r", "/",
      "<", "0", "1", "7", "N", "a", "f", "g", "G", "i", "s", "x", "I", "b", "r", "=",
      ">", "$s", ",", "\x82", "\x81", "\xE0", "@", "\x7F", "q", "\xA5", "abcdefgh", "  ",
      "{- c -}", "// c\n", "\\e{x}", "\\i 12 {y}", "\\g{w} = {m}", "\\f{$s, $s}"};
  std::mt19937 rng(2026);
  Comparison comparison;
  for (std::size_t round = 0; round < 6000; ++round) {
    std::string input;
    const std::size_t tokens = 40 + rng() % 300;
    for (std::size_t k = 0; k < tokens; ++k) input += alphabet[rng() % alphabet.size()];
    const bool glosses = rng() % 2 == 0;
    ASSERT_TRUE(comparison.agree(
        input, glosses, runs_for(round, {InputStream::kBlockSize, 61}, 4, input.size())));
  }
  EXPECT_TRUE(comparison.moved_and_spilled()) << "the layouts no longer move texts";
}

// Once an "\e{" or "\w{" has found no "}" after it, plain runs pass over
// every later "\e" and "\w", sixteen bytes at a time: long texts with no "}"
// at all, full of the bytes such a run must still stop at or pass over.
TEST(LexerModel, TextsWithNoClosingBraceAgreeWithTheRuleTables) {
  const std::vector<std::string> alphabet = {
      "\\e{", "\\w{", "\\e", "\\w", "\\e {", "\\", "\\\\", "e", "w", "{", "{", "-", "-", " ",
      "  ", "\t", "/", "/", "//", "\n", "\r\n", "<", "\\0", "\\N", "\\a", "\x82", "\x81",
      "\x81\\", "\xE0", "ab", "\x7F", "q"};
  std::mt19937 rng(7);
  Comparison comparison;
  for (std::size_t round = 0; round < 3000; ++round) {
    std::string input;
    std::size_t tokens = 20 + rng() % 400;
    for (std::size_t k = 0; k < tokens; ++k) input += alphabet[rng() % alphabet.size()];
    ASSERT_TRUE(comparison.agree(
        input, false, runs_for(round, {InputStream::kBlockSize, 1, 37}, 4, input.size())));
  }
  EXPECT_TRUE(comparison.moved_and_spilled()) << "the layouts no longer move texts";
}

// Runs of lead bytes of every length and parity, with the bytes that may end
// or split them, across refills of every size: whether a stop byte is the
// second half of a character, and whether the window ends inside one, is
// decided by the parity of the run before it.
TEST(LexerModel, LongRunsOfLeadBytesAgreeWithTheRuleTables) {
  const std::vector<std::string> others = {"\\", "{", "}", "\\e{", "a", " ", "\n", "<",
                                           "/", "@", "\x40", "\xFC", "\x7F", "\\0"};
  std::mt19937 rng(11);
  Comparison comparison;
  for (std::size_t round = 0; round < 400; ++round) {
    std::string input;
    std::size_t pieces = 1 + rng() % 12;
    for (std::size_t k = 0; k < pieces; ++k) {
      input.append(rng() % 70, rng() % 2 == 0 ? '\x81' : '\xE0');
      input += others[rng() % others.size()];
    }
    ASSERT_TRUE(comparison.agree(
        input, false, runs_for(round, {InputStream::kBlockSize, 1, 17}, 2, input.size())));
  }
  EXPECT_TRUE(comparison.moved_and_spilled()) << "the layouts no longer move texts";
}

// Generated resource files, hundreds of kilobytes of realistic text, give the
// same lines from the scanner as from the model, with refills at block
// boundaries and at odd places.
TEST(LexerModel, TypicalCorpusAgreesWithTheRuleTables) {
  Comparison comparison;
  for (std::uint64_t seed : {1, 2}) {
    const std::string input = Corpus::generate("typical", 300'000, seed);
    for (bool glosses : {false, true}) {
      const std::string expected = Model(input, glosses).run();
      ASSERT_TRUE(expected.ends_with("[end]"));
      std::vector<WalkRun> runs;
      for (const std::size_t chunk : {InputStream::kBlockSize, std::size_t{4093}}) {
        for (const Layout& layout : kLayouts) runs.push_back({chunk, layout});
      }
      ASSERT_TRUE(comparison.agree(input, glosses, runs)) << "seed " << seed;
    }
  }
  EXPECT_TRUE(comparison.moved_and_spilled()) << "the layouts no longer move texts";
}

// Codes whose rules run over blanks or digits, with runs as long as a rule
// may read past its stop without a check and longer, each starting at every
// offset of the last 70 bytes before a window ends, with refills of several
// sizes: wherever a run crosses the end of what is at hand, the lexer must
// decide as the rule tables do. The lengths cover the look-ahead (64 bytes)
// and half of it. After each refill the stream fills its read pad with a
// decoy (input_stream.h), so a rule that reads past what it was promised
// sees a run go on that does not.
TEST(LexerModel, LongRunsAroundTheLookAheadAgreeWithTheRuleTables) {
  // "R" stands for the run of blanks, "D" for the run of digits.
  const std::vector<std::string> codes = {
      "\\eR{x}",       "\\wR{x}",      "\\eRx}",          "\\iR1{a}",       "\\i1R{a}",
      "\\iD {a}",      "\\sR1{a}",     "\\sD{a}",         "\\IR1{a}",       "\\XR1{a}",
      "\\xD{a}",       "\\iR{a}",      "\\gR{w} = {m}",   "\\g{w}R= {m}",   "\\G{w} =R{m}",
      "\\g{w}R-> {m}", "\\aR{2}",      "\\a{R3}",         "\\a{D}",         "\\a{3R}",
      "\\fR{$s,$s}",   "\\fRx",        "\\R\n",           "x\tR\n",         "x\tR//c\n",
      // Two runs in a row: the second starts past the stop's look-ahead.
      "\\iRDR{a}",     "\\sDR{a}",     "\\a{RDR}",        "\\g{w}R=R{m}",  "\\g{w}R->R{m}",
      "\\iRDRx"};
  std::vector<std::size_t> lengths = {0, 1};
  for (std::size_t n = 27; n <= 36; ++n) lengths.push_back(n);
  for (std::size_t n = 59; n <= 69; ++n) lengths.push_back(n);
  constexpr std::size_t kWindow = 128;  // the first refill's size
  Comparison comparison;
  for (const std::string& code : codes) {
    for (std::size_t length : lengths) {
      std::string run_code;
      for (char c : code) {
        if (c == 'R') {
          for (std::size_t k = 0; k < length; ++k) run_code += k % 3 == 2 ? '\t' : ' ';
        } else if (c == 'D') {
          // Leading zeros keep the value, and so a repeat count, small.
          run_code += std::string(length, '0') + "2";
        } else {
          run_code += c;
        }
      }
      for (std::size_t before_end = 1; before_end <= 70; ++before_end) {
        const std::string input =
            std::string(kWindow - before_end, 'p') + run_code + " tail\nnext line\n";
        for (bool glosses : {false, true}) {
          ASSERT_TRUE(comparison.agree(input, glosses, runs_for(before_end, {kWindow, 61, 1},
                                                                WalkRun::kNoMove, 0)))
              << before_end << " bytes before the window's end";
        }
      }
      // And where the window moves, at places in the code and the text
      // after it; and at the end of the input, where the bytes after it
      // read as zeros.
      const std::string line = run_code + " tail\nnext line\n";
      for (const std::size_t into : {std::size_t{1}, run_code.size() / 2, run_code.size()}) {
        for (bool glosses : {false, true}) {
          ASSERT_TRUE(comparison.agree(line, glosses,
                                       {{InputStream::kBlockSize, kLayouts[into % kLayoutCount], into},
                                        {61, kLayouts[(into + 1) % kLayoutCount], into}}));
        }
      }
      ASSERT_TRUE(comparison.agree("p" + run_code, false,
                                   runs_for(length, {InputStream::kBlockSize, 1}, WalkRun::kNoMove, 0)))
          << "at the end of the input";
    }
  }
  EXPECT_TRUE(comparison.moved_and_spilled()) << "the layouts no longer move texts";
}

}  // namespace
}  // namespace Lexer
