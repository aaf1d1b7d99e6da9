#include "converter/convert.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/corpus.h"
#include "cmdline/errors.h"
#include "cmdline/printer.h"
#include "converter/lexer.h"
#include "converter/testing_input.h"
#include "converter/testing_input_stream.h"

namespace Convert {
namespace {

// A failed run can fill both fields: "a\n#else\nb\n" leaves "<0000> a\n" in out and "unexpected
// #else" in failure.
struct Result {
  std::string out;
  std::string failure;  // empty: the conversion completed
  bool operator==(const Result&) const = default;
};

// Lets googletest print both fields when a comparison fails. It has to stay in the namespace of
// Result, where argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& os, const Result& r) {
  return os << "out \"" << r.out << "\", failure \"" << r.failure << "\"";
}

Result run_convert(const std::string& input, const std::vector<std::string>& symbols) {
  std::string out;
  Result result;
  {
    OutputBuffer output(&out, kSmallestOutput);  // small, so it fills often
    Lexer::InputStream in = Lexer::InputStreamTesting::over_string(input);
    try {
      convert(symbols, {}, in, output);
    } catch (const Razez::Failure& f) {
      result.failure = f.text();
    }
    output.flush();
  }
  result.out = out;
  return result;
}

struct Case {
  const char* name;
  std::string input;
  std::vector<std::string> symbols;  // as Main passes them: lowercased
  Result expected;
};

// A mismatch is reported under the case's name and the loop goes on, so one run shows every
// failing case of a table.
void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(run_convert(c.input, c.symbols), c.expected) << c.name;
  }
}

TEST(Convert, NumberingAndContinuationLines) {
  // A line's count says how many later lines are written with "<>" and use no number. In the
  // second \f case the first line leaves 1 pending; the next line uses it up but adds 1 of its
  // own, so b is "<>" as well and c gets 0001.
  check({
      {"empty input", "", {}, {"", ""}},
      {"two plain lines", "A\nB\n", {}, {"<0000> A\n<0001> B\n", ""}},
      {"count 2 then three lines", "\\f{$s,$s,$s}x\nb\nc\nd\n", {},
       {"<0000> \\f{$s,$s,$s}x\n<> b\n<> c\n<0001> d\n", ""}},
      {"a continuation line with its own count", "\\f\n\\f\nb\nc\n", {},
       {"<0000> \\f\n<> \\f\n<> b\n<0001> c\n", ""}},
      {"count 0 after a count", "\\a\\a\nb\nc\nd\n", {}, {"<0000> \\a\\a\n<> b\n<> c\n<0001> d\n", ""}},
      {"empty text", "a\n\\0\nb\n", {}, {"<0000> a\n<0001> \n<0002> b\n", ""}},
      {"pending count left at the end", "\\f\n", {}, {"<0000> \\f\n", ""}},
  });
}

// Several cases sit on the edge of the word-boundary rule. Byte 0x82 (130) is no word letter, so
// it ends "#ifdef" and starts a symbol, while 0xE0 (224) is one and turns the line into text. A
// digit or an underscore also ends the word: "#ifdef1" tests the symbol "1".
TEST(Convert, Directives) {
  // In "a directive replaces the state", the empty #ifdef skips to #else, which opens an active
  // section; #ifndef then replaces that state with a new active section, whose #else starts a skip
  // over z. The final #endif ends the skip, so nothing is written and nothing fails.
  check({
      {"#ifdef without symbols skips", "#ifdef\na\n#endif\nb\n", {}, {"<0000> b\n", ""}},
      {"#ifndef without symbols keeps", "#ifndef\na\n#endif\n", {}, {"<0000> a\n", ""}},
      {"#ifdef holds with one symbol defined", "#ifdef A|B c\nx\n#endif\n", {"b"},
       {"<0000> x\n", ""}},
      {"#ifndef fails with one symbol defined", "#ifndef a B\nx\n#endif\ny\n", {"b"},
       {"<0000> y\n", ""}},
      {"symbols are case-insensitive", "#ifdef FOO\nx\n#endif\n", {"foo"}, {"<0000> x\n", ""}},
      {"separators in runs, at both ends", "#ifdef |\t a || \t|\nx\n#endif\n", {"a"},
       {"<0000> x\n", ""}},
      {"#IFDEF is text", "#IFDEF foo\n", {"foo"}, {"<0000> #IFDEF foo\n", ""}},
      {"#ifdef1 is #ifdef 1", "#ifdef1\nx\n#endif\n", {"1"}, {"<0000> x\n", ""}},
      {"#ifdefined is text", "#ifdefined X\n", {"x"}, {"<0000> #ifdefined X\n", ""}},
      {"#endif_old is #endif", "#ifndef\na\n#endif_old\nb\n", {}, {"<0000> a\n<0001> b\n", ""}},
      {"#else; is #else", "#ifndef\na\n#else;\nb\n#endif\nc\n", {}, {"<0000> a\n<0001> c\n", ""}},
      {"indented directive", "  #ifdef x\na\n  #endif\n", {}, {"", ""}},
      {"# and a space is text", "# ifdef x\n", {}, {"<0000> # ifdef x\n", ""}},
      {"word followed by a lead byte below 192", "#ifdef\x82\xA0\nx\n#endif\n", {"\x82\xA0"},
       {"<0000> x\n", ""}},
      {"word followed by a word-letter byte", "#ifdef\xE0\x40 x\n", {}, {"<0000> #ifdef\xE0\x40 x\n", ""}},
      {"Latin-1 capitals are lowered", "#ifdef \xC0X\xDE\nx\n#endif\n", {"\xE0x\xFE"},
       {"<0000> x\n", ""}},
      {"multiplication sign is not a capital", "#ifdef \xD7\nx\n#endif\n", {"\xF7"}, {"", ""}},
      {"defined symbol with a space never matches", "#ifdef a b\nx\n#endif\n", {"a b"},
       {"", ""}},
      {"longer symbol does not match a prefix", "#ifdef abcd\nx\n#endif\n", {"abc"}, {"", ""}},
      {"symbol matches among longer ones", "#ifdef abcdefgh abc\nx\n#endif\n", {"abc"},
       {"<0000> x\n", ""}},
      {"a symbol made by a repeat code", "#ifdef \\a{1000000} x\ny\n#endif\n", {"x"},
       {"<0000> y\n", ""}},
      {"#else after a skipped section is active", "#ifdef x\na\n#else\nb\n#endif\n", {},
       {"<0000> b\n", ""}},
      {"#else after an active section is skipped", "#ifndef x\na\n#else\nb\n#endif\nc\n", {},
       {"<0000> a\n<0001> c\n", ""}},
      {"#elsewhere ends an if-skip", "#ifdef x\na\n#elsewhere\nb\n#endif\n", {},
       {"<0000> b\n", ""}},
      {"#endifx ends an else-skip", "#ifndef\n#else\na\n#endifx\nb\n", {}, {"<0000> b\n", ""}},
      {"directives inside an if-skip are discarded", "#ifdef\n#ifndef\na\n#endif\nb\n", {},
       {"<0000> b\n", ""}},
      {"directives inside an else-skip are discarded", "#ifndef\n#else\n#ifndef\nx\n#endif\ny\n",
       {}, {"<0000> y\n", ""}},
      {"a directive replaces the state", "#ifdef\n#else\n#ifndef\n#else\nz\n#endif\n", {},
       {"", ""}},
      {"skipped lines leave numbering and count alone", "\\f\n#ifdef\nx\n\\f\n#endif\nb\nc\n", {},
       {"<0000> \\f\n<> b\n<0001> c\n", ""}},
      {"directive lines leave numbering and count alone", "\\f\n#ifndef\nb\n#endif\nc\n", {},
       {"<0000> \\f\n<> b\n<0001> c\n", ""}},
  });
}

TEST(Convert, DirectiveFailures) {
  // The message at the end of input depends on the section: "expected #else or #endif" before an
  // #else, "expected #endif" after it, whether lines are being kept or skipped. In the nesting
  // case the second #ifdef replaces the first, so the first #endif closes the only section and the
  // second one is unexpected.
  check({
      {"#else outside a section", "a\n#else\nb\n", {}, {"<0000> a\n", "unexpected #else"}},
      {"#endif outside a section", "#endif\n", {}, {"", "unexpected #endif"}},
      {"sections do not nest", "#ifdef a\n#ifdef b\n#endif\n#endif\n", {"a", "b"},
       {"", "unexpected #endif"}},
      {"#else in an active #else section", "#ifdef\n#else\n#else\n", {}, {"", "unexpected #else"}},
      {"second #else during the else-skip", "#ifndef\na\n#else\nb\n#else\n", {},
       {"<0000> a\n", "unexpected #else"}},
      {"end in an active #ifdef section", "#ifndef\na\n", {},
       {"<0000> a\n", "expected #else or #endif"}},
      {"end during the if-skip", "#ifdef\na\n", {}, {"", "expected #else or #endif"}},
      {"end in an active #else section", "#ifdef\n#else\na\nb\n", {},
       {"<0000> a\n<0001> b\n", "expected #endif"}},
      {"end during the else-skip", "#ifndef\n#else\na\n", {}, {"", "expected #endif"}},
      {"lexer failures pass through", "a\n\\i1{", {}, {"<0000> a\n", "lexing: empty token"}},
  });
}

TEST(Convert, EntryNumbersGrowPastFourDigits) {
  std::string input;
  // The bound is inclusive: 10001 lines take the numbers 0 to 10000, so the last one is the first
  // with five digits.
  for (int i = 0; i <= 10000; ++i) input += "x\n";
  Result r = run_convert(input, {});
  ASSERT_EQ(r.failure, "");
  EXPECT_TRUE(r.out.starts_with("<0000> x\n<0001> x\n"));
  EXPECT_NE(r.out.find("<9999> x\n<10000> x\n"), std::string::npos);
  EXPECT_TRUE(r.out.ends_with("<10000> x\n"));
}

TEST(Convert, EveryEntryNumberIsZeroPaddedDecimal) {
  // The numbers are counted up digit by digit: check each one through every
  // carry, past four and five digits.
  constexpr int kLines = 100001;
  // With 100001 lines the last number is 100000, which covers the carries into the fifth and the
  // sixth digit.
  std::string input;
  for (int i = 0; i < kLines; ++i) input += "x\n";
  Result r = run_convert(input, {});
  ASSERT_EQ(r.failure, "");
  std::string expected;
  for (int i = 0; i < kLines; ++i) {
    char line[32];
    // snprintf serves as an independent reference for the converter's own digit counting. The
    // longest line, "<100000> x\n", has 11 characters and fits the array with its terminator.
    std::snprintf(line, sizeof line, "<%04d> x\n", i);
    expected += line;
  }
  // Equal sizes are required first: they rule out a missing or extra tail and keep every substr
  // start below within r.out.
  ASSERT_EQ(r.out.size(), expected.size());
  // Comparing slices of 4096 bytes keeps a failure message to one slice and its offset instead of
  // the whole text of nearly a megabyte.
  for (std::size_t at = 0; at < expected.size(); at += 4096) {
    ASSERT_EQ(r.out.substr(at, 4096), expected.substr(at, 4096)) << "at byte " << at;
  }
}

TEST(Convert, WarningsDoNotStopTheConversion) {
  std::ostringstream out, err;
  // The warnings go to the error stream given here, not into the converted output, so the two are
  // checked separately.
  Razez::set_streams(&out, &err);
  Result r = run_convert("\\X1{a}\nb\n", {});
  // The streams are locals of this test, so the library must let go of them before they are
  // destroyed.
  Razez::set_streams(nullptr, nullptr);
  EXPECT_EQ(r, (Result{"<0000> \\i:1{a}\n<0001> b\n", ""}));
  EXPECT_EQ(err.str(), "  Warning: unsupported code \\X{} - replacing with \\i{}.\n");
}

TEST(Convert, LongRepeatsAreWrittenWhole) {
  // The repeat expands to 600000 bytes of text, far more than the output buffer holds, so the line
  // has to pass through in several pieces and still come out as one entry.
  Result r = run_convert("\\a{300000}\n", {});
  ASSERT_EQ(r.failure, "");
  std::string expected = "<0000> ";
  for (int i = 0; i < 300000; ++i) expected += "\\a";
  expected += "\n";
  // A plain comparison inside EXPECT_TRUE keeps both long strings out of the failure message.
  EXPECT_TRUE(r.out == expected) << "output of " << r.out.size() << " bytes differs";
}

// A conversion's output, failure and warnings.
struct Outcome {
  Result result;
  std::string warnings;
  // Compares output, failure and warnings together, so a setup that changes just one of them is
  // noticed.
  bool operator==(const Outcome&) const = default;
};

// How a test converts: the pieces the input arrives in and the output
// buffer's capacity.
struct RunSetup {
  std::size_t chunk = 4096;
  std::size_t output = kSmallestOutput;
};

// Captures the warnings besides the result. Text sent to the display stream is collected in out
// but not compared.
Outcome run_with(const std::string& input, const std::vector<std::string>& symbols,
                 const RunSetup& setup) {
  std::ostringstream out, err;
  Razez::set_streams(&out, &err);
  Outcome run;
  {
    OutputBuffer output(&run.result.out, setup.output);
    // Declared before the stream, which refers to this source without owning it; the source is
    // therefore destroyed last.
    Lexer::StringSource source(input, setup.chunk);
    Lexer::InputStream stream(source);
    try {
      convert(symbols, {}, stream, output);
    } catch (const Razez::Failure& f) {
      run.result.failure = f.text();
    }
    output.flush();
  }
  Razez::set_streams(nullptr, nullptr);
  run.warnings = err.str();
  return run;
}

// A buffer too small for a short line's room is refused before anything is
// written into it.
TEST(Convert, RefusesAnOutputBufferTooSmall) {
  std::string out;
  OutputBuffer output(&out, kSmallestOutput - 1);
  Lexer::InputStream in = Lexer::InputStreamTesting::over_string("a\n");
  EXPECT_THROW(convert({}, {}, in, output), std::invalid_argument);
}

// Lines of nothing but "\0" are taken in runs and written in one go; each
// must come out as its own line would, one by one.
TEST(Convert, RunsOfClearedLinesComeOutLineByLine) {
  std::string many;
  // The 100005 lines get the numbers 0 to 100004, so runs of cleared lines cross the carries at
  // 9999 and 99999.
  for (int i = 0; i < 100005; ++i) many += "\\0";
  const struct {
    const char* name;
    std::string input;
    std::vector<std::string> symbols;
  } cases[] = {
      {"three", "\\0\\0\\0", {}},
      {"owed to an entry", "a\\f\\f\\0\\0\\0\\0\\0b\n", {}},
      {"after text", "text\\0\\0\nx\\0", {}},
      {"broken by blanks and comments", "\\0\\0 \\0\\0{- c -}\\0\\0\n\\0\\\\0\\0\t\\0", {}},
      {"a lone backslash after", "\\0\\0\\", {}},
      {"a code after", "\\0\\0\\N\\0\\01", {}},
      {"in sections", "\\0#ifdef x\n\\0\\0\\0\n#else\n\\0\\0\n#endif\n\\0\\0", {}},
      {"in sections, defined", "\\0#ifdef x\n\\0\\0\\0\n#else\n\\0\\0\n#endif\n\\0\\0", {"x"}},
      {"through every carry", many, {}},
      {"then a failure", many + "#endif\n", {}},
  };
  // Where the window ends decides how many "\0" lines are taken in one go:
  // refills of one and three bytes take them a few at a time.
  const std::size_t whole = Lexer::InputStream::kBlockSize;
  for (const auto& c : cases) {
    // The reference run gets one byte per refill, which splits every two-byte "\0" between
    // refills.
    const Outcome want = run_with(c.input, c.symbols, {1, kSmallestOutput});
    for (std::size_t chunk : {whole, std::size_t{3}}) {
      const Outcome got = run_with(c.input, c.symbols, {chunk, kSmallestOutput});
      EXPECT_TRUE(got == want) << c.name << ", chunk " << chunk << ": want " << want.result
                               << ", got " << got.result;
    }
  }
  // Fixed text anchors the comparisons above, which only show that runs agree with each other. The
  // first "\0" clears the text "a" but keeps the count of 1 from \f: the first line is an empty
  // entry 0000, the second is owed to it as "<>", and the third is 0001.
  EXPECT_EQ(run_with("a\\f\\0\\0\\0", {}, {1, kSmallestOutput}).result.out,
            "<0000> \n<> \n<0001> \n");
  const std::string carries = run_with(many, {}, {whole, kSmallestOutput}).result.out;
  EXPECT_NE(carries.find("<9999> \n<10000> \n"), std::string::npos);
  EXPECT_TRUE(carries.ends_with("<99999> \n<100000> \n<100001> \n<100002> \n<100003> \n"
                                "<100004> \n"));
}

// Wherever the refills and the flushes fall, the output, the warnings and
// the failure are the same.
TEST(Convert, RefillsAndFlushesDoNotChangeTheOutcome) {
  std::string mixed;
  const char* const pieces[] = {"#ifdef demo\n", "#ifndef demo|x\n", "#else\n", "#endif\n",
                                "# not a directive\n", "#elsewhere\n", "\\X1{warned}\n",
                                "a\\f\\f\\0\\0\n", "\\0\\0\\0", "line\n", "\\a{3}x\n",
                                "cont\\\n inued\n", "\n\n"};
  // Since 7 and 13 share no factor, each 13 steps take every piece once, and i / 13 shifts the
  // order by one piece per round. The indices start 0, 7, 1, 8, so directives alternate with text
  // and meet different neighbours as the rounds go on.
  for (int i = 0; i < 3000; ++i) mixed += pieces[(i * 7 + i / 13) % std::size(pieces)];
  const std::string inputs[] = {
      Corpus::generate("typical", 300'000, 5),
      mixed,
      mixed + "#else\n#else\n",  // a failure after many lines
      mixed + std::string(5000, 'y') + "\n" + mixed,  // a line too long for the short path
  };
  // The smallest output buffer fills after every few lines; one a little
  // larger than a short line's room takes that room again and again between
  // flushes.
  const RunSetup setups[] = {{4096, kSmallestOutput}, {4096, 4200}, {7, kSmallestOutput},
                             {65536, 4200}};
  for (const std::string& input : inputs) {
    // Defining "demo" makes "#ifdef demo" hold and "#ifndef demo|x" fail, so the two runs keep
    // opposite sections of the same input.
    for (const std::vector<std::string>& symbols :
         {std::vector<std::string>{}, std::vector<std::string>{"demo"}}) {
      // The reference reads whole blocks and has a 262144-byte output buffer, so it refills and
      // flushes far less often than the setups it is compared with.
      const Outcome want = run_with(input, symbols, {Lexer::InputStream::kBlockSize, 1 << 18});
      // Guards against an empty comparison: if a conversion failed near its start, all setups
      // could agree without having tested much.
      ASSERT_GT(want.result.out.size(), 10'000u);
      for (const RunSetup& setup : setups) {
        const Outcome got = run_with(input, symbols, setup);
        EXPECT_TRUE(got == want) << "chunk " << setup.chunk << ", output " << setup.output
                                 << ", input of " << input.size() << " bytes, "
                                 << symbols.size() << " symbols: failure \""
                                 << got.result.failure << "\"";
      }
    }
  }
}

// Each line is written behind its marker as it is read; a line that turns
// out not to be written is taken back, marker and all, and the numbering
// goes on as if it had never been there.
TEST(Convert, LinesNotWrittenAreTakenBackWithTheirMarkers) {
  const std::string repeat = "\\a{100000}";
  std::string skipped_long = std::string("#ifdef x\n") + std::string(20000, 's') + "\n#endif\nb\n";
  const struct {
    const char* name;
    std::string input;
    std::string out;
    std::string failure;
  } cases[] = {
      {"cleared by \\0", "abc\\0\nnext\n", "<0000> \n<0001> next\n", ""},
      {"blank and comment-only", "a\n   \n\t\n{- c -}\n// x\n \\\n\nb\n", "<0000> a\n<0001> b\n",
       ""},
      {"a directive on a numbered marker", "#ifdef x\n#endif\nb\n", "<0000> b\n", ""},
      {"a directive on a continuation marker", "a\\f\n#ifdef x\n#endif\nb\nc\n",
       "<0000> a\\f\n<> b\n<0001> c\n", ""},
      {"a skipped section", "#ifdef x\nskipped\\a\\a\n#else\nc\\f\n#endif\nb\n",
       "<0000> c\\f\n<> b\n", ""},
      {"a skipped #else section", "#ifndef x\na\n#else\nno\\f\n#endif\nb\n", "<0000> a\n<0001> b\n",
       ""},
      {"a skipped line longer than the buffer", skipped_long, "<0000> b\n", ""},
      {"a skipped repeat", std::string("#ifdef x\n") + repeat + "\n#endif\nb\n", "<0000> b\n", ""},
      {"a long repeat, then cleared", std::string("x") + repeat + "y\\0\nz\nw\n",
       "<0000> \n<> z\n<> w\n", ""},
      {"a long repeat on a continuation, then cleared",
       std::string("a\\f\n") + repeat + "\\0\nb\nc\n", "<0000> a\\f\n<> \n<> b\n<> c\n", ""},
      {"a failing line", "a\n\\i1{x", "<0000> a\n", "lexing: empty token"},
      {"a failing directive", "a\n#else\nb\n", "<0000> a\n", "unexpected #else"},
      {"the end in a section", "a\n#ifdef x\nb\n", "<0000> a\n", "expected #else or #endif"},
  };
  for (const auto& c : cases) {
    for (const RunSetup& setup : {RunSetup{4096, kSmallestOutput}, RunSetup{1, 4200},
                                  RunSetup{4096, std::size_t{1} << 18}}) {
      const Outcome got = run_with(c.input, {}, setup);
      EXPECT_EQ(got.result, (Result{c.out, c.failure}))
          << c.name << ", chunk " << setup.chunk << ", output " << setup.output;
    }
  }
}

// A line's text is written into the output buffer behind its marker; one
// that does not fit where the buffer stands is moved to its start, and one
// longer than the whole buffer is gathered apart and written from there.
TEST(Convert, LinesAtTheOutputBuffersSize) {
  const std::string marker = "<0000> ";
  // The smallest buffer is flushed before every line; a larger one holds a
  // few lines before a line of its size, which must move.
  for (const std::size_t capacity : {kSmallestOutput, std::size_t{8192}}) {
    // Marker, text and line feed: one short of the buffer, the buffer
    // exactly, and one, two and many bytes more.
    for (const long over : {-1L, 0L, 1L, 2L, 64L, 65L, 4096L}) {
      const std::size_t text =
          static_cast<std::size_t>(static_cast<long>(capacity - marker.size() - 1) + over);
      const std::string line(text, 'x');
      for (const std::string& before :
           {std::string(), std::string("a\n"), std::string(3000, 'b') + "\n"}) {
        const std::string input = before + line + "\nz\n";
        std::string want;
        std::size_t number = 0;
        auto numbered = [&](const std::string& t) {
          char head[16];
          std::snprintf(head, sizeof head, "<%04zu> ", number++);
          want += head + t + "\n";
        };
        if (!before.empty()) numbered(before.substr(0, before.size() - 1));
        const std::string kept = want;
        numbered(line);
        numbered("z");
        // The same line as a directive's, which is taken back wherever its
        // text was moved to.
        const std::string directive = before + "#ifndef " + line + "\nz\n#endif\n";
        for (const std::size_t chunk : {std::size_t{4096}, std::size_t{7}}) {
          const Outcome got = run_with(input, {}, {chunk, capacity});
          EXPECT_TRUE(got.result == (Result{want, ""}))
              << "output " << capacity << ", text of " << text << " bytes after " << before.size()
              << ", chunk " << chunk << ": out of " << got.result.out.size() << " bytes, failure "
              << got.result.failure;
          const Outcome skipped = run_with(directive, {}, {chunk, capacity});
          EXPECT_TRUE(skipped.result ==
                      (Result{kept + (before.empty() ? "<0000> z\n" : "<0001> z\n"), ""}))
              << "directive of " << text << " bytes after " << before.size() << ", chunk " << chunk
              << ": out of " << skipped.result.out.size() << " bytes, failure "
              << skipped.result.failure;
        }
      }
    }
  }
}

// A failure in the middle of a line: the lines before it are all written,
// wherever the buffer was flushed, and nothing of the failing line.
TEST(Convert, AFailureMidLineWritesWhatPrecedesAndNothingOfTheLine) {
  std::string lines;
  std::string written;
  for (int i = 0; i < 300; ++i) {
    lines += "line " + std::to_string(i) + "\n";
    char head[16];
    std::snprintf(head, sizeof head, "<%04d> ", i);
    written += head + ("line " + std::to_string(i)) + "\n";
  }
  const std::string tails[] = {
      "text \\i1{unterminated",           // an argument the input ends in
      "text {- unterminated comment",     // a comment the input ends in
      "text \\g{a} no link\n",            // a gloss with no link
      std::string(10000, 't') + "\\i1{",  // a line longer than the buffer
      "\\a{100000}\\i1{",                 // a line holding a repeat kept as a count
  };
  for (const std::string& tail : tails) {
    for (const RunSetup& setup : {RunSetup{4096, kSmallestOutput}, RunSetup{3, 4200}}) {
      const Outcome got = run_with(lines + tail, {}, setup);
      EXPECT_TRUE(got.result == (Result{written, "lexing: empty token"}))
          << tail.substr(0, 20) << ", chunk " << setup.chunk << ": out of " << got.result.out.size()
          << " bytes, failure " << got.result.failure;
    }
  }
}

TEST(Convert, MatchDirective) {
  // The byte cases probe the gaps and ends of the letter ranges: 0xD7 (215) and 0xF7 (247) are no
  // letters and end the word, while 0xC0 (192), 0xD8 (216) and 0xFF (255) continue it and leave
  // plain text.
  const struct {
    std::string text;
    std::optional<Directive> expected;
  } cases[] = {
      {"#ifdef", Directive::kIfdef},     {"#ifndef", Directive::kIfndef},
      {"#else", Directive::kElse},       {"#endif", Directive::kEndif},
      {"#ifdef x", Directive::kIfdef},   {"#ifndef|x", Directive::kIfndef},
      {"#else9", Directive::kElse},      {"#endif_", Directive::kEndif},
      {"#else\xD7", Directive::kElse},   {"#else\xF7", Directive::kElse},
      {"#elsez", std::nullopt},          {"#else\xC0", std::nullopt},
      {"#else\xFF", std::nullopt},       {"#else\xD8", std::nullopt},
      {"#Else", std::nullopt},           {"#", std::nullopt},
      {"", std::nullopt},                {"ifdef", std::nullopt},
      {" #ifdef", std::nullopt},         {"#ifde", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(match_directive(c.text), c.expected) << c.text;
}

TEST(Convert, Lowercase) {
  EXPECT_EQ(lowercase("AZaz09_"), "azaz09_");
  // A capital moves up by 32, as 0xC0 to 0xE0. 0xD7 lies between the two capital ranges and 0xDF
  // just past the second, so both stay.
  EXPECT_EQ(lowercase("\xC0\xD6\xD7\xD8\xDE\xDF"), "\xE0\xF6\xD7\xF8\xFE\xDF");
  EXPECT_EQ(lowercase("\x82\x41"), "\x82\x61");  // byte by byte, pairs included
}

}  // namespace
}  // namespace Convert
