/*
 * Checks the diagnostics by raising each one, catching it and comparing its text, and by reading
 * back what the display operations wrote to each stream. The fixture's take_out and take_err hand
 * over the text written since the last call, so the order of the checks matters. The last test
 * replaces the process-wide argument vector and puts it back at the end.
 */
#include "cmdline/diagnostics.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cmdline/options.h"
#include "cmdline/testing_display.h"
#include "common/testing_platform.h"

namespace Razez {
namespace {

using DiagnosticsTest = DisplayTest;

// Catches Error only, so an exception of another type goes on to the test framework. A callable
// that returns normally yields "no error", which differs from each expected text here.
template <class F>
std::string error_text(F&& raise) {
  try {
    raise();
  } catch (const Error& e) {
    return e.text();
  }
  return "no error";
}

TEST_F(DiagnosticsTest, ErrorTexts) {
  app_info app = default_app();
  app.exe_name = "lexbridge";
  struct Case {
    std::string text;
    std::string expected;
  } const cases[] = {
      {error_text([] { sysError("expected #endif"); }), "Error: expected #endif."},
      {error_text([] { sysError(""); }), "Error: ."},
      // Outside text is never a format.
      {error_text([] { sysError("100% %s %n"); }), "Error: 100% %s %n."},
      {error_text([] { abort("as is"); }), "as is"},
      {error_text([] { cliError("as is %d"); }), "as is %d"},
      {error_text([&] { usageError(app, "x"); }),
       "Error: x.\nFor basic usage information run `lexbridge --help'"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
  // All six raises ran while the array was being built, so these two checks show that none of them
  // printed anything.
  EXPECT_EQ(take_out(), "");
  EXPECT_EQ(take_err(), "");
}

TEST_F(DiagnosticsTest, UsageErrorOnTheDefaultRecordNamesTheRunningExecutable) {
  const std::string exe = testing_platform::running_executable();
  EXPECT_EQ(error_text([] { usageError("x"); }),
            "Error: x.\nFor basic usage information run `" + exe + " --help'");
}

TEST_F(DiagnosticsTest, PrintedForm) {
  try {
    sysError("expected #endif");
  } catch (const Exception& e) {
    EXPECT_EQ(e.printed_form(), "Razez.Error(\"Error: expected #endif.\")");
  }
}

TEST_F(DiagnosticsTest, CliErrorDispLeavesTheStreamOnStandardError) {
  cliErrorDisp("Error: x.\nFor basic usage information run `lexbridge --help'");
  print_msg("after");
  EXPECT_EQ(take_err(),
            "  Error: x.\n  For basic usage information run `lexbridge --help'\n  after\n");
  EXPECT_EQ(take_out(), "");
  // cliErrorDisp does not switch the stream back, so without this call "back" would land on
  // standard error like "after".
  use_stdout();
  print_msg("back");
  EXPECT_EQ(take_out(), "  back\n");
}

TEST_F(DiagnosticsTest, TraceExample) {
  std::string text;
  int level = -1;
  try {
    startTrace("m");
  } catch (const Trace& t) {
    EXPECT_EQ(t.text(), "m\nStack Trace:");
    EXPECT_EQ(t.level(), 0);
    text = t.text();
    level = t.level();
  }
  // Each pass feeds the caught text and level into the next call. The line is indented by the
  // level passed in, not the one raised: "f" at level 0 gets no spaces, "g" at level 1 gets three,
  // and the level ends at 2.
  for (const char* line : {"f", "g"}) {
    try {
      contTrace(text, level, line);
    } catch (const Trace& t) {
      EXPECT_EQ(t.level(), level + 1);
      text = t.text();
      level = t.level();
    }
  }
  EXPECT_EQ(text, "m\nStack Trace:\nf\n   g");
  printTrace(text, level);
  // print_msg puts two spaces before each line, so "g" with its own three stands at column 5.
  EXPECT_EQ(take_err(), "  m\n  Stack Trace:\n  f\n     g\n  2 levels traced\n");
  EXPECT_EQ(take_out(), "");
  print_msg("still on standard error");
  EXPECT_EQ(take_err(), "  still on standard error\n");
}

TEST(GenSpaceTest, ThreeSpacesPerLevel) {
  EXPECT_EQ(gen_space(-1), "");
  EXPECT_EQ(gen_space(0), "");
  EXPECT_EQ(gen_space(1), "   ");
  EXPECT_EQ(gen_space(3), "         ");
}

TEST(DefaultAppTest, Fields) {
  const app_info& app = default_app();
  EXPECT_EQ(app.name, "program");
  EXPECT_EQ(app.exe_name, testing_platform::running_executable());
  EXPECT_EQ(app.version, 1.0);
  EXPECT_EQ(app.description, "a program");
  EXPECT_EQ(app.year, 2006);
  EXPECT_EQ(app.author, "the Tessary authors");
  EXPECT_EQ(app.revised_year, -1);
  EXPECT_EQ(app.revised_by, "");
  EXPECT_EQ(app.holder, "the Tessary authors");
  EXPECT_EQ(app.usage, "<options> <files>");
}

TEST(InitTest, RecordsTheArgumentVectorForGetopt) {
  // This copy must be taken before init below overwrites the vector, as it is what the end of the
  // test restores.
  const std::vector<std::string> saved = process_args();
  ASSERT_FALSE(saved.empty());  // read from the system before init was called
  char prog[] = "prog";
  char flag[] = "-g";
  char value[] = "x";
  char* argv[] = {prog, flag, value, nullptr};
  init(3, argv);
  EXPECT_EQ(process_args(), (std::vector<std::string>{"prog", "-g", "x"}));
  // exe_name stays the executable's path, not argv[0].
  EXPECT_NE(default_app().exe_name, "prog");

  bool glosses = false;
  std::vector<std::string> positional;
  // No vector is passed in: getopt reads the one init recorded. The program name is not handed on
  // as a positional argument, so only "x" arrives there.
  getopt(
      {Opt{{"-g", "", "", "g", set_flag(glosses, true), {}}}},
      [&](const std::string& a) { positional.push_back(a); }, [] {});
  EXPECT_TRUE(glosses);
  EXPECT_EQ(positional, std::vector<std::string>{"x"});

  // argv needs pointers to writable characters, which the const copy cannot give. The strings in
  // this second copy must stay alive until init has copied them.
  std::vector<std::string> storage = saved;
  std::vector<char*> restored;
  for (std::string& s : storage) restored.push_back(s.data());
  restored.push_back(nullptr);
  init(static_cast<int>(storage.size()), restored.data());
  EXPECT_EQ(process_args(), saved);
}

}  // namespace
}  // namespace Razez
