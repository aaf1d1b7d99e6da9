// The lexer against a literal model of its rules.
//
// The model below does what the rule tables say, step by step: at each
// position it tries every row, takes the longest match and the first row on
// ties, then runs that row's action. It is slow and obviously shaped like the
// tables; the scanner in lexer.cc dispatches on the first byte and falls back
// by hand. Random texts over an alphabet dense in code characters must give
// the same lines, failures and warnings from both.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/corpus.h"
#include "cmdline/errors.h"
#include "cmdline/printer.h"
#include "converter/lexer.h"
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

  struct Result {
    std::vector<std::pair<std::int64_t, std::string>> lines;
    bool failed = false;
    std::string warnings;
  };

  Result run() {
    Result r;
    try {
      while (std::optional<std::pair<std::int64_t, std::string>> l = line()) r.lines.push_back(*l);
    } catch (const ModelFailure&) {
      r.failed = true;
    }
    r.warnings = warnings_;
    return r;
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
  long row2(std::size_t p) const {
    std::size_t i = p + blanks(p);
    if (starts(i, "//")) {
      std::size_t lf = in_.find('\n', i + 2);
      if (lf != std::string::npos) return static_cast<long>(lf + 1 - p);
    }
    if (at(i) == '\r' && at(i + 1) == '\n') return static_cast<long>(i + 2 - p);
    if (at(i) == '\n') return static_cast<long>(i + 1 - p);
    return -1;
  }
  long row4(std::size_t p) const {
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
  long row10(std::size_t p) const {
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
  long row13(std::size_t p) const {
    if (at(p) != '\\' || (at(p + 1) != 'g' && at(p + 1) != 'G')) return -1;
    std::size_t i = p + 2 + blanks(p + 2);
    return at(i) == '{' ? static_cast<long>(i + 1 - p) : -1;
  }
  long row14(std::size_t p) const {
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
  long row16(std::size_t p) const {
    if (!starts(p, "\\f")) return -1;
    std::size_t i = p + 2 + blanks(p + 2);
    return at(i) == '{' ? static_cast<long>(i + 1 - p) : -1;
  }

  // The winning row and its length at p (not at the end of input).
  std::pair<int, long> step(std::size_t p) const {
    long lengths[19];
    for (long& l : lengths) l = -1;
    lengths[2] = row2(p);
    lengths[3] = starts(p, "\\0") ? 2 : -1;
    lengths[4] = row4(p);
    lengths[5] = starts(p, "{-") ? 2 : -1;
    lengths[6] = blank(at(p)) ? static_cast<long>(blanks(p)) : -1;
    lengths[7] = starts(p, "\\N") ? 2 : -1;
    lengths[8] = braced_raw(p, 'e');
    lengths[9] = braced_raw(p, 'w');
    lengths[10] = row10(p);
    lengths[11] = starts(p, "\\b") ? 2 : -1;
    lengths[12] = starts(p, "\\r") ? 2 : -1;
    lengths[13] = row13(p);
    lengths[14] = row14(p);
    lengths[15] = starts(p, "\\f") ? 2 : -1;
    lengths[16] = row16(p);
    lengths[17] = at(p) == '<' ? 1 : -1;
    lengths[18] = lead(at(p)) && trail(at(p + 1)) ? 2 : 1;
    int best = 2;
    for (int r = 3; r <= 18; ++r) {
      if (lengths[r] > lengths[best]) best = r;
    }
    return {best, lengths[best]};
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
        case 2:
          if (!buf.empty()) return std::make_pair(count, buf);
          break;
        case 3:
          return std::make_pair(count, std::string());
        case 4:
          break;
        case 5:
          comment();
          break;
        case 6:
          if (!buf.empty()) buf.append(matched.size(), ' ');
          break;
        case 7:
          buf += "\\r";
          break;
        case 8:
        case 9:
          buf += row == 8 ? "\\em" : "\\wait";
          buf += matched.substr(matched.find('{'));
          break;
        case 10: {
          char letter = matched[1];
          std::size_t d = 2 + blanks(p + 2);
          std::string digits_text = matched.substr(d, digits(p + d));
          if (letter != 'i' && letter != 's') {
            warnings_ += std::string("  Warning: unsupported code \\") + letter +
                         "{} - replacing with \\i{}.\n";
            letter = 'i';
          }
          buf += letter == 's' ? "\\s{" : "\\i:" + digits_text + "{";
          simparg(true, buf);
          break;
        }
        case 11:
          buf += "\\b";
          break;
        case 12:
          buf += "\\u";
          break;
        case 13:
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
        case 14: {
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
        case 15:
          buf += "\\f";
          count += 1;
          break;
        case 16: {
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
        case 17:
          buf += "\\<";
          break;
        case 18:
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
  std::string warnings_;
};

// The lexer as the driver runs it, its warnings printed as each line brings
// them (also those of a line that then fails).
Model::Result lex(const std::string& input, bool glosses, std::size_t chunk) {
  std::ostringstream out, err;
  Razez::set_streams(&out, &err);
  Options options;
  options.glosses = glosses;
  Warnings warnings;
  const auto print = [&] {
    for (const std::string& w : warnings) Razez::sysWarning(w);
    warnings.clear();
  };
  Model::Result r;
  InputStream stream = InputStream::over_string(input, chunk);
  try {
    walk_lines(stream, options, warnings, [&](std::int64_t count, const LineText& text) {
      print();
      r.lines.emplace_back(count, text.str());
    });
  } catch (const Razez::Failure& f) {
    EXPECT_EQ(f.text(), "lexing: empty token");
    r.failed = true;
  }
  print();
  Razez::set_streams(nullptr, nullptr);
  r.warnings = err.str();
  return r;
}

std::string shown(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

std::string dump(const Model::Result& r) {
  std::string out;
  for (const auto& [count, text] : r.lines) {
    out += '(';
    out += std::to_string(count);
    out += ", ";
    out += shown(text);
    out += ") ";
  }
  if (r.failed) out += "failure ";
  return out + "warnings: " + shown(r.warnings);
}

TEST(LexerModel, RandomTextsAgreeWithTheRuleTables) {
  const std::vector<std::string> alphabet = {
      "\\", "\\", "\\", "e", "w", "{", "{", "}", "}", "-", " ", "\t", "\n", "\n", "\r", "/",
      "<", "0", "1", "7", "N", "a", "f", "g", "G", "i", "s", "x", "I", "b", "r", "=",
      ">", "$s", ",", "\x82", "\x81", "\xE0", "@", "\x7F", "q", "\xA5"};
  std::mt19937 rng(2024);
  for (int round = 0; round < 20000; ++round) {
    std::string input;
    std::size_t tokens = 1 + rng() % 30;
    for (std::size_t k = 0; k < tokens; ++k) input += alphabet[rng() % alphabet.size()];
    bool glosses = rng() % 2 == 0;
    Model::Result expected = Model(input, glosses).run();
    for (std::size_t chunk : {InputStream::kBlockSize, std::size_t{1}}) {
      Model::Result got = lex(input, glosses, chunk);
      ASSERT_EQ(dump(got), dump(expected))
          << "input " << shown(input) << ", glosses " << glosses << ", chunk " << chunk;
    }
  }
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
  for (int round = 0; round < 6000; ++round) {
    std::string input;
    const std::size_t tokens = 40 + rng() % 300;
    for (std::size_t k = 0; k < tokens; ++k) input += alphabet[rng() % alphabet.size()];
    const bool glosses = rng() % 2 == 0;
    const Model::Result expected = Model(input, glosses).run();
    for (std::size_t chunk : {InputStream::kBlockSize, std::size_t{61}}) {
      const Model::Result got = lex(input, glosses, chunk);
      ASSERT_EQ(dump(got), dump(expected))
          << "input " << shown(input) << ", glosses " << glosses << ", chunk " << chunk;
    }
  }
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
  for (int round = 0; round < 3000; ++round) {
    std::string input;
    std::size_t tokens = 20 + rng() % 400;
    for (std::size_t k = 0; k < tokens; ++k) input += alphabet[rng() % alphabet.size()];
    Model::Result expected = Model(input, false).run();
    for (std::size_t chunk : {InputStream::kBlockSize, std::size_t{1}, std::size_t{37}}) {
      Model::Result got = lex(input, false, chunk);
      ASSERT_EQ(dump(got), dump(expected)) << "input " << shown(input) << ", chunk " << chunk;
    }
  }
}

// Runs of lead bytes of every length and parity, with the bytes that may end
// or split them, across refills of every size: whether a stop byte is the
// second half of a character, and whether the window ends inside one, is
// decided by the parity of the run before it.
TEST(LexerModel, LongRunsOfLeadBytesAgreeWithTheRuleTables) {
  const std::vector<std::string> others = {"\\", "{", "}", "\\e{", "a", " ", "\n", "<",
                                           "/", "@", "\x40", "\xFC", "\x7F", "\\0"};
  std::mt19937 rng(11);
  for (int round = 0; round < 400; ++round) {
    std::string input;
    std::size_t pieces = 1 + rng() % 12;
    for (std::size_t k = 0; k < pieces; ++k) {
      input.append(rng() % 70, rng() % 2 == 0 ? '\x81' : '\xE0');
      input += others[rng() % others.size()];
    }
    Model::Result expected = Model(input, false).run();
    for (std::size_t chunk : {InputStream::kBlockSize, std::size_t{1}, std::size_t{17}}) {
      Model::Result got = lex(input, false, chunk);
      ASSERT_EQ(dump(got), dump(expected)) << "input " << shown(input) << ", chunk " << chunk;
    }
  }
}

// Generated resource files, hundreds of kilobytes of realistic text, give the
// same lines from the scanner as from the model, with refills at block
// boundaries and at odd places.
TEST(LexerModel, TypicalCorpusAgreesWithTheRuleTables) {
  for (std::uint64_t seed : {1, 2}) {
    const std::string input = Corpus::generate("typical", 300'000, seed);
    for (bool glosses : {false, true}) {
      Model::Result expected = Model(input, glosses).run();
      ASSERT_FALSE(expected.failed);
      ASSERT_GT(expected.lines.size(), 5000u);
      for (std::size_t chunk : {InputStream::kBlockSize, std::size_t{4093}}) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", glosses " + std::to_string(glosses) +
                     ", chunk " + std::to_string(chunk));
        Model::Result got = lex(input, glosses, chunk);
        EXPECT_FALSE(got.failed);
        EXPECT_EQ(got.warnings, expected.warnings);
        ASSERT_EQ(got.lines.size(), expected.lines.size());
        for (std::size_t i = 0; i < got.lines.size(); ++i) {
          ASSERT_EQ(got.lines[i].first, expected.lines[i].first) << "line " << i;
          ASSERT_EQ(shown(got.lines[i].second), shown(expected.lines[i].second)) << "line " << i;
        }
      }
    }
  }
}

// Codes whose rules run over blanks or digits, with runs as long as a rule
// may read past its stop without a check and longer, each starting at every
// offset of the last 70 bytes before a window ends, with refills of several
// sizes: wherever a run crosses the end of what is at hand, the lexer must
// decide as the rule tables do. The lengths cover the look-ahead (64 bytes)
// and half of it. The refills scribble on the room past the bytes they
// hand out (StringSource), so a rule that reads past what it was promised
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
          const Model::Result expected = Model(input, glosses).run();
          for (std::size_t chunk : {kWindow, std::size_t{61}, std::size_t{1}}) {
            const Model::Result got = lex(input, glosses, chunk);
            ASSERT_EQ(dump(got), dump(expected))
                << "code " << shown(run_code) << ", " << before_end
                << " bytes before the window's end, glosses " << glosses << ", chunk " << chunk;
          }
        }
      }
      // And at the end of the input, where the bytes after it read as zeros.
      for (std::size_t chunk : {InputStream::kBlockSize, std::size_t{1}}) {
        const Model::Result expected = Model("p" + run_code, false).run();
        ASSERT_EQ(dump(lex("p" + run_code, false, chunk)), dump(expected))
            << "code " << shown(run_code) << " at the end of the input, chunk " << chunk;
      }
    }
  }
}

}  // namespace
}  // namespace Lexer
