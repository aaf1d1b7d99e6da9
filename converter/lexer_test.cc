/*
 * Checks a lexer by turning a whole walk over an input into one string of events, such as lines
 * with their counts, warnings and a final end or failure, and comparing that string with the
 * expected one. Table tests pass their cases to the fixture's check(), which repeats the walk for
 * every pairing of chunk size and layout with the fixture's current options, so a test changes
 * options before it calls check(). Inputs too large for a table, and random ones compared with a
 * small model, call record() directly. Expected strings come mostly from the helpers that format
 * lines and failures, and are written out by hand where a text is too long to show whole.
 */
#include "converter/lexer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "converter/testing_hang_guard.h"
#include "converter/testing_lexer.h"

namespace Lexer {
namespace {

// Every case is one whole walk, with the input handed out whole, in
// odd-sized pieces and byte by byte, so that no rule depends on where a
// refill happens; and with its texts laid out with room to spare, and
// tightly, so that texts move to the buffer's start and spill inside the
// constructs.
constexpr std::size_t kChunks[] = {InputStream::kBlockSize, 3, 1};
// The second layout is the tight one. check() uses both layouts on every case, while the random
// test alternates between them by round, so its index arithmetic relies on there being exactly
// two.
constexpr Layout kLayouts[] = {{}, {200, 1, 130}};

struct Case {
  const char* name;
  // A std::string can carry NUL bytes, but building one from a plain literal stops at the first
  // NUL. A case with one must give the length, as "a\0b\n" does with 4.
  std::string input;
  // The whole event string is compared, so an extra line, a wrong count or a missing end fails the
  // case just as wrong text does.
  std::string expected;  // the walk's events (testing_lexer.h)
};

class LexerTest : public ::testing::Test {
 protected:
  // Walks each case six times, three chunk sizes by two layouts, against the same expected string.
  // A case whose result rightly depended on the chunk size or layout could not be written here.
  void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      for (std::size_t chunk : kChunks) {
        for (const Layout& layout : kLayouts) {
          const std::string what = std::string(c.name) + ", chunk " + std::to_string(chunk) +
                                   ", room " + std::to_string(layout.capacity);
          // The guard is started and finished around each single walk, under a label that names
          // the case, the chunk and the room.
          hang_guard().start(what);
          // EXPECT_EQ does not return on a mismatch, so finish() below is still reached and the
          // remaining combinations still run. ASSERT_EQ would leave check() with the guard
          // started.
          EXPECT_EQ(record(c.input, options_, chunk, layout), c.expected) << what;
          hang_guard().finish();
        }
      }
    }
  }
  // GoogleTest builds a new fixture object for each test, so an option set in one test does not
  // carry over to the next.
  Options options_;
};

// Writes out n copies of the two-byte code \a, the text expected from \a{n}: repeat_a(12) is 24
// bytes.
std::string repeat_a(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "\\a";
  return s;
}

// Two rules depend on a line feed that follows: trailing blanks are dropped and // opens a comment
// only when the line is ended by one. So "ab // x" without a line feed stays whole. In the dash
// and brace case, the first of the 41 closing braces ends the comment, which leaves 40 of them and
// "-}b" as text.
TEST_F(LexerTest, LinesBlanksAndLineEnds) {
  check({
      {"empty input", "", lines({})},
      {"no final LF", "abc", lines({{0, "abc"}})},
      {"two lines", "A\nB\n", lines({{0, "A"}, {0, "B"}})},
      {"blank and comment-only lines are skipped",
       "\n\n  \n\t\n// c\n  // c\n{- x -}\n{- a\nb -}\n{- a -}  {- b -}\nx\n", lines({{0, "x"}})},
      {"blanks: leading and trailing dropped, inner kept", "  abc  def  \n",
       lines({{0, "abc  def"}})},
      {"a tab between words is one space", "a\tb\n", lines({{0, "a b"}})},
      {"tabs and spaces mixed", "a \t \tb\n", lines({{0, "a    b"}})},
      {"blanks before // are dropped", "abc  // x\n", lines({{0, "abc"}})},
      {"// right after text", "ab//cd\n", lines({{0, "ab"}})},
      {"// comment may hold anything up to LF", "ab//c\\e{}\r\x82\n", lines({{0, "ab"}})},
      {"last line keeps trailing blanks", "abc   ", lines({{0, "abc   "}})},
      {"last line: // is text", "ab // x", lines({{0, "ab // x"}})},
      {"last line: many // without LF", "a//b//c//", lines({{0, "a//b//c//"}})},
      {"single slash", "a/b\n", lines({{0, "a/b"}})},
      {"continuation", "a\\\n b\n", lines({{0, "a b"}})},
      {"continuation keeps blanks before and after", "a  \\\n  b\n", lines({{0, "a    b"}})},
      {"continuation with blanks and CR LF after the backslash", "a\\ \t\r\nb\n",
       lines({{0, "ab"}})},
      {"backslash then blanks then text is no continuation", "a\\  b\n",
       lines({{0, "a\\  b"}})},
      {"CR LF ends a line", "a\r\nb\r\n", lines({{0, "a"}, {0, "b"}})},
      {"blanks before CR LF dropped", "a \t\r\n", lines({{0, "a"}})},
      {"lone CR is text", "b\rc\n", lines({{0, "b\rc"}})},
      {"CR CR LF keeps the first CR", "b\r\r\n", lines({{0, "b\r"}})},
      {"NUL bytes are text", std::string("a\0b\n", 4), lines({{0, std::string("a\0b", 3)}})},
      {"brace without dash", "{x}\n", lines({{0, "{x}"}})},
      {"comment inside a line", "a{- x -}b\n", lines({{0, "ab"}})},
      {"comment spans lines", "a{-\nx\n-}b\n", lines({{0, "ab"}})},
      {"comments do not nest", "x{- a {- b -} c -}\n", lines({{0, "x c -}"}})},
      {"comment closed after dashes", "a{- --}b\n", lines({{0, "ab"}})},
      {"comment closed by its first dash and brace",
       "a{-" + std::string(50, '-') + std::string(41, '}') + "-}b\n",
       lines({{0, std::string("a").append(40, '}').append("-}b")}})},
      {"dashes and braces apart in a comment", "a{- - } -x} -}b\n", lines({{0, "ab"}})},
      {"comment keeps blanks around it", "a {- x -} b\n", lines({{0, "a  b"}})},
  });
}

// Runs of blanks around the lengths where counting them changes pace, and
// longer than a refill or a block, wherever a rule counts them.
TEST_F(LexerTest, LongBlankRuns) {
  // The run starts with a tab and has one at every third byte: for n = 7, at 0, 3 and 6. A tab
  // comes out as one space, so the expected text has exactly n spaces.
  const auto blanks = [](std::size_t n) {
    std::string run;
    for (std::size_t i = 0; i < n; ++i) run += i % 3 == 0 ? '\t' : ' ';
    return run;
  };
  const std::size_t kLong = InputStream::kBlockSize + 70000;
  // The short lengths lie one below, at and one above 8 and 24; kLong is more than a whole block,
  // so the run cannot fit in a single one.
  for (std::size_t n : {std::size_t{7}, std::size_t{8}, std::size_t{9}, std::size_t{23},
                        std::size_t{24}, std::size_t{25}, kLong}) {
    SCOPED_TRACE("a run of " + std::to_string(n) + " blanks");
    const std::string run = blanks(n);
    const std::string spaces(n, ' ');
    // Where a run is kept, its length must survive exactly: between words, and at the end of an
    // input without a line feed. Elsewhere it vanishes: at a line's edges, before //, between a
    // code's letter and its brace, and between a continuing backslash and its line end.
    check({
        {"inner run", "a" + run + "b\n", lines({{0, "a" + spaces + "b"}})},
        {"leading and trailing runs", run + "a" + run + "\n" + run + "\n", lines({{0, "a"}})},
        {"run before //", "a" + run + "// c\nb\n", lines({{0, "a"}, {0, "b"}})},
        {"run at the end of input", "a" + run, lines({{0, "a" + spaces}})},
        {"run inside a code", "\\e" + run + "{x}\n", lines({{0, "\\em{x}"}})},
        {"run in a continuation", "a\\" + run + "\r\nb\n", lines({{0, "ab"}})},
    });
  }
}

// A run of backslashes, as long as a vector, a refill or a block: all but
// the last are ordinary bytes, and the last may start a code.
TEST_F(LexerTest, LongBackslashRuns) {
  for (std::size_t n : {std::size_t{2}, std::size_t{17}, std::size_t{18}, std::size_t{19},
                        std::size_t{34}, InputStream::kBlockSize + 70000}) {
    SCOPED_TRACE("a run of " + std::to_string(n) + " backslashes");
    const std::string run(n, '\\');
    // One shorter than the run, since the last backslash belongs to what follows. With n = 2,
    // "a\\N" gives one plain backslash and then \N, written as \r. At the end of input nothing
    // follows, so that case expects all n.
    const std::string ordinary(n - 1, '\\');
    check({
        {"before a code", "a" + run + "N\n", lines({{0, "a" + ordinary + "\\r"}})},
        {"before a braced code", run + "e{x}\n", lines({{0, ordinary + "\\em{x}"}})},
        {"before a line feed", run + "\nb\n", lines({{0, ordinary + "b"}})},
        {"at the end of input", "a" + run, lines({{0, "a" + run}})},
    });
  }
}

TEST_F(LexerTest, SimpleCodes) {
  check({
      {"codes of one letter", "\\N\\r\\b<\n", lines({{0, "\\r\\u\\b\\<"}})},
      {"\\0 alone", "\\0\n", lines({{0, ""}})},
      {"\\0 drops what came before and leaves the rest", "abc\\0def\n",
       lines({{0, ""}, {0, "def"}})},
      {"\\0 keeps the count", "\\a\\f\\0x\n", lines({{2, ""}, {0, "x"}})},
      {"\\e with blanks", "\\e {a}\n", lines({{0, "\\em{a}"}})},
      {"\\w", "\\w{1}\n", lines({{0, "\\wait{1}"}})},
      {"\\e across a line end", "\\e{a\nb}\n", lines({{0, "\\em{a\nb}"}})},
      {"\\e braced text is raw", "\\e{<\\N//x\t{-}\n", lines({{0, "\\em{<\\N//x\t{-}"}})},
      {"\\e without close falls back", "\\e{a\n", lines({{0, "\\e{a"}})},
      {"\\e without brace", "\\e   x\n", lines({{0, "\\e   x"}})},
      {"many \\e{ without close", "\\e{\\e{\\w{a\n\\e{", lines({{0, "\\e{\\e{\\w{a"}, {0, "\\e{"}})},
      {"\\e{ closed by a later line", "\\e{a\n\\e{b}\n",
       lines({{0, "\\em{a\n\\e{b}"}})},
      {"unknown codes pass", "\\Q\\i{x}\\s{x}\\g x\n", lines({{0, "\\Q\\i{x}\\s{x}\\g x"}})},
      {"backslash at end of input", "a\\", lines({{0, "a\\"}})},
      {"double backslash", "\\\\N\n", lines({{0, "\\\\r"}})},
      {"run of backslashes before a code", "a\\\\\\\\\\e{x}\n", lines({{0, "a\\\\\\\\\\em{x}"}})},
      {"last of a run of backslashes continues the line", std::string(40, '\\') + "\nx\n",
       lines({{0, std::string(39, '\\') + "x"}})},
      {"numbered \\i keeps digits", "\\i 007 {a}\n", lines({{0, "\\i:007{a}"}})},
      {"numbered \\i blanks everywhere", "\\i\t12 \t{x}\n", lines({{0, "\\i:12{x}"}})},
      {"numbered \\s drops digits", "\\s 3{name}\n", lines({{0, "\\s{name}"}})},
      {"numbered argument is raw", "\\i1{a\\}b}\n", lines({{0, "\\i:1{a}b}"}})},
      {"numbered without brace", "\\i12 x\n", lines({{0, "\\i12 x"}})},
      {"numbered argument spans lines", "\\i1{a\nb}c\n", lines({{0, "\\i:1{a\nb}c"}})},
  });
}

// \a counts 1 and \a{n} counts n, with n up to 1073741823; a larger number counts as 1. A braced
// \f counts one less than its separate $s words, and never below 0: "$s,$s,$s" gives 2, "$s" gives
// 0. The delimiter case has 26 of them with 25 different separators, hence 25. A bare \f counts 1.
TEST_F(LexerTest, RepeatAndFormatCodes) {
  check({
      {"\\a alone", "\\a\n", lines({{1, "\\a"}})},
      {"\\a{0} makes nothing, the line is skipped", "\\a{0}\nz\n", lines({{0, "z"}})},
      {"\\a{x} is \\a and text", "\\a{x}\n", lines({{1, "\\a{x}"}})},
      {"\\a{12 }x", "\\a{12 }x\n", lines({{12, repeat_a(12) + "x"}})},
      {"\\a with blanks", "\\a { 3 }\n", lines({{3, "\\a\\a\\a"}})},
      {"\\a braced part incomplete", "\\a{3\n", lines({{1, "\\a{3"}})},
      {"\\a{} has no digits", "\\a{}\n", lines({{1, "\\a{}"}})},
      {"\\a count too large is 1", "\\a{1073741824}\n", lines({{1, "\\a"}})},
      {"\\a huge digit run is 1", "\\a{99999999999999999999999999}\n", lines({{1, "\\a"}})},
      {"counts add up over a line", "\\a x \\a{2}\n", lines({{3, "\\a x \\a\\a"}})},
      {"\\f", "\\f\n", lines({{1, "\\f"}})},
      {"\\f then blanks and text", "\\f x\n", lines({{1, "\\f x"}})},
      {"braced \\f without $s", "\\f {a}\n", lines({{0, "\\f{a}"}})},
      {"\\f with three $s", "\\f{$s,$s,$s}\n", lines({{2, "\\f{$s,$s,$s}"}})},
      {"\\f with one $s", "\\f{$s}\n", lines({{0, "\\f{$s}"}})},
      {"\\f $s$s is one word", "\\f{$s$s}\n", lines({{0, "\\f{$s$s}"}})},
      {"\\f delimiters", "\\f {x=$s+$s}\n", lines({{1, "\\f{x=$s+$s}"}})},
      {"\\f every delimiter",
       "\\f{$s]$s:$s($s)$s;$s,$s.$s[$s $s\t$s\r$s\n$s+$s=$s*$s/$s%$s&$s|$s^$s!$s~$s{$s\\}$s-$s}\n",
       lines({{25, "\\f{$s]$s:$s($s)$s;$s,$s.$s[$s $s\t$s\r$s\n$s+$s=$s*$s/$s%$s&$s|$s^$s!$s~$s{$s}$s-$s}"}})},
      {"\\f argument is raw", "\\f{\\a}\n", lines({{0, "\\f{\\a}"}})},
  });
}

// A lead byte and a valid trail byte are taken together, so a trail that looks like a backslash or
// a brace starts or closes nothing: after \x82, the backslash of "\x" is half a character. Raw \e
// text is the exception: there "\x82}" closes the argument at the brace, and "x}" is left as line
// text.
TEST_F(LexerTest, ShiftJisPairs) {
  check({
      {"pair before backslash", "\x82\\x\n", lines({{0, "\x82\\x"}})},
      {"pair with brace trail", "\x82{-x -}\n", lines({{0, "\x82{-x -}"}})},
      {"pair with closing brace trail", "\x82}\n", lines({{0, "\x82}"}})},
      {"lead byte before less-than is alone", "\x82<\n", lines({{0, "\x82\\<"}})},
      {"lead byte before LF is alone", "a\x82\nb\n", lines({{0, "a\x82"}, {0, "b"}})},
      {"lead byte before non-trail", "\x81\x7F\\N\n", lines({{0, "\x81\x7F\\r"}})},
      {"lead byte before blank", "\x81 \\N\n", lines({{0, "\x81 \\r"}})},
      {"lead byte at end of input", "a\x82", lines({{0, "a\x82"}})},
      {"single-byte katakana are plain", "\xB1\\N\n", lines({{0, "\xB1\\r"}})},
      {"pair in numbered argument", "\\i1{\x82}x}\n", lines({{0, "\\i:1{\x82}x}"}})},
      {"pair with backslash trail in argument", "\\i1{\x95\\}}\n", lines({{0, "\\i:1{\x95\\}}"}})},
      {"\\e text is byte by byte", "\\e{\x82}x}\n", lines({{0, "\\em{\x82}x}"}})},
      {"comment is byte by byte", "a{- \x82-}b\n", lines({{0, "ab"}})},
      {"pair inside // comment", "a//\x82\n", lines({{0, "a"}})},
      {"kanji with backslash trail then code", "\x95\\\\N\n", lines({{0, "\x95\\\\r"}})},
  });
}

// A character-by-character model of the line rule for a small alphabet of
// lead bytes, trail-only bytes, ASCII and the codes "\N", "\" LF and "<";
// random texts over it must lex the same, wherever the refills fall.
std::vector<Line> model_lines(const std::string& in) {
  // Both ranges leave gaps that the tests use: 0x7F is no trail byte, and "<" (0x3C) and the line
  // feed lie below 0x40, so a lead byte before one of them stands alone.
  auto lead = [](unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); };
  auto trail = [](unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); };
  std::vector<Line> lines;
  std::string text;
  std::size_t i = 0;
  while (i < in.size()) {
    unsigned char b = static_cast<unsigned char>(in[i]);
    if (b == '\n') {
      // Empty text makes no line, which matches the lexer's skipping of blank lines.
      if (!text.empty()) lines.push_back({0, text});
      text.clear();
      i += 1;
    } else if (b == '\\' && i + 1 < in.size() && in[i + 1] == 'N') {
      text += "\\r";
      i += 2;
    } else if (b == '\\' && i + 1 < in.size() && in[i + 1] == '\n') {
      // Drops both bytes but keeps the text gathered so far, so the next line is joined to it.
      i += 2;
    } else if (b == '<') {
      text += "\\<";
      i += 1;
    } else if (lead(b) && i + 1 < in.size() && trail(static_cast<unsigned char>(in[i + 1]))) {
      // Taking both bytes at once keeps the trail away from the tests above. For 0x82, backslash,
      // N, the backslash goes with the lead byte and N is then plain text, not the code \N.
      text += in.substr(i, 2);
      i += 2;
    } else {
      text += in[i];
      i += 1;
    }
  }
  // Text after the last line feed is a line too. The special rules for such a line concern blanks
  // and //, and the alphabet has neither, so the model needs no case for them.
  if (!text.empty()) lines.push_back({0, text});
  return lines;
}

TEST_F(LexerTest, PairsAgreeWithACharacterByCharacterModel) {
  const char alphabet[] = {'\x82', '\x9F', '\xE0', '\xFC', '@', '\x7F', 'q', 'N', '\\', '<', '\n'};
  // The fixed seed, and plain remainders in place of library distributions, give the same inputs
  // on every run and platform, so the round number in a failure is enough to find its input again.
  std::mt19937 rng(5);
  for (int round = 0; round < 3000; ++round) {
    std::string input;
    std::size_t length = rng() % 24;
    // The alphabet is an array of single characters with no closing NUL, so its sizeof is exactly
    // the number of choices.
    for (std::size_t k = 0; k < length; ++k) input += alphabet[rng() % sizeof alphabet];
    const std::string expected = lines(model_lines(input));
    for (std::size_t chunk : kChunks) {
      ASSERT_EQ(record(input, {}, chunk, kLayouts[round % 2]), expected)
          << "round " << round << ", chunk " << chunk;
    }
  }
}

// Inside an argument "\}" is a brace that does not close, while a double backslash is taken as a
// unit, so a brace right after it does close. A comment is removed together with any brace in it.
// The first closing brace ends the argument: in "{a{b}c}" that is the one after b, and "c}" is
// line text.
TEST_F(LexerTest, SimpleArguments) {
  check({
      {"escaped brace", "\\i1{a\\}b}\n", lines({{0, "\\i:1{a}b}"}})},
      {"double backslash then close", "\\i1{a\\\\}\n", lines({{0, "\\i:1{a\\\\}"}})},
      {"comment in argument hides a brace", "\\i1{a{-x}y-}b}\n", lines({{0, "\\i:1{ab}"}})},
      {"codes in argument stay", "\\i1{<\\N//x}\n", lines({{0, "\\i:1{<\\N//x}"}})},
      {"tab in argument stays", "\\i1{a\tb}\n", lines({{0, "\\i:1{a\tb}"}})},
      {"braces do not nest", "\\i1{a{b}c}\n", lines({{0, "\\i:1{a{b}c}"}})},
      {"single backslash before other byte", "\\i1{\\x}\n", lines({{0, "\\i:1{\\x}"}})},
  });
}

// With the options left as they are by default, only the first part of a gloss remains in the
// line; the link and the second part go, even when the second part runs over a line end.
TEST_F(LexerTest, GlossesStripped) {
  check({
      {"= link", "\\g{word} = {meaning}\n", lines({{0, "word"}})},
      {"-> link", "\\g{word} -> {meaning}\n", lines({{0, "word"}})},
      {"capital G", "a \\G{w}={x} b\n", lines({{0, "a w b"}})},
      {"empty first part, line skipped", "\\g{}={x}\ny\n", lines({{0, "y"}})},
      {"blanks before the first brace", "\\g \t{w}={x}\n", lines({{0, "w"}})},
      {"second part spans lines", "\\g{w}={x\ny}z\n", lines({{0, "wz"}})},
  });
}

// The second part is prefixed with the first part and ": ", with a leading a-z made a capital:
// word and meaning give "Word: meaning". A first byte outside a-z is copied unchanged. Blanks
// around the link are dropped and \G is written as \g.
TEST_F(LexerTest, GlossesKept) {
  options_.glosses = true;
  check({
      {"= link", "\\g{word} = {meaning}\n", lines({{0, "\\g{word}={Word: meaning}"}})},
      {"-> link", "\\g{word} -> {meaning}\n", lines({{0, "\\g{word}->{Word: meaning}"}})},
      {"capital G", "\\G{w}={x}\n", lines({{0, "\\g{w}={W: x}"}})},
      {"empty first part", "\\g{}={x}\n", lines({{0, "\\g{}={: x}"}})},
      {"first byte not a-z stays", "\\g{\x82\xA0}={x}\n",
       lines({{0, "\\g{\x82\xA0}={\x82\xA0: x}"}})},
      {"raw argument text", "\\g{a\\}}={b\\}}\n", lines({{0, "\\g{a}}={A}: b}}"}})},
  });
}

// Unlike an unclosed \e{ or \a{, which falls back to text, an unclosed numbered argument, \f
// argument, gloss or comment fails the walk. Lines completed earlier are still delivered, but
// nothing of the failing line is. A gloss must have "=" or "->" and then a brace, with only spaces
// or tabs between, not a line end.
TEST_F(LexerTest, Failures) {
  check({
      {"unterminated numbered argument", "\\i 1{abc", fails({})},
      {"unterminated \\f argument", "\\f{abc\n", fails({})},
      {"unterminated gloss first part", "\\g{abc", fails({})},
      {"gloss with => link", "\\g{w}=>{x}\n", fails({})},
      {"gloss without link", "\\g{w}{x}\n", fails({})},
      {"gloss with - > link", "\\g{w}- >{x}\n", fails({})},
      {"gloss with line end before brace", "\\g{w}=\n{x}\n", fails({})},
      {"gloss at end of input", "\\g{w}", fails({})},
      {"unterminated second part", "\\g{w}={x", fails({})},
      {"unterminated comment", "a{- abc\n", fails({})},
      {"unterminated comment ending in dash", "a{- abc-", fails({})},
      {"earlier lines are returned first", "a\nb\n\\i1{", fails({{0, "a"}, {0, "b"}})},
  });
}

// A warning comes as its code is read, before the line's text, and also
// before the failure of a line that then fails.
TEST_F(LexerTest, UnsupportedNumberedCodesWarn) {
  // The trailing space separates this event from the next, so the result can be put straight in
  // front of lines() or fails(). The letter keeps the case it had in the input.
  const auto warns = [](char letter) {
    return std::string("[warning \"unsupported code \\") + letter +
           "{} - replacing with \\i{}\"] ";
  };
  check({
      {"\\x", "\\x7{a}\n", warns('x') + lines({{0, "\\i:7{a}"}})},
      {"\\X", "\\X1{a}\n", warns('X') + lines({{0, "\\i:1{a}"}})},
      {"\\I with blanks", "\\I 02 {b}\n", warns('I') + lines({{0, "\\i:02{b}"}})},
      {"each line its own", "a\n\\x1{b}\\X2{c}\nd\n",
       lines_then({{0, "a"}}, warns('x') + warns('X') + lines({{0, "\\i:1{b}\\i:2{c}"}, {0, "d"}}))},
      {"before an argument's failure", "\\x1{a", warns('x') + fails({})},
  });
}

// The count is the line's own: the next line starts from nothing again.
TEST_F(LexerTest, EachLineCountsFromZero) {
  check({{"two lines", "\\a x\n\\a{3}y\n", lines({{1, "\\a x"}, {3, "\\a\\a\\ay"}})}});
}

TEST_F(LexerTest, LargeRepeatsStayCounts) {
  // A line of a hundred million-fold repeats: the text is 200 MB long but
  // is only expanded while it is handed out.
  std::string input;
  // The count is 100 times 1000000. At two bytes per \a that is 200000000 bytes; the 100 spaces
  // and "end" add 103.
  for (int i = 0; i < 100; ++i) input += "\\a{1000000} ";
  input += "end\n";
  InputStream in = InputStreamTesting::over_string(input);
  std::uint64_t total = 0;
  std::size_t largest = 0;
  std::string tail;
  // Sums up the text as it is handed out and keeps just the last 8 bytes, so the test never holds
  // the 200 MB itself.
  const auto look = [&](const LineText& text) {
    text.for_each_chunk([&](std::string_view chunk) {
      total += chunk.size();
      largest = std::max(largest, chunk.size());
      tail.append(chunk);
      if (tail.size() > 8) tail.erase(0, tail.size() - 8);
    });
  };
  // For a text this long, record() shows the byte count and the first 16 bytes instead of the
  // whole.
  EXPECT_EQ(record(in, {}, {}, look),
            "[100000000 \"200000103 bytes: \\a\\a\\a\\a\\a\\a\\a\\a...\"] [end]");
  EXPECT_EQ(total, 200000103u);
  // A bound of 65536 bytes per chunk shows that the repeats are expanded piece by piece, not into
  // one large buffer.
  EXPECT_LE(largest, 1u << 16);
  EXPECT_EQ(tail, "\\a\\a end");
}

// The largest count, and three of them, which pass 2^31: the count must not
// wrap.
TEST_F(LexerTest, LargestRepeatCounts) {
  // The largest count is 2^30 - 1. Three of them make 3221225469, too much for a signed 32-bit
  // integer, and at two bytes each 6442450938 bytes, too much even for an unsigned one, so the
  // length needs a wider type than the count.
  check({
      {"the largest", "\\a{1073741823}\n",
       "[1073741823 \"2147483646 bytes: \\a\\a\\a\\a\\a\\a\\a\\a...\"] [end]"},
      {"three of them", "\\a{1073741823}\\a{1073741823}\\a{1073741823}\n",
       "[3221225469 \"6442450938 bytes: \\a\\a\\a\\a\\a\\a\\a\\a...\"] [end]"},
  });
}

// Many openings whose close never comes: each must not rescan the rest of
// the input (this input would take hours if it did).
TEST_F(LexerTest, ManyUnclosedLookAheadsFallBack) {
  const struct {
    const char* name;
    std::string unit;
  } cases[] = {{"\\e{", "\\e{"}, {"\\w {", "\\w {"}, {"//", "a//"}};
  for (const auto& c : cases) {
    std::string input;
    // Makes 600000 bytes or more. Searching to the end from each of the 200000 openings would cost
    // some 60 billion byte steps.
    for (int i = 0; i < 200000; ++i) input += c.unit;
    // Comparing inside EXPECT_TRUE keeps a failure from printing both huge texts.
    EXPECT_TRUE(record(input) == lines({{0, input}})) << c.name << ": text differs from the input";
  }
}

// A look-ahead that reads megabytes past the bytes the lexer has classified
// so far: the text after its "}" is read with the same rules, Shift JIS
// pairs and stop bytes included, wherever the refills fall.
TEST_F(LexerTest, LookAheadFarPastTheClassifiedBytes) {
  // The body has no closing brace, but its last byte is 0x81, for which "}" would be a valid trail
  // byte. The \e text must be read byte by byte for the brace after it to close.
  std::string body;
  while (body.size() < (3 << 20)) body += "x\\{<\n\x81\\\x81";
  // After the close the line rules apply again: \x82 takes the backslash, so "\x" is no code, \N
  // becomes \r, "<" gains a backslash, and \x81 takes the last brace.
  const std::string input = "\\e{" + body + "} \x82\\x\\N<{\x81}\n";
  // The last size is 4 MiB, more than the whole input of about 3 MiB.
  for (std::size_t chunk : {std::size_t{4096}, InputStream::kBlockSize, std::size_t{1} << 22}) {
    EXPECT_TRUE(record(input, {}, chunk) ==
                lines({{0, "\\em{" + body + "} \x82\\x\\r\\<{\x81}"}}))
        << "chunk " << chunk << ": the text after the look-ahead differs";
  }
}

TEST_F(LexerTest, LongLookAheadThatSucceeds) {
  // "\e{" whose close lies megabytes ahead, across refills.
  std::string body(3 << 20, 'x');
  // Line feeds inside the braces must neither stop the search nor end the line: the result is one
  // line up to "b", then "c".
  for (std::size_t i = 0; i < body.size(); i += 1000) body[i] = '\n';
  std::string input = "a\\e{" + body + "}b\nc\n";
  // At 4096 bytes a piece, the 3 MiB body needs at least 768 reads.
  EXPECT_TRUE(record(input, {}, 4096) == lines({{0, "a\\em{" + body + "}b"}, {0, "c"}}))
      << "the lines differ";
}

}  // namespace
}  // namespace Lexer
