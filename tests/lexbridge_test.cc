// lexbridge from the outside: the built program run with an argument list,
// an environment and standard input, compared byte for byte on standard
// output, standard error and exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/corpus.h"
#include "common/testing_platform.h"
#include "tests/run_program.h"

namespace {

using testing_support::run_program;
using testing_support::RunOptions;
using testing_support::RunResult;

// This text is the whole output of --version and also the head of kHelp. It must stay defined
// above kHelp, because constants in one source file are initialised in order of definition.
const std::string kVersionLines =
    "  Lexbridge 1.45: converts Morvel-format resource files to the Tessary format\n"
    "  Copyright (C) 2006 the Tessary authors\n";

// The lines that look blank hold spaces, and these count in the byte for byte comparison. The
// layout is the one printed without COLUMNS, which run_program drops from the environment;
// HelpFollowsColumns covers a narrow width.
const std::string kHelp = kVersionLines +
                          "  \n"
                          "  Usage: lexbridge <options>\n"
                          "                        \n"
                          "         --help        display this usage information\n"
                          "         --version     display Lexbridge version information\n"
                          "                        \n"
                          "  -g     --glosses     don't strip gloss codes\n"
                          "  -d SYM --define=SYM  define SYM for #ifdef tests\n";

// The text goes between the quotes unescaped, so a line break in it splits the report over two
// lines, as usage_error relies on. Callers supply the inner "Error: " prefix and the final full
// stop themselves.
std::string fatal(const std::string& text) {
  return "Fatal error: exception Razez.Error(\"" + text + "\")\n";
}
// Adds the full stop after the message, so callers leave it out, unlike those of fatal.
std::string usage_error(const std::string& message) {
  return fatal("Error: " + message + ".\nFor basic usage information run `lexbridge --help'");
}
// System errors carry no Razez.Error wrapper and no "Error: " prefix, only the system's own text,
// such as "Broken pipe".
std::string sys_error(const std::string& text) {
  return "Fatal error: exception Sys_error(\"" + text + "\")\n";
}

// An input that fails if it is read at all.
const std::string kMustNotBeRead = "read\n#else\n";

// Rows are filled by position, so the order of the fields matters. env comes last and has a
// default, which lets a row that needs no variables leave it out.
struct Case {
  const char* name;
  std::vector<std::string> args;
  std::string input;
  std::string out;
  std::string err;
  int status;
  std::vector<std::pair<std::string, std::optional<std::string>>> env = {};
};

// Each case gets a process of its own, so symbols defined or lines counted in one row can't affect
// the next.
RunResult lexbridge(const Case& c) {
  RunOptions options;
  options.args = c.args;
  options.env = c.env;
  options.stdin_data = c.input;
  return run_program(LEXBRIDGE_PATH, options);
}

// The expectations don't stop the loop, so one run reports every row that differs, and the name
// tells which. A run ended by a signal has exit status -1 and so fails the status check too.
void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    RunResult r = lexbridge(c);
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_EQ(r.exit_status, c.status) << c.name;
  }
}

// Entries are numbered from 0000, and blank lines and comments take no number. In the continuation
// row the three $s are followed by three lines marked <>, and d then gets 0001, so continuation
// lines don't advance the count either. Blanks around a line are dropped, but in the row without a
// final line end those after b are kept and a line end is added.
TEST(Lexbridge, Conversion) {
  check({
      {"empty input", {}, "", "", "", 0},
      {"two lines", {}, "A\nB\n", "<0000> A\n<0001> B\n", "", 0},
      {"continuation lines", {}, "\\f{$s,$s,$s}\nb\n\\f\nc\nd\n",
       "<0000> \\f{$s,$s,$s}\n<> b\n<> \\f\n<> c\n<0001> d\n", "", 0},
      {"empty text", {}, "a\n\\0\n", "<0000> a\n<0001> \n", "", 0},
      {"blank and comment lines", {}, "\n  // x\n{- y -}\r\n  a  b  \r\n", "<0000> a  b\n", "", 0},
      {"text codes", {}, "\\e{x}\\w {1}\\N<\\i 02 {y}\\s 3{n}\\a{2}\\r\\b\n",
       "<0000> \\em{x}\\wait{1}\\r\\<\\i:02{y}\\s{n}\\a\\a\\u\\b\n", "", 0},
      {"Shift JIS pairs keep backslash and brace trails", {}, "\x95\\\\N\x82}\n",
       "<0000> \x95\\\\r\x82}\n", "", 0},
      {"glosses stripped", {}, "\\g{word} = {meaning}\n", "<0000> word\n", "", 0},
      {"glosses kept with -g", {"-g"}, "\\g{word} = {meaning}\n",
       "<0000> \\g{word}={Word: meaning}\n", "", 0},
      {"glosses kept with --glosses", {"--glosses"}, "\\g{w} -> {m}\n", "<0000> \\g{w}->{W: m}\n",
       "", 0},
      {"no final line end", {}, "a\nb  ", "<0000> a\n<0001> b  \n", "", 0},
  });
}

TEST(Lexbridge, ConditionalSections) {
  // One input serves several rows. With nothing defined both "not foo" and "neither" appear. With
  // BAR alone the first section still takes its #else branch, but bar|foo now matches, so
  // "neither" goes and z moves from 0003 to 0002: skipped lines take no number. Symbols match in
  // any letter case, directives only in lower case.
  const std::string input = "a\n#ifdef FOO\nfoo\n#else\nnot foo\n#endif\n#ifndef bar|foo\nneither\n#endif\nz\n";
  // In the failing rows the entries converted before the error still reach standard output. An
  // #ifdef inside an active section opens no second level, so the first #endif closes everything
  // and the next is unexpected. After #else only #endif can follow, hence the shorter message at
  // the end of input. While skipping, #elsewhere counts as #else because only its beginning is
  // compared.
  check({
      {"nothing defined", {}, input, "<0000> a\n<0001> not foo\n<0002> neither\n<0003> z\n", "", 0},
      {"-d FOO", {"-d", "FOO"}, input, "<0000> a\n<0001> foo\n<0002> z\n", "", 0},
      {"-dfoo", {"-dfoo"}, input, "<0000> a\n<0001> foo\n<0002> z\n", "", 0},
      {"--define=Foo", {"--define=Foo"}, input, "<0000> a\n<0001> foo\n<0002> z\n", "", 0},
      {"-d BAR only", {"-d", "BAR"}, input, "<0000> a\n<0001> not foo\n<0002> z\n", "", 0},
      {"two symbols", {"-d", "x", "--define=bar", "-dFoO"}, input,
       "<0000> a\n<0001> foo\n<0002> z\n", "", 0},
      {"#IFDEF is text", {"-d", "foo"}, "#IFDEF foo\n", "<0000> #IFDEF foo\n", "", 0},
      {"symbol with a space never matches", {"-d", "a b"}, "#ifdef a b\nx\n#endif\n", "", "", 0},
      {"unexpected #else", {}, "a\n#else\nb\n", "<0000> a\n", fatal("Error: unexpected #else."), 2},
      {"unexpected #endif", {}, "#endif\n", "", fatal("Error: unexpected #endif."), 2},
      {"sections do not nest", {"-d", "a", "-d", "b"}, "#ifdef a\n#ifdef b\n#endif\n#endif\n", "",
       fatal("Error: unexpected #endif."), 2},
      {"second #else", {}, "#ifndef x\na\n#else\nb\n#else\n", "<0000> a\n",
       fatal("Error: unexpected #else."), 2},
      {"end in an active #ifdef section", {}, "#ifndef x\na\n", "<0000> a\n",
       fatal("Error: expected #else or #endif."), 2},
      {"end in a skipped section", {}, "#ifdef x\na\n", "", fatal("Error: expected #else or #endif."),
       2},
      {"end in an active #else section", {}, "q\n#ifdef x\n#else\na\nb\n", "<0000> q\n<0001> a\n<0002> b\n",
       fatal("Error: expected #endif."), 2},
      {"end in a skipped #else section", {}, "#ifndef x\n#else\na\n", "",
       fatal("Error: expected #endif."), 2},
      {"#elsewhere ends a skip", {}, "#ifdef x\na\n#elsewhere\nb\n#endif\n", "<0000> b\n", "", 0},
  });
}

// Rows given kMustNotBeRead prove that the outcome is settled before standard input is touched:
// reading it would print an entry for "read" and then fail on the #else.
TEST(Lexbridge, CommandLine) {
  // Arguments are handled from left to right, so "extra" before --version is an error and after it
  // is never reached. -d takes its value attached or as the next argument, but not one that looks
  // like an option; --define takes it only after an equals sign. Thus -dg defines g, while -gd
  // fails because d needs a value.
  check({
      {"--help", {"--help"}, kMustNotBeRead, kHelp, "", 0},
      {"--help after other options", {"-g", "-d", "x", "--help"}, kMustNotBeRead, kHelp, "", 0},
      {"--version", {"--version"}, kMustNotBeRead, kVersionLines, "", 0},
      {"--version stops the parse", {"--version", "extra"}, kMustNotBeRead, kVersionLines, "", 0},
      {"an argument before --version", {"extra", "--version"}, kMustNotBeRead, "",
       fatal("Error: unexpected argument `extra'."), 2},
      {"unexpected argument", {"extra"}, kMustNotBeRead, "",
       fatal("Error: unexpected argument `extra'."), 2},
      {"lone dash", {"-"}, kMustNotBeRead, "", fatal("Error: unexpected argument `-'."), 2},
      {"argument after --", {"--", "-x"}, kMustNotBeRead, "",
       fatal("Error: unexpected argument `-x'."), 2},
      {"--help after -- is an argument", {"--", "--help"}, kMustNotBeRead, "",
       fatal("Error: unexpected argument `--help'."), 2},
      {"-- alone", {"--"}, "a\n", "<0000> a\n", "", 0},
      {"empty argument is ignored", {""}, "a\n", "<0000> a\n", "", 0},
      {"empty arguments after --", {"--", "", ""}, "a\n", "<0000> a\n", "", 0},
      {"-d with an empty value", {"-d", ""}, "#ifdef x\n#endif\na\n", "<0000> a\n", "", 0},
      {"--define with a separate value", {"--define", "FOO"}, kMustNotBeRead, "",
       usage_error("option --define must have an argument"), 2},
      {"-d at the end", {"-d"}, kMustNotBeRead, "", usage_error("option -d must have an argument"),
       2},
      {"-d before an option", {"-d", "-g"}, kMustNotBeRead, "",
       usage_error("option -d must have an argument"), 2},
      {"unknown short option", {"-x"}, kMustNotBeRead, "", usage_error("unknown option -x"), 2},
      {"unknown long option", {"--frobnicate"}, kMustNotBeRead, "",
       usage_error("unknown option --frobnicate"), 2},
      {"flag with a value", {"--glosses=yes"}, kMustNotBeRead, "",
       usage_error("option --glosses does not accept argument"), 2},
      {"--help with a value", {"--help=x"}, kMustNotBeRead, "",
       usage_error("option --help does not accept argument"), 2},
      {"concatenated flag and value option", {"-gd"}, kMustNotBeRead, "",
       usage_error("only non-argument short-options can be concatenated (error with option d in -gd)"),
       2},
      {"-dg defines g", {"-dg"}, "#ifdef G\nx\n#endif\n", "<0000> x\n", "", 0},
      {"dash and space", {"- x"}, kMustNotBeRead, "",
       usage_error("unable to parse options (try adding `--' before filenames)"), 2},
  });
}

TEST(Lexbridge, ErrorTextIsCutAfter255Bytes) {
  std::string arg(300, 'x');
  // The text before the x's is 41 bytes long, so a cut at 255 leaves 214 of the 300 and loses the
  // closing quote and bracket. fatal can't build this, as it always adds them. The leading "Fatal
  // error: exception " and the line end are outside the limit.
  std::string form = "Razez.Error(\"Error: unexpected argument `" + arg + "'.\")";
  check({{"long argument", {arg}, "", "", "Fatal error: exception " + form.substr(0, 255) + "\n", 2}});
}

// A warning goes to standard error and leaves the status at 0; a lexing failure gives 2 and drops
// the entry it occurs in, but not those before.
TEST(Lexbridge, LexerWarningsAndFailures) {
  // At 30 columns "  Warning: unsupported code" takes 27, and the next word would bring it to 32,
  // so the line breaks there. The rest, with its indent of two, is 29 wide and fits.
  check({
      {"warning, then the conversion goes on", {}, "\\x1{a}\nb\n", "<0000> \\i:1{a}\n<0001> b\n",
       "  Warning: unsupported code \\x{} - replacing with \\i{}.\n", 0},
      {"one warning per code", {}, "\\I1{a}\\X2{b}\n", "<0000> \\i:1{a}\\i:2{b}\n",
       "  Warning: unsupported code \\I{} - replacing with \\i{}.\n"
       "  Warning: unsupported code \\X{} - replacing with \\i{}.\n",
       0},
      {"warning wrapped to COLUMNS", {}, "\\x1{a}\n", "<0000> \\i:1{a}\n",
       "  Warning: unsupported code\n  \\x{} - replacing with \\i{}.\n", 0, {{"COLUMNS", "30"}}},
      {"unterminated argument", {}, "a\n\\i 1{abc", "<0000> a\n",
       fatal("Error: lexing: empty token."), 2},
      {"gloss without link", {}, "a\n\\g{w}=>{x}\n", "<0000> a\n",
       fatal("Error: lexing: empty token."), 2},
      {"unterminated comment", {}, "a\n{- never closed\n", "<0000> a\n",
       fatal("Error: lexing: empty token."), 2},
  });
}

TEST(Lexbridge, HelpFollowsColumns) {
  RunOptions options;
  options.args = {"--help"};
  options.env = {{"COLUMNS", "40"}};
  RunResult r = run_program(LEXBRIDGE_PATH, options);
  EXPECT_EQ(r.exit_status, 0);
  // Descriptions start after 23 characters and wrapped lines keep that indent. "usage" would bring
  // the first line to 41. "usage information" would come to exactly 40 and is broken as well, so a
  // line has to stay below the width.
  EXPECT_NE(r.out.find("\n         --help        display this\n"
                       "                       usage\n"
                       "                       information\n"),
            std::string::npos)
      << r.out;
}

TEST(Lexbridge, EntryTenThousand) {
  std::string input;
  // The bound is inclusive: 10001 lines are needed for the last to be number 10000, where the four
  // digit padding gives way to a fifth digit.
  for (int i = 0; i <= 10000; ++i) input += "x\n";
  RunOptions options;
  options.stdin_data = input;
  RunResult r = run_program(LEXBRIDGE_PATH, options);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_TRUE(r.out.ends_with("<9999> x\n<10000> x\n")) << r.out.substr(r.out.size() - 40);
}

// Output larger than the output buffer, then a failure: every line written
// before the failure reaches standard output, in order.
TEST(Lexbridge, LargeOutputThenFailure) {
  std::string input, expected;
  for (int i = 0; i < 200000; ++i) {
    input += "line of text\n";
    std::string number = std::to_string(i);
    expected += '<';
    // Pads to four digits, so 7 becomes 0007. The test also keeps the unsigned subtraction from
    // wrapping once numbers have five digits or more.
    if (number.size() < 4) expected.append(4 - number.size(), '0');
    expected += number;
    expected += "> line of text\n";
  }
  // No section is open, so this line fails, but only after 4,290,000 bytes of expected output.
  input += "#endif\n";
  RunOptions options;
  options.stdin_data = input;
  RunResult r = run_program(LEXBRIDGE_PATH, options);
  EXPECT_EQ(r.exit_status, 2);
  // Compared with == inside EXPECT_TRUE so that a mismatch reports a size instead of printing both
  // texts.
  EXPECT_TRUE(r.out == expected) << "standard output differs (" << r.out.size() << " bytes)";
  EXPECT_EQ(r.err, fatal("Error: unexpected #endif."));
}

// A long input: a warning and a failure after megabytes of lines still come
// out, after every line before them.
TEST(Lexbridge, LateWarningAndFailureInALongInput) {
  const std::string head = Corpus::generate("typical", 3'000'000, 5);
  // The warning sits between two generated parts and the failure at the very end, so neither can
  // come out right unless conversion continues past the warning.
  std::string input = head + "\\X9{late warning}\n" + Corpus::generate("typical", 500'000, 6);
  input += "#endif\n";
  RunOptions options;
  options.args = {"-d", "demo"};
  options.stdin_data = input;
  const RunResult r = run_program(LEXBRIDGE_PATH, options);
  EXPECT_EQ(r.exit_status, 2);
  // Searched for rather than compared whole, so other warnings from the generated text don't
  // matter. The failure, though, must be the last thing on standard error.
  EXPECT_NE(r.err.find("  Warning: unsupported code \\X{} - replacing with \\i{}.\n"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(r.err.ends_with(fatal("Error: unexpected #endif."))) << r.err;
  // The search starts at the closing bracket because the entry number depends on how many entries
  // the generated text yields.
  EXPECT_NE(r.out.find("> \\i:9{late warning}\n"), std::string::npos);
  EXPECT_GT(r.out.size(), 3'000'000u);
}

// Long runs, repeat counts at their limit and format word counts, through
// a pipe written in small pieces: the program's reads end at many places,
// each lures the room after its bytes, and the window moves several times
// under the cases (they follow more than half a window of consumed text).
TEST(Lexbridge, LongRunsAndLimitsThroughAPipeInSmallPieces) {
  std::string blanks;
  for (int k = 0; k < 150; ++k) blanks += k % 3 == 2 ? '\t' : ' ';
  std::string block = "\\i" + blanks + "1{a} x\n" +
                      "\\a{" + blanks + "3" + blanks + "}\nb\nc\nd\n" +
                      "x\t" + blanks + "\n" + "\\f\\f";
  for (int k = 0; k < 300; ++k) block += "\\0";
  block += "\\N\n\\a{1073741824}\nb\nc\n\\a{10737418230}\nb\nc\n";
  block += "\\f{$s,$sx,$s$s,$s}\nb\nc\n\\a{33}\tx\n";
  for (int k = 0; k < 33; ++k) block += "b\n";
  std::string a33;
  for (int k = 0; k < 33; ++k) a33 += "\\a";
  int entry = 0;
  std::string expected;
  // Appends the next numbered line, then `continuations` (lines of an entry
  // still owed lines).
  const auto numbered = [&](const std::string& text, const std::string& continuations = "") {
    char marker[16];
    std::snprintf(marker, sizeof marker, "<%04d> ", entry++);
    expected += marker + text + "\n" + continuations;
  };
  std::string input = "{-" + std::string(200'000, 'x') + "-}\n";
  for (int copy = 0; copy < 150; ++copy) {
    input += block;
    numbered("\\i:1{a} x");
    numbered("\\a\\a\\a", "<> b\n<> c\n<> d\n");
    numbered("x");
    numbered("", "<> \n<> \n");
    for (int k = 0; k < 297; ++k) numbered("");
    numbered("\\r");
    numbered("\\a", "<> b\n");
    numbered("c");
    numbered("\\a", "<> b\n");
    numbered("c");
    numbered("\\f{$s,$sx,$s$s,$s}", "<> b\n");
    numbered("c");
    std::string owed;
    for (int k = 0; k < 33; ++k) owed += "<> b\n";
    numbered(a33 + " x", owed);
  }
  for (const std::size_t piece : {61, 7}) {
    RunOptions options;
    options.stdin_data = input;
    options.stdin_piece = piece;
    const RunResult r = run_program(LEXBRIDGE_PATH, options);
    EXPECT_EQ(r.exit_status, 0) << "pieces of " << piece;
    EXPECT_EQ(r.err, "") << "pieces of " << piece;
    const auto differs =
        std::mismatch(r.out.begin(), r.out.end(), expected.begin(), expected.end()).first;
    EXPECT_TRUE(r.out == expected) << "pieces of " << piece
                                   << ": standard output differs from byte "
                                   << differs - r.out.begin();
  }
}

// Standard output or input that fails is an error like any other: the
// report on standard error and status 2, never a silent success.
TEST(Lexbridge, StreamFailures) {
  const struct {
    const char* name;
    void (*setup)(RunOptions&);
    std::string err;
    bool posix_only = false;  // Windows has no full device, and opens no folder as a stream
  } cases[] = {
      {"full disk",
       [](RunOptions& o) {
         o.stdin_data = "a\n";
         o.stdout_path = "/dev/full";
       },
       sys_error("No space left on device"), true},
      {"full disk, nothing to write", [](RunOptions& o) { o.stdout_path = "/dev/full"; }, "",
       true},
      {"closed standard output",
       [](RunOptions& o) {
         o.stdin_data = "a\n";
         o.close_stdout = true;
       },
       sys_error("Bad file descriptor")},
      {"broken pipe with SIGPIPE ignored",
       [](RunOptions& o) {
         o.stdin_data = "a\n";
         o.ignore_sigpipe = true;
         o.stdout_reader_closes = true;
       },
       sys_error("Broken pipe")},
      {"standard input is a directory", [](RunOptions& o) { o.stdin_path = "/"; },
       sys_error("Is a directory"), true},
      {"closed standard input", [](RunOptions& o) { o.close_stdin = true; },
       sys_error("Bad file descriptor")},
  };
  for (const auto& c : cases) {
    if (testing_platform::kWindows && c.posix_only) continue;
    RunOptions options;
    c.setup(options);
    RunResult r = run_program(LEXBRIDGE_PATH, options);
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_EQ(r.exit_status, c.err.empty() ? 0 : 2) << c.name;
  }
}

// The screens are written by the library's own streams; a lost screen is a
// system error too (its text is whatever the stream reports).
TEST(Lexbridge, ScreensToAFullDisk) {
  TESSARY_POSIX_ONLY("Windows has no full device");
  for (const char* option : {"--version", "--help"}) {
    RunOptions options;
    options.args = {option};
    options.stdout_path = "/dev/full";
    RunResult r = run_program(LEXBRIDGE_PATH, options);
    EXPECT_TRUE(r.err.starts_with("Fatal error: exception Sys_error(\"")) << option << ": " << r.err;
    EXPECT_EQ(r.exit_status, 2) << option;
  }
}

// The shipped sample, converted both ways, against its checked outputs.
TEST(Lexbridge, SampleFile) {
  const struct {
    std::vector<std::string> args;
    const char* expected;
  } cases[] = {{{"-d", "demo"}, "sample-demo.out"}, {{"-g"}, "sample-glosses.out"}};
  for (const auto& c : cases) {
    RunOptions options;
    options.args = c.args;
    // EXAMPLES_DIR has to be a string literal, since it is joined to the file name at compile
    // time.
    options.stdin_path = EXAMPLES_DIR "/sample.mrv";
    RunResult r = run_program(LEXBRIDGE_PATH, options);
    EXPECT_EQ(r.out, testing_support::read_file(std::string(EXAMPLES_DIR "/") + c.expected))
        << c.expected;
    EXPECT_EQ(r.err, "") << c.expected;
    EXPECT_EQ(r.exit_status, 0) << c.expected;
  }
}

// With SIGPIPE at its default, a closed reader ends the run by the signal,
// as for any filter; the run is never reported as a success. Windows has no
// such signal: the write fails, and the report says why.
TEST(Lexbridge, BrokenPipeKillsByDefault) {
  RunOptions options;
  options.stdin_data = "a\n";
  options.stdout_reader_closes = true;
  RunResult r = run_program(LEXBRIDGE_PATH, options);
  if (testing_platform::kWindows) {
    EXPECT_EQ(r.err, sys_error("Broken pipe"));
    EXPECT_EQ(r.exit_status, 2);
  } else {
    EXPECT_EQ(r.signal, 13);
  }
}

// The screens to a reader that went away fail like the conversion.
TEST(Lexbridge, ScreensToABrokenPipe) {
  for (const char* option : {"--version", "--help"}) {
    RunOptions options;
    options.args = {option};
    options.ignore_sigpipe = true;
    options.stdout_reader_closes = true;
    RunResult r = run_program(LEXBRIDGE_PATH, options);
    EXPECT_EQ(r.err, sys_error("Broken pipe")) << option;
    EXPECT_EQ(r.exit_status, 2) << option;
  }
}

// Bytes that a text-mode stream would change pass as bytes, through a pipe
// and from a file: a 0x1A byte ends no input and comes out as it went in,
// and CR LF lines are lines whose CR the lexer drops.
TEST(Lexbridge, ControlZAndCrLfAreBytes) {
  const std::string input = "one\x1atwo\r\n\r\n\x1a\r\nthree \\i1{x\x1a}\r\nlast\x1a";
  const std::string out =
      "<0000> one\x1atwo\n<0001> \x1a\n<0002> three \\i:1{x\x1a}\n<0003> last\x1a\n";
  const std::string dir = testing_support::make_temp_dir();
  const std::string path = dir + "/input.mrv";
  {
    std::ofstream file(path, std::ios::binary);
    file << input;
  }
  for (const bool from_file : {false, true}) {
    SCOPED_TRACE(from_file ? "from a file" : "through a pipe");
    RunOptions options;
    if (from_file) {
      options.stdin_path = path;
    } else {
      options.stdin_data = input;
    }
    const RunResult r = run_program(LEXBRIDGE_PATH, options);
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, 0);
  }
  std::filesystem::remove_all(dir);
}

// Under the memory checker every byte the walk looks at was read or written
// first: its looks past the window fall in the read pad, which holds zeros
// before the first read, a decoy after each read and zeros after the end of
// input. Each run must say what the same run says without the checker, and
// the checker nothing. The inputs move the window several times. Skipped
// where there is no checker, and in sanitized builds, which cannot run
// under it.
TEST(Lexbridge, LooksOnlyAtBytesItReadOrWrote) {
#ifndef VALGRIND_PATH
  GTEST_SKIP() << "no valgrind here, or a sanitized or cross build";
#else
  struct Run {
    std::string name;
    std::vector<std::string> args;
    std::string input;
  };
  std::vector<Run> runs = {
      {"no input", {}, ""},
      {"the sample", {"-d", "demo"}, testing_support::read_file(EXAMPLES_DIR "/sample.mrv")},
      {"the sample, glosses kept", {"-g"}, testing_support::read_file(EXAMPLES_DIR "/sample.mrv")},
  };
  for (const Corpus::Kind& kind : Corpus::kinds()) {
    if (kind.name == "repeat-a") continue;  // gigabytes of output, and no new path
    runs.push_back({std::string(kind.name), {"-d", "foo"},
                    Corpus::generate(kind.name, kind.name == "typical" ? 400'000 : 200'000, 7)});
  }
  for (const Run& run : runs) {
    RunOptions options;
    options.args = run.args;
    options.stdin_data = run.input;
    options.stdin_piece = 4093;  // reads that end anywhere in a window
    const RunResult plain = run_program(LEXBRIDGE_PATH, options);
    options.args.insert(options.args.begin(), {"-q", "--error-exitcode=99", LEXBRIDGE_PATH});
    const RunResult checked = run_program(VALGRIND_PATH, options);
    EXPECT_TRUE(checked.out == plain.out) << run.name << ": standard output differs";
    EXPECT_EQ(checked.err, plain.err) << run.name;
    EXPECT_EQ(checked.exit_status, plain.exit_status) << run.name;
  }
#endif
}

}  // namespace
