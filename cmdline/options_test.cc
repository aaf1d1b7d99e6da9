/*
 * Tests the option parser from whole command lines down to its lookup helpers. The GetoptTest
 * fixture holds a table whose handlers mostly write to a log; run() passes arguments to getopt and
 * turns whatever it raises into a string, so a test can compare the outcome and the handlers that
 * ran. The later tests call parse, the table conversion and the lookups directly, where messages
 * keep their original wording without the usage hint.
 */
#include "cmdline/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmdline/testing_display.h"

namespace Razez {
namespace {

// The program name here must agree with app_.exe_name set in the fixture.
const char kHint[] = "\nFor basic usage information run `lexbridge --help'";

// A table like the converter's, with a few more kinds of option, whose
// handlers write what they were called with into a log.
class GetoptTest : public DisplayTest {
 protected:
  // GoogleTest builds a new fixture for each TEST_F, so the log, the targets and the occurrence
  // counts start afresh in each test, though not between two run() calls of one test.
  GetoptTest() {
    app_.exe_name = "lexbridge";
    // The inner lambda copies name because the outer parameter is gone by the time the handler
    // runs.
    auto flag = [this](std::string name) { return [this, name] { log_.push_back(name); }; };
    auto arg = [this](std::string name) {
      // The colon tells a call with an empty value, "d:", from a flag call such as "v".
      return [this, name](const std::string& v) { log_.push_back(name + ":" + v); };
    };
    // Two entries share "-g" and "glosses"; a lookup that went past the first would leave "g2" in
    // the log. The handlers of "-n" and "-i" refer to name_ and number_ and carry their own
    // counts.
    table_ = {
        Opt{{"", "help", "", "display this usage information", flag("help"), {}}},
        Opt{{"", "version", "", "display version information", flag("version"), {}}},
        Separator{},
        Opt{{"-g", "glosses", "", "don't strip gloss codes", flag("g"), {}}},
        Opt{{"-d", "define", "SYM", "define SYM for #ifdef tests", {}, arg("d")}},
        Text{"More options:"},
        Opt{{"-v", "verbose", "[N]", "optional value", flag("v"), arg("v")}},
        Opt{{"-q", "quiet", "", "", flag("q"), {}}},  // hidden, still parsed
        Opt{{"-z", "zero", "", "no handler at all", {}, {}}},
        Opt{{"-e", "error", "", "raises an error", [] { throw Error("Bad thing"); }, {}}},
        Opt{{"-E", "latin", "", "raises an error", [] { throw Error("\xC9t\xE9"); }, {}}},
        Opt{{"-X", "times", "", "raises an error", [] { throw Error("\xD7x"); }, {}}},
        Opt{{"-f", "fail", "", "raises a failure", [] { throw Failure("help"); }, {}}},
        Opt{{"-t", "trace", "", "raises a trace", [] { throw Trace("t", 1); }, {}}},
        Opt{{"-", "dash", "", "one-character short name", flag("dash"), {}}},
        Opt{{"-n", "name", "NAME", "first one wins", {}, string_to_flag(name_, "name")}},
        Opt{{"-i", "int", "N", "an integer", {}, int_to_flag(number_, "number")}},
        Opt{{"-g", "glosses", "", "shadowed by the first", flag("g2"), {}}},
        Opt{{"-k", "", "", "short only", flag("k"), {}}},
    };
  }

  // Runs getopt on "lexbridge" followed by `args`; returns the error kind and
  // text it raised, or "" when it returned.
  std::string run(const std::vector<std::string>& args) {
    // getopt expects the program name first, so an empty args gives a vector of size 1 and runs
    // the no-arguments handler.
    std::vector<std::string> argv = {"lexbridge"};
    argv.insert(argv.end(), args.begin(), args.end());
    try {
      getopt(
          app_, table_, [this](const std::string& a) { log_.push_back("pos:" + a); },
          [this] { log_.push_back("noargs"); }, argv);
    } catch (const Error& e) {
      // The prefix records which exception type arrived, so that a Failure with the same text as
      // an Error would still be told apart.
      return "Error:" + e.text();
    } catch (const Failure& e) {
      return "Failure:" + e.text();
    } catch (const Trace& e) {
      return "Trace:" + e.text();
    }
    return "";
  }

  std::string log() const {
    std::string joined;
    // Entries are joined by single blanks, so a "g" followed by "d:FOO" reads "g d:FOO".
    for (const std::string& entry : log_) joined += (joined.empty() ? "" : " ") + entry;
    return joined;
  }

  app_info app_;
  opt_table table_;
  std::vector<std::string> log_;
  // Neither "unset" nor the -1 below is given as a value on a command line that should store it,
  // so an untouched target can be recognised.
  std::string name_ = "unset";
  int number_ = -1;
};

// The first "Error:" comes from run(), the second belongs to the text of the usage error.
std::string usage(const std::string& message) { return "Error:Error: " + message + "." + kHint; }

// The log is compared even in rows that end in an error, which pins down that handlers before the
// faulty argument have run and those after it have not.
TEST_F(GetoptTest, CommandLines) {
  struct Case {
    std::vector<std::string> args;
    std::string log;
    std::string error;
  } const cases[] = {
      {{}, "noargs", ""},
      {{""}, "pos:", ""},
      {{"-"}, "pos:-", ""},
      {{"file", "other"}, "pos:file pos:other", ""},
      {{"--"}, "", ""},
      {{"--", "-x", "--help", "", "--"}, "pos:-x pos:--help pos: pos:--", ""},
      {{"-g", "--", "-g"}, "g pos:-g", ""},
      {{"-g"}, "g", ""},
      {{"--glosses"}, "g", ""},
      {{"-gg", "-q"}, "g g q", ""},
      {{"-gq"}, "g q", ""},
      {{"--help", "--version"}, "help version", ""},
      {{"-dg"}, "d:g", ""},
      {{"-d", "FOO"}, "d:FOO", ""},
      {{"-dFOO", "bar"}, "d:FOO pos:bar", ""},
      {{"-d", ""}, "d:", ""},
      {{"-d", "-"}, "", usage("option -d must have an argument")},
      {{"--define=FOO"}, "d:FOO", ""},
      {{"--define="}, "d:", ""},
      {{"--define=b=c"}, "d:b=c", ""},
      {{"-v"}, "v", ""},
      {{"-v", "3"}, "v:3", ""},
      {{"-v3"}, "v:3", ""},
      {{"-v", "-g"}, "v g", ""},
      {{"--verbose"}, "v", ""},
      {{"--verbose=3"}, "v:3", ""},
      {{"-k"}, "k", ""},
      // A one-character short name has no short form: "-" stays positional.
      {{"--dash", "-"}, "dash pos:-", ""},
      // Parse errors, with the first letter lowered and the hint added.
      {{"-gd"},
       "g",
       usage("only non-argument short-options can be concatenated (error with option d in -gd)")},
      {{"-gv"},
       "g",
       usage("only non-argument short-options can be concatenated (error with option v in -gv)")},
      {{"-gz"},
       "g",
       usage("only non-argument short-options can be concatenated (error with option z in -gz)")},
      {{"-gx", "-g"}, "g", usage("unknown option -x")},
      {{"-d"}, "", usage("option -d must have an argument")},
      {{"-d", "-x", "file"}, "", usage("option -d must have an argument")},
      {{"--define", "FOO"}, "", usage("option --define must have an argument")},
      {{"--glosses=x"}, "", usage("option --glosses does not accept argument")},
      {{"--a=b=c"}, "", usage("unknown option --a")},
      {{"--nope"}, "", usage("unknown option --nope")},
      {{"--=x"}, "", usage("unknown option --")},
      {{"-x"}, "", usage("unknown option -x")},
      {{"- x"}, "", usage("unable to parse options (try adding `--' before filenames)")},
      {{"-g", "- x"}, "g", usage("unable to parse options (try adding `--' before filenames)")},
      {{std::string("-\0", 2)}, "", usage(std::string("unknown option -\0", 17))},
      {{"file", "-x", "-g", "more"}, "pos:file", usage("unknown option -x")},
      // Errors raised by handlers are turned into usage errors as well.
      {{"-e"}, "", usage("bad thing")},
      {{"-E"}, "", usage("\xE9t\xE9")},
      {{"-X"}, "", usage("\xD7x")},
      // Other failures pass through unchanged.
      {{"-g", "-f", "-g"}, "g", "Failure:help"},
      {{"-t"}, "", "Trace:t"},
      {{"-z"}, "", "Failure:Getopt.parse"},
      {{"--zero"}, "", usage("option --zero must have an argument")},
      {{"-i", "x"}, "", "Failure:int_of_string"},
  };
  for (const Case& c : cases) {
    // All rows share one fixture, so the log of the previous row must go. The count inside the
    // "-i" handler is not reset by this; a second row using that option would no longer see a
    // first use.
    log_.clear();
    std::string name;
    // Quotes make empty arguments and blanks visible in a failure report.
    for (const std::string& a : c.args) name += "\"" + a + "\" ";
    EXPECT_EQ(run(c.args), c.error) << "args: " << name;
    EXPECT_EQ(log(), c.log) << "args: " << name;
  }
}

TEST_F(GetoptTest, ArgToFlagKeepsTheFirstValueAndWarnsOnce) {
  // Four uses in three spellings go to one handler: "a" is stored, "b" brings the warning, "c" and
  // "d" pass in silence.
  EXPECT_EQ(run({"-n", "a", "--name=b", "-nc", "-n", "d"}), "");
  EXPECT_EQ(name_, "a");
  EXPECT_EQ(take_err(), "  Warning: only the first specified name will be used.\n");
  // The count lives with the table's handler and is never reset.
  EXPECT_EQ(run({"-n", "e"}), "");
  // Each run converts the table again and copies its handlers, but the copies share one count, so
  // "e" is the fifth use and is ignored.
  EXPECT_EQ(name_, "a");
  EXPECT_EQ(take_err(), "");
  EXPECT_EQ(take_out(), "");
}

TEST_F(GetoptTest, IntToFlagConverts) {
  // A separate value may not begin with "-", a joined one may.
  EXPECT_EQ(run({"-i", "-1"}), usage("option -i must have an argument"));
  // The failed run above never reached the arg_handler, so this is the first use. The joined value
  // is "-0x1_0", hexadecimal 10 with a minus sign, which makes -16.
  EXPECT_EQ(run({"-i-0x1_0"}), "");
  EXPECT_EQ(number_, -16);
  // As the second use, 5 is only warned about and the target keeps -16.
  EXPECT_EQ(run({"-i", "5"}), "");
  EXPECT_EQ(number_, -16);
  EXPECT_EQ(take_err(), "  Warning: only the first specified number will be used.\n");
}

TEST_F(GetoptTest, FailedConversionStillCountsAsTheFirst) {
  // The count goes up before the conversion, which then raises. The "9" below is therefore the
  // second use: it brings the warning and leaves number_ at -1.
  EXPECT_EQ(run({"-i", "nine"}), "Failure:int_of_string");
  EXPECT_EQ(run({"-i", "9"}), "");
  EXPECT_EQ(number_, -1);
  EXPECT_EQ(take_err(), "  Warning: only the first specified number will be used.\n");
}

TEST_F(GetoptTest, IntToFlagRefusesValuesOutsideTheTarget) {
  // Both limits of a 32-bit int are paired with the values one step beyond them; -0x80000001 is
  // -2147483649. The expected minimum is written as a subtraction because 2147483648 is not an int
  // literal.
  struct Case {
    std::string value;
    std::string error;
    // A refused value leaves the target at its starting 0, since the conversion raises before the
    // assignment.
    int stored;
  } const cases[] = {
      {"2147483647", "", 2147483647},
      {"-2147483648", "", -2147483647 - 1},
      {"2147483648", "Failure:int_of_string", 0},
      {"-0x80000001", "Failure:int_of_string", 0},
      {"99999999999999999999", "Failure:int_of_string", 0},
      {"", "Failure:int_of_string", 0},
  };
  for (const Case& c : cases) {
    int target = 0;
    // A new handler for each row starts a new count, so each value is a first use. It refers to
    // this row's target and must not be run after the row ends.
    table_ = {Opt{{"-i", "int", "N", "x", {}, int_to_flag(target, "number")}}};
    // The "=" form lets values with a leading minus, and the empty one, reach the conversion; a
    // separate "-2147483648" would not be taken as a value.
    EXPECT_EQ(run({"--int=" + c.value}), c.error) << c.value;
    EXPECT_EQ(target, c.stored) << c.value;
  }
  std::int8_t small = 0;
  table_ = {Opt{{"-s", "", "N", "x", {}, int_to_flag(small, "small")}}};
  // 128 is one above the largest std::int8_t value, so the range check follows the type of the
  // target, not int.
  EXPECT_EQ(run({"-s128"}), "Failure:int_of_string");
}

TEST_F(GetoptTest, SetsTheWidthBeforeParsing) {
  columns("40");
  // With no arguments getopt returns early, yet the width must already be set; the second run
  // covers the path that does parse.
  EXPECT_EQ(run({}), "");
  EXPECT_EQ(width(), 40);
  columns("100");
  EXPECT_EQ(run({"-g"}), "");
  EXPECT_EQ(width(), 100);
}

TEST_F(GetoptTest, EmptyTable) {
  table_.clear();
  EXPECT_EQ(run({}), "");
  EXPECT_EQ(run({"x", "", "-"}), "");
  // The log is not cleared between the runs, so the entry of the first one stands in front of the
  // positional arguments.
  EXPECT_EQ(log(), "noargs pos:x pos: pos:-");
  EXPECT_EQ(run({"-g"}), usage("unknown option -g"));
}

TEST_F(GetoptTest, SetFlagStoresEachTime) {
  int level = 0;
  std::string mode;
  // set_flag keeps no count, unlike arg_to_flag, so the last flag given decides: "-ab" stores 1
  // and then 2, "-ba" stores 2 and then 1.
  table_ = {Opt{{"-a", "", "", "x", set_flag(level, 1), {}}},
            Opt{{"-b", "", "", "x", set_flag(level, 2), {}}},
            Opt{{"-m", "", "", "x", set_flag(mode, "fast"), {}}}};
  EXPECT_EQ(run({"-ab", "-m"}), "");
  EXPECT_EQ(level, 2);
  EXPECT_EQ(mode, "fast");
  EXPECT_EQ(run({"-ba"}), "");
  EXPECT_EQ(level, 1);
}

// parse takes an inclusive range of positions, and options outside it must neither run nor supply
// values.
TEST(ParseTest, OnlyTheGivenPositions) {
  std::vector<std::string> seen;
  const std::vector<opt> opts = {
      opt{'d', "define", {}, [&](const std::string& v) { seen.push_back("d:" + v); }}};
  const arg_action positional = [&](const std::string& a) { seen.push_back(a); };
  const std::vector<std::string> args = {"prog", "a", "-d", "FOO", "b"};
  // First and last are both 1, so only "a" is read.
  parse(opts, positional, args, 1, 1);
  EXPECT_EQ(seen, (std::vector<std::string>{"a"}));
  seen.clear();
  // The range begins after "-d", so "FOO" is an ordinary positional argument; 100 is cut down to
  // position 4.
  parse(opts, positional, args, 3, 100);  // clamped to the vector
  EXPECT_EQ(seen, (std::vector<std::string>{"FOO", "b"}));
  seen.clear();
  // "-d" at the last position does not take a value from beyond it.
  try {
    // "FOO" does stand at position 3, but the range ends at 2, so the option counts as having no
    // value.
    parse(opts, positional, args, 2, 2);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.text(), "Option -d must have an argument");
  }
  // A first position after the last makes an empty range, and no handler runs.
  parse(opts, positional, args, 4, 3);
  EXPECT_TRUE(seen.empty());
}

TEST(OptionTableTest, ConversionKeepsOptionsInOrder) {
  // The separator and the text line sit between options, so the indices below show that they are
  // skipped without leaving gaps.
  const opt_table table = {
      Separator{},
      Opt{{"-g", "glosses", "", "g", [] {}, {}}},
      Text{"t"},
      Opt{{"", "help", "", "", {}, [](const std::string&) {}}},
      Opt{{"-", "dash", "", "d", {}, {}}},
  };
  const std::vector<opt> opts = opt_src_to_opt(table);
  // ASSERT ends the test on a wrong size, before the indexing below could read past the end.
  ASSERT_EQ(opts.size(), 3u);
  EXPECT_EQ(opts[0].letter, 'g');
  EXPECT_EQ(opts[0].long_name, "glosses");
  EXPECT_TRUE(opts[0].flag_handler);
  EXPECT_FALSE(opts[0].arg_handler);
  EXPECT_EQ(opts[1].letter, '\0');
  EXPECT_EQ(opts[1].long_name, "help");
  EXPECT_FALSE(opts[1].flag_handler);
  EXPECT_TRUE(opts[1].arg_handler);
  EXPECT_EQ(opts[2].letter, '\0');
}

TEST(OptionTableTest, AsChar) {
  EXPECT_EQ(as_char(""), '\0');
  EXPECT_EQ(as_char("-"), '\0');
  EXPECT_EQ(as_char("-d"), 'd');
  EXPECT_EQ(as_char("-dx"), 'd');
  // Only the second character counts; the first is not checked to be a dash.
  EXPECT_EQ(as_char("+q"), 'q');
}

TEST(OptionTableTest, IndexOption) {
  EXPECT_EQ(index_option("a=b=c", '='), 1u);
  // A match at position 0 must stay distinct from no match, which is why the result is an
  // optional.
  EXPECT_EQ(index_option("=", '='), 0u);
  EXPECT_EQ(index_option("abc", '='), std::nullopt);
  EXPECT_EQ(index_option("", '='), std::nullopt);
}

TEST(OptionTableTest, LookupErrors) {
  // The first option has neither letter nor long name. A lookup of "" or of letter 0 would find it
  // if the finders did not refuse such keys.
  const std::vector<opt> opts = {opt{'\0', "", {}, {}}, opt{'g', "glosses", [] {}, {}}};
  // Addresses are compared because the finders must return the element of opts itself, not a copy.
  EXPECT_EQ(&find_long(opts, "glosses"), &opts[1]);
  EXPECT_EQ(&find_short(opts, 'g'), &opts[1]);
  auto error_of = [](auto&& f) {
    try {
      f();
    } catch (const Error& e) {
      return e.text();
    }
    // Both returns must have one type for the lambda's result to be deduced, hence the explicit
    // std::string.
    return std::string("no error");
  };
  EXPECT_EQ(error_of([&] { find_long(opts, ""); }), "Unknown option --");
  EXPECT_EQ(error_of([&] { find_long(opts, "Glosses"); }), "Unknown option --Glosses");
  // The 16 visible characters are followed by the zero byte itself; without the length of 17 the
  // expected string would stop before it.
  EXPECT_EQ(error_of([&] { find_short(opts, '\0'); }), std::string("Unknown option -\0", 17));
  // This is the exact text, trailing blank included, that getopt replaces with its advice about
  // "--".
  EXPECT_EQ(error_of([&] { find_short(opts, ' '); }), "Unknown option - ");
  EXPECT_EQ(error_of([&] { extract_handle("-x", opts[0]); }), "Option -x must have an argument");
  EXPECT_EQ(error_of([&] { extract_arg_handle("--glosses", opts[1]); }),
            "Option --glosses does not accept argument");
  EXPECT_EQ(error_of([&] { extract_handle("-g", opts[1]); }), "no error");
}

}  // namespace
}  // namespace Razez
