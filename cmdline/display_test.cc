/*
 * Compares whole screens, character by character, with the layout expected at chosen widths.
 * ScreenTest supplies a program record and an option table; a test sets the width with columns,
 * writes a screen and reads it back through take_out, with options_of doing this for a table
 * alone. The functions that exit run in a child process under EXPECT_EXIT, with output streams
 * that refuse data to check the failure path. A final random test checks rules that hold for every
 * table instead of exact text.
 */
#include "cmdline/display.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cmdline/testing_display.h"

namespace Razez {
namespace {

std::string sp(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// Joins lines, each followed by a newline.
std::string lines(std::initializer_list<std::string> all) {
  std::string text;
  for (const std::string& line : all) text += line + "\n";
  return text;
}

// The converter's record and option table.
class ScreenTest : public DisplayTest {
 protected:
  ScreenTest() {
    app_ = default_app();
    app_.name = "Lexbridge";
    app_.exe_name = "lexbridge";
    app_.version = 1.45;
    app_.description = "converts Morvel-format resource files to the Tessary format";
    app_.usage = "<options>";
    table_ = {
        Opt{{"", "help", "", "display this usage information", [] {}, {}}},
        Opt{{"", "version", "", "display Lexbridge version information", [] {}, {}}},
        Separator{},
        Opt{{"-g", "glosses", "", "don't strip gloss codes", [] {}, {}}},
        Opt{{"-d", "define", "SYM", "define SYM for #ifdef tests", {}, [](const std::string&) {}}},
    };
  }

  // What display_options writes for `table`.
  std::string options_of(const opt_table& table) {
    // Drops output left from an earlier step, so that the result holds this table alone.
    take_out();
    display_options(table);
    return take_out();
  }

  app_info app_;
  opt_table table_;
};

// Each gap fills up to the next stop: 9 spaces, "--help" (6) and 8 more reach column 23. An empty
// message still shows the two-space indentation.
TEST_F(ScreenTest, HelpAtDefaultWidth) {
  write_help_screen(app_, table_);
  EXPECT_EQ(take_out(),
            lines({
                "  Lexbridge 1.45: converts Morvel-format resource files to the Tessary format",
                "  Copyright (C) 2006 the Tessary authors",
                "  ",
                "  Usage: lexbridge <options>",
                sp(24),
                sp(9) + "--help" + sp(8) + "display this usage information",
                sp(9) + "--version" + sp(5) + "display Lexbridge version information",
                sp(24),
                "  -g" + sp(5) + "--glosses" + sp(5) + "don't strip gloss codes",
                "  -d SYM --define=SYM  define SYM for #ifdef tests",
            }));
  EXPECT_EQ(take_err(), "");
}

// From column 23 a description has 17 columns. "display Lexbridge" is exactly 17 long and would
// reach the last column with more text to follow, so the line breaks after "display". The version
// block wraps as well, back to column 2.
TEST_F(ScreenTest, HelpAtWidth40) {
  columns("40");
  write_help_screen(app_, table_);
  EXPECT_EQ(take_out(), lines({
                            "  Lexbridge 1.45: converts",
                            "  Morvel-format resource files to the",
                            "  Tessary format",
                            "  Copyright (C) 2006 the Tessary",
                            "  authors",
                            "  ",
                            "  Usage: lexbridge <options>",
                            sp(24),
                            sp(9) + "--help" + sp(8) + "display this",
                            sp(23) + "usage",
                            sp(23) + "information",
                            sp(9) + "--version" + sp(5) + "display",
                            sp(23) + "Lexbridge",
                            sp(23) + "version",
                            sp(23) + "information",
                            sp(24),
                            "  -g" + sp(5) + "--glosses" + sp(5) + "don't strip",
                            sp(23) + "gloss codes",
                            "  -d SYM --define=SYM  define SYM for",
                            sp(23) + "#ifdef tests",
                        }));
}

TEST_F(ScreenTest, HelpAtWideColumns) {
  // The width may be written in hexadecimal: 1 * 256 + 2 * 16 + 12.
  columns("0x12c");  // 300
  app_.description += ", " + std::string(60, 'x');
  table_.insert(table_.begin(), Text{"Options:"});
  // An empty description hides this option. Its long cell "--secret" (8) is shorter than the 12
  // already needed, so the columns stay put.
  table_.push_back(Opt{{"-s", "secret", "", "", [] {}, {}}});
  // The 201 characters start at column 23 and end at 224, well inside 300.
  table_.push_back(
      Opt{{"-w", "wide", "", std::string(100, 'w') + " " + std::string(100, 'v'), [] {}, {}}});
  write_help_screen(app_, table_);
  EXPECT_EQ(take_out(),
            lines({
                "  " + app_.name + " 1.45: " + app_.description,
                "  Copyright (C) 2006 the Tessary authors",
                "  ",
                "  Usage: lexbridge <options>",
                sp(24),
                "  Options:",
                sp(9) + "--help" + sp(8) + "display this usage information",
                sp(9) + "--version" + sp(5) + "display Lexbridge version information",
                sp(24),
                "  -g" + sp(5) + "--glosses" + sp(5) + "don't strip gloss codes",
                "  -d SYM --define=SYM  define SYM for #ifdef tests",
                "  -w     --wide" + sp(8) + std::string(100, 'w') + " " + std::string(100, 'v'),
            }));
}

// At 30 columns M is 20, left of the description column 23: each description
// starts on the next line at column 2.
TEST_F(ScreenTest, DescriptionsRightOfMaxIndentMoveToTheNextLine) {
  columns("30");
  // The separator's blank cell moves down like any description: 23 spaces, then a line of 3, the
  // indentation of 2 plus the blank itself.
  EXPECT_EQ(options_of(table_), lines({
                                    sp(24),
                                    sp(9) + "--help" + sp(8),
                                    "  display this usage",
                                    "  information",
                                    sp(9) + "--version" + sp(5),
                                    "  display Lexbridge version",
                                    "  information",
                                    sp(23),
                                    sp(3),
                                    "  -g" + sp(5) + "--glosses" + sp(5),
                                    "  don't strip gloss codes",
                                    "  -d SYM --define=SYM  ",
                                    "  define SYM for #ifdef tests",
                                }));
}

TEST_F(ScreenTest, WideColumnsKeepLongDescriptionsWhole) {
  std::string description;
  // Ten words of nine letters with nine blanks between them: 99 characters.
  for (int i = 0; i < 10; ++i) description += (i ? " " : "") + std::string("abcdefghi");
  const opt_table table = {Opt{{"-l", "long", "", description, [] {}, {}}}};
  columns("200");
  EXPECT_EQ(options_of(table), lines({sp(14), "  -l --long  " + description}));
  // At the default width six words fit: 6 * 9 + 5 = 59 characters, ending at 13 + 59 = 72. A
  // seventh would end at 82, so the second line starts at offset 60, past the blank at 59.
  columns(nullptr);
  EXPECT_EQ(options_of(table), lines({
                                   sp(14),
                                   "  -l --long  " + description.substr(0, 59),
                                   sp(13) + description.substr(60),
                               }));
}

// The "-d SYM --define=SYM" row in each table fixes the description column at 23, which leaves 17
// columns. It also shows where the next row starts after each description. "abcdefgh ijklmnop"
// fills the 17 exactly and stays on one line; with " q" added it must wrap, and then "ijklmnop"
// may no longer touch the last column.
TEST_F(ScreenTest, DescriptionBoundaries) {
  const auto x = std::string(17, 'x');
  const auto y = std::string(8, 'y');
  const auto z = std::string(8, 'z');
  columns("40");
  struct Case {
    std::string description;
    std::string row;  // the lines after the header and before the -d row
  } const cases[] = {
      // A description may end in the last column when it is not wrapped...
      {"abcdefgh ijklmnop", "  -g     --glosses     abcdefgh ijklmnop\n"},
      {"abcdefgh ijklmnop q", "  -g     --glosses     abcdefgh\n" + sp(23) + "ijklmnop q\n"},
      // ...but a wrapped one breaks before a word that would reach it.
      {x + " " + y + " " + z,
       "  -g     --glosses     " + x + "\n" + sp(23) + y + "\n" + sp(23) + z + "\n"},
      // A newline continues at the description column; a final one leaves a
      // line of indentation before the next row.
      {"first\nsecond", "  -g     --glosses     first\n" + sp(23) + "second\n"},
      {"x\n", "  -g     --glosses     x\n" + sp(23) + "\n"},
      {"tab\there", "  -g     --glosses     tab here\n"},
  };
  for (const Case& c : cases) {
    const opt_table table = {
        Opt{{"-g", "glosses", "", c.description, [] {}, {}}},
        Opt{{"-d", "define", "SYM", "d", {}, [](const std::string&) {}}},
    };
    EXPECT_EQ(options_of(table), sp(24) + "\n" + c.row + "  -d SYM --define=SYM  d\n")
        << "description: \"" << c.description << "\"";
  }
}

// With ms = 2 and ml = 5 the descriptions start at 12 and the header has 13 spaces. The hidden
// option moves them to 2 + 29 + 5 = 36 and the header to 37. Had "-h ARG" counted, ms would be 6
// and everything would shift by four more.
TEST_F(ScreenTest, HiddenOptionWidensTheLongColumn) {
  const opt_table visible = {
      Opt{{"-a", "all", "", "show all", [] {}, {}}},
      Opt{{"-b", "", "", "bee", [] {}, {}}},
  };
  EXPECT_EQ(options_of(visible), lines({sp(13), "  -a --all  show all", "  -b" + sp(8) + "bee"}));

  opt_table with_hidden = visible;
  with_hidden.insert(with_hidden.begin() + 1,
                     Opt{{"-h", "a-very-long-hidden-name", "ARG", "", [] {}, {}}});
  // ml grows from 5 to 29 ("--a-very-long-hidden-name=ARG"); "-h ARG" does not count.
  EXPECT_EQ(options_of(with_hidden),
            lines({sp(37), "  -a --all" + sp(26) + "show all", "  -b" + sp(32) + "bee"}));
}

// "--zed=Z" (7) puts the descriptions at column 14. A Text row ends by indenting a new line by two
// spaces; an option or separator row continues on that line, but another Text row or the end of
// the table leaves it as a line of its own. Double blanks in a Text are kept.
TEST_F(ScreenTest, TextAndSeparatorRows) {
  const opt_table table = {
      Text{"Intro:"},
      Opt{{"-a", "all", "", "show all", [] {}, {}}},
      Text{"Mid one"},
      Text{"Mid two"},
      Separator{},
      Opt{{"", "zed", "Z", "zed it", {}, [](const std::string&) {}}},
      Text{"End  with  blanks"},
  };
  EXPECT_EQ(options_of(table), lines({
                                   sp(15),
                                   "  Intro:",
                                   "  -a --all    show all",
                                   "  Mid one",
                                   "  ",
                                   "  Mid two",
                                   sp(15),
                                   "     --zed=Z  zed it",
                                   "  End  with  blanks",
                                   "  ",
                               }));
}

// No option has a long name, so ml is 0 and the stops are 2, 5 and 7, behind a header of 8 spaces.
TEST_F(ScreenTest, TextRowWithNewlinesKeepsEachLineAtColumn2) {
  const opt_table table = {Text{"a\nb"}, Opt{{"-x", "", "", "y", [] {}, {}}}};
  EXPECT_EQ(options_of(table), lines({sp(8), "  a", "  b", "  -x   y"}));
}

TEST_F(ScreenTest, OptionWithoutNames) {
  const opt_table table = {Opt{{"", "", "", "nameless", [] {}, {}}}};
  EXPECT_EQ(options_of(table), lines({sp(6), sp(5) + "nameless"}));
}

// An empty table writes nothing, not even the header line, and the help screen then ends after the
// version block.
TEST_F(ScreenTest, EmptyTable) {
  EXPECT_EQ(options_of({}), "");
  write_help_screen(app_, {});
  EXPECT_EQ(take_out(),
            lines({
                "  Lexbridge 1.45: converts Morvel-format resource files to the Tessary format",
                "  Copyright (C) 2006 the Tessary authors",
            }));
}

TEST_F(ScreenTest, VersionBlock) {
  struct Case {
    double version;
    int revised_year;
    std::string revised_by;
    std::string expected;
  } const cases[] = {
      {1.0, -1, "", "  program 1.00: a program\n  Copyright (C) 2006 the Tessary authors\n"},
      {1.005, 0, "someone",
       "  program 1.00: a program\n  Copyright (C) 2006 the Tessary authors\n"},
      {2.999, 2010, "", "  program 3.00: a program\n  Copyright (C) 2006 the Tessary authors\n"},
      {12.5, 2010, "someone else",
       "  program 12.50: a program\n  Copyright (C) 2006 the Tessary authors\n"
       "  Revised 2010 by someone else\n"},
  };
  for (const Case& c : cases) {
    app_info app = default_app();
    app.version = c.version;
    app.revised_year = c.revised_year;
    app.revised_by = c.revised_by;
    display_version(app);
    EXPECT_EQ(take_out(), c.expected) << c.version << " " << c.revised_year;
  }
}

TEST_F(ScreenTest, UsageScreens) {
  // The usage screen stops at the newline, while the help screen shows both lines, the second one
  // indented like the first.
  app_.usage = "<options>\n<more options>";
  write_usage_screen(app_);
  EXPECT_EQ(take_out(),
            lines({
                "  Lexbridge 1.45: converts Morvel-format resource files to the Tessary format",
                "  Copyright (C) 2006 the Tessary authors",
                "  ",
                "  Usage: lexbridge <options>",
                "  ",
                "  Type 'lexbridge --help' for detailed usage information.",
            }));
  // A lone separator gives ms = ml = 0, so the header and the separator row are both 6 spaces
  // wide.
  write_help_screen(app_, {Separator{}});
  EXPECT_EQ(take_out(),
            lines({
                "  Lexbridge 1.45: converts Morvel-format resource files to the Tessary format",
                "  Copyright (C) 2006 the Tessary authors",
                "  ",
                "  Usage: lexbridge <options>",
                "  <more options>",
                sp(6),
                sp(6),
            }));
}

// The option table has to follow the stream switch just as the messages do, or one screen would be
// split across two streams.
TEST_F(ScreenTest, ScreensFollowTheDisplayStream) {
  use_stderr();
  write_help_screen(app_, table_);
  EXPECT_EQ(take_out(), "");
  EXPECT_NE(take_err().find("  -d SYM --define=SYM  define SYM for #ifdef tests\n"),
            std::string::npos);
}

using ScreenDeathTest = ScreenTest;

// These functions do not return, so EXPECT_EXIT runs each call in a child process and checks its
// exit status. The suite name ends in DeathTest because googletest runs such suites ahead of the
// others.
TEST_F(ScreenDeathTest, HelpAndUsageExitWithStatus0) {
  EXPECT_EXIT(display_help(app_, table_), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(display_help(app_, {}), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(display_usage(app_), testing::ExitedWithCode(0), "");
}

// A stream that refuses every byte, as a full disk does.
class FullBuffer : public std::streambuf {
 protected:
  // The class sets up no buffer space, so each byte arrives here. Returning eof makes the stream
  // fail, and errno carries the reason as it would after a refused system write.
  int_type overflow(int_type) override {
    errno = ENOSPC;
    return traits_type::eof();
  }
};

TEST_F(ScreenDeathTest, FailedOutputIsNotSuccess) {
  FullBuffer full;
  std::ostream out(&full);
  set_streams(&out, &err_);
  // Copied into a string, because a later strerror call may overwrite the text it returned.
  const std::string expected = std::strerror(ENOSPC);
  // Runs in the child process. It prints to the real std::cerr, which EXPECT_EXIT matches against,
  // and not to the captured err_. Status 2 sets the raised error apart from the normal exit with
  // 0.
  auto report = [](auto&& screen) {
    try {
      screen();
    } catch (const SysError& e) {
      std::cerr << e.printed_form();
      std::_Exit(2);
    }
  };
  // The doubled backslashes make the parentheses literal in the regular expression.
  EXPECT_EXIT(report([&] { display_help(app_, table_); }), testing::ExitedWithCode(2),
              "Sys_error\\(\"" + expected + "\"\\)");
  EXPECT_EXIT(report([&] { display_usage(app_); }), testing::ExitedWithCode(2),
              "Sys_error\\(\"" + expected + "\"\\)");
  // display_version returns to its caller, so its error can be caught here without a child
  // process.
  EXPECT_THROW(display_version(app_), SysError);
}

// An ofstream collects bytes before writing them, so the refusal may show only when check_output
// flushes. FullBuffer refuses at the write itself and does not take that path.
TEST_F(ScreenDeathTest, HelpToDevFull) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  std::ofstream full("/dev/full");
  set_streams(&full, &err_);
  EXPECT_EXIT(
      {
        try {
          display_help(app_, table_);
        } catch (const SysError& e) {
          std::cerr << e.text();
          std::_Exit(2);
        }
      },
      testing::ExitedWithCode(2), std::strerror(ENOSPC));
}

// Random tables at many widths never crash and keep every description word.
TEST_F(ScreenTest, RandomTables) {
  // A fixed seed repeats the same tables on every run, so the round number in a failure message is
  // enough to find the case again.
  std::mt19937 random(4711);
  // Widths narrower than the columns, ordinary ones, a huge one and a text that is not a number.
  const char* widths[] = {"1", "2", "5", "10", "23", "40", "68", "80", "200", "1000000009", "x"};
  const char pieces[] = {'a', 'b', ' ', '\t', '\n', '-', '='};
  // The length runs from 0 to max - 1, so a description can come out empty and make a hidden
  // option.
  auto random_text = [&](std::size_t max) {
    std::string s;
    const std::size_t n = random() % max;
    for (std::size_t i = 0; i < n; ++i) s += pieces[random() % std::size(pieces)];
    return s;
  };
  for (int round = 0; round < 500; ++round) {
    // Drops the display state of the previous round, so that each table starts fresh.
    reset_display();
    columns(widths[random() % std::size(widths)]);
    opt_table table;
    std::vector<std::string> words;
    const std::size_t rows = random() % 6;
    for (std::size_t r = 0; r < rows; ++r) {
      switch (random() % 4) {
        case 0:
          table.push_back(Separator{});
          break;
        case 1:
          table.push_back(Text{random_text(20)});
          break;
        default: {
          optsrct o{random_text(4), random_text(30), random_text(4), random_text(90), [] {}, {}};
          if (!o.description.empty()) {
            // Only words of visible options are collected. Blanks and newlines are left out
            // because wrapping may replace them, and the words are copied because they must
            // outlive o.
            for (const Token& t : split_string(o.description)) {
              if (t.kind == TokenKind::kWord) words.emplace_back(t.text);
            }
          }
          table.push_back(Opt{o});
        }
      }
    }
    const std::string printed = options_of(table);
    if (table.empty()) {
      EXPECT_EQ(printed, "");
      continue;
    }
    // A table with at least one entry ends with the newline that display_options writes last.
    ASSERT_EQ(printed.back(), '\n') << "round " << round;
    // Every description word shows, in table order.
    std::size_t at = 0;
    // Each search starts behind the previous match, so order counts, and a word that occurs twice
    // must be found twice.
    for (const std::string& w : words) {
      at = printed.find(w, at);
      ASSERT_NE(at, std::string::npos) << "round " << round << " word " << w;
      at += w.size();
    }
  }
}

}  // namespace
}  // namespace Razez
