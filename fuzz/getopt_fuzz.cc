// Fuzzes the command-line parser and the screens on arbitrary argument
// vectors and COLUMNS values.
//
// Input layout: NUL-separated strings. The first is the COLUMNS value (unset
// when it is the single byte 0x01), the second a control string whose first
// byte picks the option table and the trace level; the rest (at most 32) are
// the arguments after the program name.
//
// Per input: getopt over the arguments with the chosen table, then the
// version, help and usage screens, the option table, and each argument as a
// message, a warning, an error display and a trace. Expected outcomes are
// normal returns and the library's own errors (Razez::Exception); anything
// else escapes and is reported as a crash.
//
// Checked on every message: the layout only adds or changes blanks and line
// ends, so the words of the text come out unchanged and in order; every
// line begins with the message indentation (two columns, or M when that is
// smaller); and a line wider than W - 1 holds a single word.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cmdline/razez.h"
#include "converter/app.h"
#include "converter/program.h"

namespace {

std::ostringstream& captured_out() {
  static std::ostringstream out;
  return out;
}
std::ostringstream& captured_err() {
  static std::ostringstream err;
  return err;
}

std::string take(std::ostringstream& s) {
  std::string text = s.str();
  s.str("");
  return text;
}

std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
  while (i < text.size()) {
    while (i < text.size() && blank(text[i])) ++i;
    std::size_t start = i;
    while (i < text.size() && !blank(text[i])) ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

void check(bool ok) {
  if (!ok) std::abort();
}

// What print_msg made of `text`, against the layout's promises.
void check_message(std::string_view text, const std::string& printed) {
  check(!printed.empty() && printed.back() == '\n');
  check(words_of(text) == words_of(printed));
  const std::int64_t w = Razez::width();
  const std::int64_t indent = std::min<std::int64_t>(2, Razez::max_indent());
  std::size_t start = 0;
  while (start < printed.size()) {
    const std::size_t end = printed.find('\n', start);
    const std::string_view line(printed.data() + start, end - start);
    check(static_cast<std::int64_t>(line.find_first_not_of(' ')) >= indent ||
          line.find_first_not_of(' ') == std::string_view::npos);
    if (static_cast<std::int64_t>(line.size()) > w - 1) check(words_of(line).size() <= 1);
    start = end + 1;
  }
}

// A table with every kind of entry and handler the library knows.
Razez::opt_table rich_table(std::string& text, long long& number, bool& flag) {
  return {
      Razez::Text{"Options:"},
      Razez::Opt{{"-f", "flag", "", "a flag", Razez::set_flag(flag, true), {}}},
      Razez::Opt{{"-n", "number", "N", "an integer, first one wins", {},
                  Razez::int_to_flag(number, "number")}},
      Razez::Opt{{"-s", "string", "TEXT", "a text, first one wins", {},
                  Razez::string_to_flag(text, "string")}},
      Razez::Opt{{"-o", "optional", "[V]", "takes an optional value",
                  Razez::set_flag(flag, false), [&text](const std::string& v) { text = v; }}},
      Razez::Opt{{"-h", "hidden-option-with-a-long-name", "", "", Razez::set_flag(flag, true), {}}},
      Razez::Opt{{"-x", "", "", "short form only", Razez::set_flag(flag, true), {}}},
      Razez::Opt{{"", "", "", "neither form", Razez::set_flag(flag, true), {}}},
      Razez::Opt{{"-", "odd", "", "one-character short name", Razez::set_flag(flag, true), {}}},
      Razez::Opt{{"-u", "unhandled", "", "no handler at all", {}, {}}},
      Razez::Separator{},
      Razez::Opt{{"-e", "error", "", "raises the library's error",
                  [] { Razez::abort("Handler error"); }, {}}},
      Razez::Text{"A text row\nwith a newline"},
  };
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Razez::set_streams(&captured_out(), &captured_err());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> parts;
  for (std::size_t start = 0; start <= bytes.size() && parts.size() < 34;) {
    std::size_t nul = bytes.find('\0', start);
    if (nul == std::string_view::npos) nul = bytes.size();
    parts.emplace_back(bytes.substr(start, nul - start));
    start = nul + 1;
  }
  while (parts.size() < 2) parts.emplace_back();

  if (parts[0] == "\x01") {
    ::unsetenv("COLUMNS");
  } else {
    ::setenv("COLUMNS", parts[0].c_str(), 1);
  }
  const unsigned control = parts[1].empty() ? 0 : static_cast<unsigned char>(parts[1][0]);
  std::vector<std::string> argv = {"lexbridge"};
  argv.insert(argv.end(), parts.begin() + 2, parts.end());

  Razez::set_streams(&captured_out(), &captured_err());
  Razez::reset_display();

  Lexer::Options lexer_options;
  std::vector<std::string> symbols;
  std::string text;
  long long number = 0;
  bool flag = false;
  const Razez::opt_table table =
      (control & 1) ? rich_table(text, number, flag) : Main::options(lexer_options, symbols);
  const Razez::app_info& app = App::app();
  try {
    Razez::getopt(
        app, table,
        [](const std::string& a) {
          if (a == "fail") throw Razez::Failure("positional failure");
        },
        [] {}, argv);
  } catch (const Razez::Exception&) {
  }
  Razez::use_stdout();

  Razez::display_version(app);
  Razez::write_help_screen(app, table);
  Razez::write_usage_screen(app);
  Razez::flush_display();
  take(captured_out());
  take(captured_err());

  for (std::size_t i = 1; i < argv.size(); ++i) {
    const std::string& a = argv[i];
    Razez::print_msg(a);
    check_message(a, take(captured_out()));
    Razez::sysWarning(a);
    check_message("Warning: " + a + ".", take(captured_err()));
    Razez::cliErrorDisp(a);
    check_message(a, take(captured_err()));
    Razez::use_stdout();
    try {
      Razez::startTrace(a);
    } catch (const Razez::Trace& t) {
      try {
        Razez::contTrace(t.text(), static_cast<int>(control >> 1) % 8, a);
      } catch (const Razez::Trace& t2) {
        Razez::printTrace(t2.text(), t2.level());
        take(captured_err());
      }
    }
    Razez::use_stdout();
  }
  // The table laid out on its own, from a fresh line.
  Razez::display_options(table);
  Razez::flush_display();
  take(captured_out());
  return 0;
}
