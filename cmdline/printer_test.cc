#include "cmdline/printer.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cmdline/testing_display.h"

namespace Razez {
namespace {

using PrinterTest = DisplayTest;

std::string repeat(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

TEST_F(PrinterTest, ScreenWidthReadsColumns) {
  struct Case {
    const char* columns;
    std::int64_t width;
  } const cases[] = {
      {nullptr, 80},    {"abc", 80}, {"", 80}, {"40", 40}, {"0x28", 40}, {"0o50", 40},
      {"0b101000", 40}, {"4_0", 40}, {"0", 0}, {"-5", -5}, {"40 ", 80},  {"1e3", 80},
  };
  for (const Case& c : cases) {
    columns(c.columns);
    EXPECT_EQ(screen_width(), c.width) << "COLUMNS=" << (c.columns ? c.columns : "(unset)");
  }
}

// Each row starts from the start-up state and applies the settings in order.
TEST_F(PrinterTest, WidthSettingRules) {
  struct Case {
    std::vector<std::int64_t> settings;
    std::int64_t width;
    std::int64_t max_indent;
  } const cases[] = {
      {{}, 78, 68},       {{80}, 80, 68},
      {{68}, 68, 68},     {{67}, 67, 57},
      {{40}, 40, 30},     {{20}, 20, 10},
      {{10}, 10, 5},      {{4}, 4, 2},
      {{3}, 3, 1},        {{2}, 2, 1},
      {{1}, 1, 1},        {{0}, 78, 68},
      {{-5}, 78, 68},     {{2000000000}, kMaxWidth, 68},
      {{40, 40}, 40, 30}, {{40, 80}, 80, 30},  // M never grows back
      {{40, 0}, 40, 30},  {{80, 10}, 10, 5},
  };
  for (const Case& c : cases) {
    reset_display();
    std::string name;
    for (std::int64_t v : c.settings) {
      set_width(v);
      name += std::to_string(v) + " ";
    }
    EXPECT_EQ(width(), c.width) << "settings: " << name;
    EXPECT_EQ(max_indent(), c.max_indent) << "settings: " << name;
  }
}

TEST(SplitStringTest, Tokens) {
  using K = TokenKind;
  struct Case {
    std::string_view text;
    std::vector<Token> tokens;
  } const cases[] = {
      {"", {}},
      {"word", {{K::kWord, "word"}}},
      {"a b", {{K::kWord, "a"}, {K::kBlank, " "}, {K::kWord, "b"}}},
      {"a \tb", {{K::kWord, "a"}, {K::kBlank, " "}, {K::kBlank, "\t"}, {K::kWord, "b"}}},
      {"a\nb", {{K::kWord, "a"}, {K::kNewline, "\n"}, {K::kWord, "b"}}},
      {" \n ", {{K::kBlank, " "}, {K::kNewline, "\n"}, {K::kBlank, " "}}},
      {"x\ry\v", {{K::kWord, "x\ry\v"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(split_string(c.text), c.tokens) << "text: \"" << c.text << "\"";
  }
}

struct MessageCase {
  const char* columns;
  std::string text;
  std::string expected;
};

// Prints each case's text with `print` on a fresh display stream and
// compares what the expected stream received; the other stays empty.
void expect_messages(const std::vector<MessageCase>& cases, void (*print)(std::string_view),
                     bool on_stderr) {
  for (const MessageCase& c : cases) {
    reset_display();
    DisplayTest::columns(c.columns);
    std::ostringstream out;
    std::ostringstream err;
    set_streams(&out, &err);
    print(c.text);
    const std::string where =
        std::string("COLUMNS=") + (c.columns ? c.columns : "(unset)") + " text: \"" + c.text + "\"";
    EXPECT_EQ((on_stderr ? err : out).str(), c.expected) << where;
    EXPECT_EQ((on_stderr ? out : err).str(), "") << where;
    EXPECT_EQ(current_column(), 0) << where;
  }
  set_streams(nullptr, nullptr);  // the local streams are gone
}

TEST_F(PrinterTest, PrintMsgLayout) {
  const std::string a38 = repeat('a', 38);
  const std::string b38 = repeat('b', 38);
  const std::string b39 = repeat('b', 39);
  const std::string a25 = repeat('a', 25);
  const std::string b25 = repeat('b', 25);
  const std::string c26 = repeat('c', 26);
  const std::vector<MessageCase> cases = {
      {nullptr, "", "  \n"},
      {nullptr, "hello world", "  hello world\n"},
      {"80", a38 + " " + b39, "  " + a38 + "\n  " + b39 + "\n"},
      {nullptr, "tab\tand  two", "  tab and  two\n"},
      // 77 characters fit one line of 79; 78 wrap before the last word.
      {nullptr, a38 + " " + b38, "  " + a38 + " " + b38 + "\n"},
      {nullptr, a38 + " " + b39, "  " + a38 + "\n  " + b39 + "\n"},
      {nullptr, a25 + " " + b25 + " " + c26, "  " + a25 + " " + b25 + "\n  " + c26 + "\n"},
      {nullptr, "line one\nline two", "  line one\n  line two\n"},
      {nullptr, "m\nStack Trace:\nf\n   g", "  m\n  Stack Trace:\n  f\n     g\n"},
      {nullptr, "trailing\n", "  trailing\n  \n"},
      // A word wider than the line runs past it.
      {"10", repeat('x', 30) + " y", "  " + repeat('x', 30) + "\n  y\n"},
      {"10", "aaa bbb ccc ddd", "  aaa bbb\n  ccc ddd\n"},
      // Right after a break, further blanks are plain spaces.
      {"10", "aaaaaaa  bb", "  aaaaaaa\n   bb\n"},
      {"20", "first line\nsecond line that wraps", "  first line\n  second line that\n  wraps\n"},
      // The words after a newline do not count against the blank before it.
      {"12", "aaa bbb\nccc", "  aaa bbb\n  ccc\n"},
      {"40", "Lexbridge 1.45: converts Morvel-format resource files to the Tessary format",
       "  Lexbridge 1.45: converts\n  Morvel-format resource files to the\n  Tessary format\n"},
      // 40 columns exactly is not less than the room: the last word wraps.
      {"40", "Copyright (C) 2006 the Tessary authors",
       "  Copyright (C) 2006 the Tessary\n  authors\n"},
      {"40", "Copyright (C) 2006 the Tessary author", "  Copyright (C) 2006 the Tessary author\n"},
      // COLUMNS 0 and garbage: 0 keeps the start-up 78, garbage means 80.
      {"0", a38 + " " + repeat('b', 37), "  " + a38 + "\n  " + repeat('b', 37) + "\n"},
      {"abc", a38 + " " + repeat('b', 37), "  " + a38 + " " + repeat('b', 37) + "\n"},
      // Width 68 applies to the first message already.
      {"68", repeat('a', 30) + " " + repeat('b', 35),
       "  " + repeat('a', 30) + "\n  " + repeat('b', 35) + "\n"},
      // Narrow widths: M below 2 moves continuation lines to column 1.
      {"1", "ab cd", "  ab\n cd\n"},
      {"3", "ab cd\nef", "  ab\n cd\n ef\n"},
      {"4", "ab cd", "  ab\n  cd\n"},
      {"1000000000000", repeat('w', 500) + " " + repeat('v', 500),
       "  " + repeat('w', 500) + " " + repeat('v', 500) + "\n"},
  };
  expect_messages(cases, &print_msg, false);
}

TEST_F(PrinterTest, WarningsGoToStandardError) {
  const std::vector<MessageCase> cases = {
      {nullptr, "x", "  Warning: x.\n"},
      {"40", "only the first specified symbol name will be used",
       "  Warning: only the first specified\n  symbol name will be used.\n"},
      {"20", "a\nb", "  Warning: a\n  b.\n"},
  };
  expect_messages(cases, &sysWarning, true);
  expect_messages({{nullptr, "plain", "  plain\n"}}, &cliWarning, true);
}

TEST_F(PrinterTest, CliWarningPointsBackAtStandardOutput) {
  use_stderr();
  cliWarning("first");
  print_msg("second");
  EXPECT_EQ(take_err(), "  first\n");
  EXPECT_EQ(take_out(), "  second\n");
}

TEST_F(PrinterTest, NestedParagraphRightOfMaxIndentBreaksFirst) {
  const std::string wide = repeat('w', 70);
  // The outer message is wrapped (2 + 70 + 8 columns reach 80), so the inner
  // paragraph, which would begin at column 72 > 68, moves to column 2.
  openblk(2, 0);
  write_text(wide);
  open_paragraph(0, OneLine::kIfFits);
  prettily("aa bb cc");
  close_paragraph();
  end_line_and_flush();
  EXPECT_EQ(take_out(), "  " + wide + "\n  aa bb cc\n");

  // When the outer message fits on one line nothing moves.
  openblk(2, 0);
  write_text(wide);
  open_paragraph(0, OneLine::kIfFits);
  prettily("x");
  close_paragraph();
  end_line_and_flush();
  EXPECT_EQ(take_out(), "  " + wide + "x\n");
}

TEST_F(PrinterTest, DescriptionParagraphMayFillTheLastColumn) {
  columns("20");
  // At column 10 the room is 10: a 10-column description stays whole in a
  // description paragraph, but not in a message paragraph.
  openblk(2, 0);
  write_text("12345678");
  open_paragraph(0, OneLine::kIfFits);
  prettily("abcd efghi");
  close_paragraph();
  end_line_and_flush();
  EXPECT_EQ(take_out(), "  12345678abcd efghi\n");

  openblk(2, 0);
  write_text("12345678");
  open_paragraph(0, OneLine::kIfShorter);
  prettily("abcd efghi");
  close_paragraph();
  end_line_and_flush();
  EXPECT_EQ(take_out(), "  12345678abcd\n          efghi\n");
}

TEST_F(PrinterTest, ColumnStops) {
  openblk(2, 0);
  set_column_stop();
  write_spaces(3);
  set_column_stop();
  write_text("ab");
  move_to_next_stop();  // none right of column 7: new line at the first stop
  write_text("x");
  move_to_next_stop();
  write_text("y");
  start_row();
  write_text("z");
  end_line_and_flush();
  EXPECT_EQ(take_out(), "     ab\n  x  y\n  z\n");
}

TEST_F(PrinterTest, TextHeldBackUntilTheLineEnds) {
  openblk(2, 0);
  prettily("pending");
  EXPECT_EQ(out_.str(), "");
  flush_display();
  EXPECT_EQ(take_out(), "  pending");
  EXPECT_EQ(current_column(), 9);
  end_line_and_flush();
  EXPECT_EQ(take_out(), "\n");
}

// The words of `text` in order, as the layout must keep them.
std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  for (const Token& t : split_string(text)) {
    if (t.kind == TokenKind::kWord) words.emplace_back(t.text);
  }
  return words;
}

// Random texts at many widths: the layout keeps every word in order, starts
// every line with the indentation, and keeps wrapped lines inside the width
// unless a line holds a single word.
TEST_F(PrinterTest, RandomTextsKeepWordsAndWidth) {
  std::mt19937 random(20261221);
  const char alphabet[] = {'a', 'b', ' ', ' ', ' ', '\t', '\n', '\xff', '\0', '\r'};
  const char* widths[] = {"1",  "2",  "3",  "4", "5",  "7",   "10",         "40",
                          "67", "68", "80", "0", "-3", "abc", "1000000009", "99999999999"};
  for (int round = 0; round < 3000; ++round) {
    const char* width_text = widths[random() % std::size(widths)];
    reset_display();
    columns(width_text);
    std::string text;
    const std::size_t length = random() % 120;
    for (std::size_t i = 0; i < length; ++i) {
      const std::size_t k = random() % (std::size(alphabet) + 3);
      text += k < std::size(alphabet) ? alphabet[k] : 'a';
    }
    std::ostringstream out;
    set_streams(&out, &err_);
    print_msg(text);
    const std::string printed = out.str();
    const std::string where =
        std::string("COLUMNS=") + width_text + " round " + std::to_string(round);
    ASSERT_FALSE(printed.empty()) << where;
    ASSERT_EQ(printed.back(), '\n') << where;
    ASSERT_EQ(words_of(printed), words_of(text)) << where;

    const std::int64_t w = width();
    const std::string indent(static_cast<std::size_t>(std::min<std::int64_t>(2, max_indent())),
                             ' ');
    std::istringstream lines(printed);
    std::string line;
    bool first = true;
    while (std::getline(lines, line)) {
      ASSERT_EQ(line.substr(0, first ? 2 : indent.size()), first ? "  " : indent) << where;
      if (static_cast<std::int64_t>(line.size()) > w - 1) {
        EXPECT_LE(words_of(line).size(), 1u) << where << " line: \"" << line << "\"";
      }
      first = false;
    }
  }
}

}  // namespace
}  // namespace Razez
