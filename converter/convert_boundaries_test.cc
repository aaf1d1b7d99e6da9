// The conversion where long runs, a window that moves and the limits of the
// codes meet: one table per kind of boundary, each run end to end through
// the conversion with its marker numbers, and fed whole, in odd-sized
// pieces and byte by byte (testing_convert.h). Every read lures the room
// after its bytes (byte_source.h), so a rule that reads past what the
// stream promised takes the lure for input and the table shows it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "converter/testing_convert.h"

namespace Convert {
namespace {

using Lexer::first_move;

// Runs of bare "\0" lines, taken many at a time and sixteen bytes at a time,
// broken by another byte at every place in a step of sixteen; each "\0" is
// still a line of its own, and what breaks the run is lexed as the rules
// say.
TEST(ConvertBoundaries, RunsOfClearedLinesBrokenByAnotherByte) {
  const struct {
    const char* name;
    std::string after;
    Lines lines;
  } breaks[] = {
      {"text", "x\n", {{0, "x"}}},
      {"a stray 0", "0\n", {{0, "0"}}},
      {"another code", "\\N\n", {{0, "\\r"}}},
      {"a repeat", "\\a\nz\n", {{1, "\\a"}, {0, "z"}}},
      {"a backslash before the pair", "\\\\0\n", {{0, ""}}},
      {"a lone backslash at the end", "\\", {{0, "\\"}}},
      {"a continuation", "\\\n y\n", {{0, "y"}}},
      {"a blank, then pairs", " \\0\\0\n", cleared(2)},
      {"a line end, then pairs", "\n\\0\\0x\n", cleared(2) + Lines{{0, "x"}}},
      {"a character holding the backslash", "\x82\\0\n", {{0, "\x82\\0"}}},
      {"a lead byte alone, then a pair", "\x82\x20\\0\n", cleared(1)},
  };
  const struct {
    const char* name;
    std::string before;
    Lines lines;  // those of the text before and of the first "\0"
  } starts[] = {
      {"at the start", "", cleared(1)},
      {"after text", "a", cleared(1)},
      {"owed to an entry", "\\f\\f", {{2, ""}}},
      {"after a blank", " ", cleared(1)},
  };
  std::vector<Case> cases;
  for (const std::size_t pairs : {9, 10, 16, 17, 23, 24, 25, 32, 33, 40, 1000}) {
    for (const auto& start : starts) {
      for (const auto& end : breaks) {
        const Lines lines = start.lines + cleared(pairs - 1) + end.lines;
        cases.push_back(lines_case(std::to_string(pairs) + " pairs " + start.name + ", then " +
                                       end.name,
                                   start.before + times("\\0", pairs) + end.after, lines));
      }
    }
  }
  check_table(cases);
}

// Blank and digit runs inside codes, and runs of "\0" lines, where the
// window moves rather than grows: after more than half a window of consumed
// text, each case starts a little before the read at which the window moves
// (a read that ends inside its run), so that a rule reading on across the
// move finds its bytes at new places. Pieces shorter than the runs put
// their ends, and those of what follows, at every place before a read's end.
TEST(ConvertBoundaries, RunsWhereTheWindowMoves) {
  constexpr std::size_t kRun = 150;
  std::string r;  // the blanks of a run
  for (std::size_t k = 0; k < kRun; ++k) r += k % 3 == 2 ? '\t' : ' ';
  const std::string spaces(kRun, ' ');
  // Leading zeros keep a repeat count small.
  const std::string d = std::string(kRun, '0') + "2";
  const std::string z = times("\\0", 300);
  const Lines b = {{0, "b"}};
  const Lines bcd = {{0, "b"}, {0, "c"}, {0, "d"}};
  const std::vector<Case> cases = {
      lines_case("\\i, blanks, digits", "\\i" + r + "1{a} x\nb\n", Lines{{0, "\\i:1{a} x"}} + b),
      lines_case("\\i, digits, blanks", "\\i1" + r + "{a}\nb\n", Lines{{0, "\\i:1{a}"}} + b),
      lines_case("\\i, long digits", "\\i" + d + "{a}\nb\n", Lines{{0, "\\i:" + d + "{a}"}} + b),
      lines_case("\\s, long digits, blanks", "\\s" + d + r + "{a}\nb\n", Lines{{0, "\\s{a}"}} + b),
      lines_case("\\i with no brace", "\\i" + r + d + r + "x\n",
                 {{0, "\\i" + spaces + d + spaces + "x"}}),
      lines_case("\\e", "\\e" + r + "{x}\nb\n", Lines{{0, "\\em{x}"}} + b),
      lines_case("\\w", "\\w" + r + "{x}\nb\n", Lines{{0, "\\wait{x}"}} + b),
      lines_case("\\e with no brace", "\\e" + r + "x\n", {{0, "\\e" + spaces + "x"}}),
      lines_case("\\a, blanks in braces", "\\a{" + r + "3" + r + "}\nb\nc\nd\ne\n",
                 Lines{{3, repeat_a(3)}} + bcd + Lines{{0, "e"}}),
      lines_case("\\a, long digits", "\\a{" + d + "}\nb\nc\nd\n", Lines{{2, repeat_a(2)}} + bcd),
      lines_case("\\a, blanks before the braces", "\\a" + r + "{2}\nb\nc\nd\n",
                 Lines{{2, repeat_a(2)}} + bcd),
      lines_case("\\a, digits with no close", "\\a{" + d + "x\nb\nc\nd\n",
                 Lines{{1, "\\a{" + d + "x"}} + bcd),
      lines_case("\\f, blanks", "\\f" + r + "{$s,$s}\nb\nc\nd\n", Lines{{1, "\\f{$s,$s}"}} + bcd),
      lines_case("\\f, blanks, no brace", "\\f" + r + "x\nb\nc\nd\n",
                 Lines{{1, "\\f" + spaces + "x"}} + bcd),
      lines_case("a gloss, blanks around the link", "\\g{w}" + r + "=" + r + "{m}\nb\n",
                 Lines{{0, "w"}} + b),
      lines_case("a tab and blanks, then a line end", "x\t" + r + "\nb\n", Lines{{0, "x"}} + b),
      lines_case("a tab and blanks, then a comment", "x\t" + r + "// c\nb\n", Lines{{0, "x"}} + b),
      lines_case("a tab and blanks, then text", "x\t" + r + "y\n", {{0, "x " + spaces + "y"}}),
      lines_case("a continuation", "x\\" + r + "\ny\n", {{0, "xy"}}),
      lines_case("\\0 lines, then text", z + "x\n", cleared(300) + Lines{{0, "x"}}),
      lines_case("\\0 lines, then a code", z + "\\N\n", cleared(300) + Lines{{0, "\\r"}}),
      lines_case("\\0 lines, then a backslash", z + "\\\\0\n", cleared(301)),
      lines_case("\\0 lines, then a stray 0", z + "0\n", cleared(300) + Lines{{0, "0"}}),
      lines_case("\\0 lines, then a lone backslash", z + "\\", cleared(300) + Lines{{0, "\\"}}),
  };
  constexpr Feed kMovingFeeds[] = {{"whole", kWhole}, {"pieces of 4093", 4093},
                                   {"pieces of 61", 61}, {"pieces of 7", 7}, {"byte by byte", 1}};
  for (const Feed& feed : kMovingFeeds) {
    // Where the case starts before the moving read: 72 bytes, and as many
    // more as place the case at every offset of a piece.
    const std::size_t shifts = feed.chunk <= 61 ? feed.chunk : 1;
    for (std::size_t shift = 0; shift < shifts; ++shift) {
      const std::uint64_t start = first_move(feed.chunk) - 72 - shift;
      // A comment line, which writes nothing, is the text consumed before.
      const std::string before = Lexer::comment_line(start);
      for (const Case& c : cases) {
        const std::string what = c.name + ", " + feed.name + ", " + std::to_string(shift) +
                                 " bytes earlier";
        const Conversion run = convert_checked(before + c.input, c.output, feed.chunk, what);
        EXPECT_EQ(run.failure, "") << what;
        EXPECT_EQ(run.verdict, "") << what;
        bool moved_inside = false;
        for (const std::uint64_t at : run.moves) {
          moved_inside = moved_inside || (at >= start && at < start + c.input.size());
        }
        EXPECT_TRUE(moved_inside) << what << ": the window did not move inside the case, so the "
                                  << "case no longer shows what it is for";
      }
    }
  }
}

// Repeat counts at the limit and past it, and repeats long enough to be
// kept as a count at the start of a line, followed by what may end it or
// take its blanks.
TEST(ConvertBoundaries, RepeatCountsAtTheLimit) {
  constexpr std::uint64_t kLimit = 1073741823;
  const Lines b = {{0, "b"}};
  const Lines bc = {{0, "b"}, {0, "c"}};
  const Lines once = Lines{{1, "\\a"}} + bc;
  const Lines kept = Lines{{33, repeat_a(33)}} + b;
  check_table({
      {"the limit", "\\a{1073741823}\nb\n", {{"<0000> "}, {"\\a", kLimit}, {"\n<> b\n"}}},
      lines_case("one more, with blanks", "\\a{ \t1073741824\t }x\nb\n",
                 Lines{{1, "\\ax"}} + b),
      lines_case("one more", "\\a{1073741824}\nb\nc\n", once),
      lines_case("the limit and a digit more", "\\a{10737418230}\nb\nc\n", once),
      lines_case("the limit and many digits more", "\\a{1073741823999999999999}\nb\nc\n", once),
      lines_case("one more, with leading zeros", "\\a{00001073741824}\nb\nc\n", once),
      lines_case("past 32 bits", "\\a{4294967298}\nb\nc\n", once),
      lines_case("past 64 bits", "\\a{18446744073709551618}\nb\nc\n", once),
      lines_case("many leading zeros", "\\a{0000000000000000033}\nb\n", kept),
      lines_case("kept, then a tab and text", "\\a{33}\tx\nb\n",
                 Lines{{33, repeat_a(33) + " x"}} + b),
      lines_case("kept, then blanks and a line end", "\\a{33} \t \nb\n", kept),
      lines_case("kept, then a tab and a line end", "\\a{33}\t\nb\n", kept),
      lines_case("kept, then a comment", "\\a{33}//c\nb\n", kept),
      lines_case("kept, then blanks and a comment", "\\a{33} \t// c\nb\n", kept),
      lines_case("kept, then a line end", "\\a{33}\nb\n", kept),
      lines_case("kept, then CR LF", "\\a{33}\r\nb\n", kept),
      lines_case("kept, then a braced comment", "\\a{33}{- c -}\nb\n", kept),
      lines_case("kept, then a braced comment, blanks and text", "\\a{33}{- c -} \tx\nb\n",
                 Lines{{33, repeat_a(33) + "  x"}} + b),
      lines_case("kept, then a continuation", "\\a{33}\\\n  x\nb\n",
                 Lines{{33, repeat_a(33) + "  x"}} + b),
      lines_case("kept, then \\0", "\\a{33}\\0\nb\n", Lines{{33, ""}} + b),
      lines_case("kept after leading blanks", " \t\\a{33} x\nb\n",
                 Lines{{33, repeat_a(33) + " x"}} + b),
      lines_case("kept, blanks at the end of the input", "\\a{33} \t", {{33, repeat_a(33) + "  "}}),
      lines_case("two kept, then a tab", "\\a{33}\\a{40}\t\nb\n", Lines{{73, repeat_a(73)}} + b),
      lines_case("a hundred, then blanks and text", "\\a{100} \tx\nb\n",
                 Lines{{100, repeat_a(100) + "  x"}} + b),
      lines_case("the longest one written out, then a tab", "\\a{32}\t\nb\n",
                 Lines{{32, repeat_a(32)}} + b),
  });
}

// "\f{...}" counts the words that are exactly "$s", next to words that
// only begin with it or hold it; each case is followed by enough lines for
// the markers to show the count.
TEST(ConvertBoundaries, FormatWordCounts) {
  const struct {
    const char* name;
    std::string argument;
    std::string text;  // the argument as written out
    std::int64_t dollar_s;  // its words that are "$s"
  } cases[] = {
      {"$s, then $sx", "$s,$sx", "$s,$sx", 1},
      {"$sx, then $s", "$sx,$s,$s", "$sx,$s,$s", 2},
      {"$ss among $s", "$ss $s $s $s", "$ss $s $s $s", 3},
      {"$s$s, then $s", "$s$s,$s", "$s$s,$s", 1},
      {"x$s among $s", "x$s,$s;$s", "x$s,$s;$s", 2},
      {"only $sx", "$sx", "$sx", 0},
      {"only $s$s", "$s$s", "$s$s", 0},
      {"$s$s$s among $s", "$s$s$s.$s.$s$s.$s", "$s$s$s.$s.$s$s.$s", 2},
      {"$ and $s$", "$s $ $s$", "$s $ $s$", 1},
      {"s$s", "s$s,$s", "s$s,$s", 1},
      {"$S", "$S,$s", "$S,$s", 1},
      {"a dash between", "$s-$s", "$s-$s", 2},
      {"blanks around", " $s \t$s ", " $s \t$s ", 2},
      {"a comment joins two", "$s{- c -}$s", "$s$s", 0},
      {"an escaped brace between", "$s\\}$s", "$s}$s", 2},
      {"line ends between", "$s,\n$s$s,\r\n$s", "$s,\n$s$s,\r\n$s", 2},
      {"a brace as a trail byte", "$s\x82}$s", "$s\x82}$s", 1},
      {"many, mixed", times("$s,$sx,", 6), times("$s,$sx,", 6), 6},
  };
  const Lines after = {{0, "l1"}, {0, "l2"}, {0, "l3"}, {0, "l4"}, {0, "l5"}, {0, "l6"}, {0, "l7"}};
  std::vector<Case> table;
  for (const auto& c : cases) {
    const std::int64_t count = c.dollar_s >= 1 ? c.dollar_s - 1 : 0;
    table.push_back(lines_case(c.name, "\\f{" + c.argument + "}\nl1\nl2\nl3\nl4\nl5\nl6\nl7\n",
                               Lines{{count, "\\f{" + c.text + "}"}} + after));
  }
  // After text, and after a repeat kept as a count: only the argument's own
  // words count.
  std::string many_after;
  Lines many_lines;
  for (int k = 1; k <= 45; ++k) {
    std::string line = "l";
    line += std::to_string(k);
    many_after += line;
    many_after += '\n';
    many_lines.push_back({0, line});
  }
  table.push_back(lines_case("after text", "$s \\f{$s,$s}\n" + many_after,
                             Lines{{1, "$s \\f{$s,$s}"}} + many_lines));
  table.push_back(lines_case("after a kept repeat", "\\a{40}\\f{$s,$sx,$s,$s}\n" + many_after,
                             Lines{{42, repeat_a(40) + "\\f{$s,$sx,$s,$s}"}} + many_lines));
  check_table(table);
}

}  // namespace
}  // namespace Convert
