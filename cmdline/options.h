// Option tables and the command-line parser.
//
// A program lists its options as plain data and hands the list to getopt:
//   bool glosses = false;
//   Razez::opt_table table = {
//       Razez::Opt{{"-g", "glosses", "", "don't strip gloss codes",
//                   Razez::set_flag(glosses, true), {}}},
//       Razez::Separator{},
//       Razez::Opt{{"-d", "define", "SYM", "define SYM for #ifdef tests",
//                   {}, [&](const std::string& s) { symbols.push_back(s); }}},
//   };
//   Razez::getopt(app, table, on_positional, on_no_arguments);
//
// Command-line syntax (one argument a at a time, first match decides):
//   "" , "-", or a not starting with "-"   positional
//   "--"                                   every later argument is positional
//   "--name=value"                         arg_handler of long option "name"
//   "--name"                               flag_handler of long option "name"
//   "-c..." with c a flag                  c and each further letter, all flags
//   "-cVALUE"                              arg_handler of c with VALUE
//   "-c" [next]                            arg_handler with next when it does not
//                                          start with "-", else flag_handler
// Handlers run at once, in command-line order. The first error ends the parse.
//
// Decisions:
//   * An empty long name never matches: "--=x" gives "Unknown option --".
//   * A short_name of fewer than two characters gives no short form (letter
//     0), and letter 0 never matches, so no argument reaches such an option
//     through its short form.
//   * parse clamps its positions to the argument vector.
#pragma once

#include <concepts>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "cmdline/app.h"
#include "cmdline/errors.h"
#include "cmdline/integer.h"
#include "cmdline/printer.h"

namespace Razez {

/// An action run when an option is given without a value.
using flag_action = std::function<void()>;
/// An action run with an option's value (or a positional argument).
using arg_action = std::function<void(const std::string&)>;

/// One option as a program describes it.
struct optsrct {
  std::string short_name;    ///< "" or a dash and the option character, as "-d"
  std::string long_name;     ///< the long name without "--"; "" for none
  std::string arg_name;      ///< the value's name in help; "" shows none
  std::string description;   ///< help text; "" hides the option from help
  flag_action flag_handler;  ///< run when the option comes without a value
  arg_action arg_handler;    ///< run with the option's value
};

/// A table entry holding one option.
struct Opt {
  optsrct option;  ///< the option's record
};
/// A table entry showing a blank row in help.
struct Separator {};
/// A table entry showing a line of text in help.
struct Text {
  std::string text;  ///< the line, shown unchanged
};
/// One entry of an option table.
using opt_src = std::variant<Opt, Separator, Text>;
/// An option table, in display and lookup order.
using opt_table = std::vector<opt_src>;

/// The parser's form of an option.
struct opt {
  char letter = '\0';        ///< the short option character; '\0' for none
  std::string long_name;     ///< the long name; "" for none
  flag_action flag_handler;  ///< as in the record
  arg_action arg_handler;    ///< as in the record
};

/// Parses the process's command line (process_args) against `table` for `app`;
/// raises Error with a usage text for a malformed command line.
void getopt(const app_info& app, const opt_table& table, const arg_action& positional,
            const flag_action& no_arguments);
/// getopt with default_app().
void getopt(const opt_table& table, const arg_action& positional, const flag_action& no_arguments);
/// getopt over `argv` (program name first) instead of the process's command line.
void getopt(const app_info& app, const opt_table& table, const arg_action& positional,
            const flag_action& no_arguments, const std::vector<std::string>& argv);

/// The parser form of every Opt entry of `table`, in order.
std::vector<opt> opt_src_to_opt(const opt_table& table);
/// The parser form of one record.
opt convert_optsrct(const optsrct& record);
/// The option character of a short name: its second character, or '\0' when it has none.
char as_char(std::string_view short_name);

/// Parses args[first..last] (inclusive) against `opts`; raises Error for a parse error.
void parse(const std::vector<opt>& opts, const arg_action& positional,
           const std::vector<std::string>& args, std::ptrdiff_t first, std::ptrdiff_t last);
/// parse over the process's arguments from position 1 to the last.
void parse_cmdline(const std::vector<opt>& opts, const arg_action& positional);

/// The first option whose long name is `name`; raises Error "Unknown option --<name>".
const opt& find_long(const std::vector<opt>& opts, std::string_view name);
/// The first option whose letter is `letter`; raises Error "Unknown option -<letter>".
const opt& find_short(const std::vector<opt>& opts, char letter);
/// The option's flag_handler; raises Error "Option <written> must have an argument".
const flag_action& extract_handle(std::string_view written, const opt& option);
/// The option's arg_handler; raises Error "Option <written> does not accept argument".
const arg_action& extract_arg_handle(std::string_view written, const opt& option);
/// The position of the first `c` in `text`, or nothing.
std::optional<std::size_t> index_option(std::string_view text, char c);

/// A flag_handler that stores `value` into `target` each time it runs.
template <class T>
flag_action set_flag(T& target, std::type_identity_t<T> value) {
  return [&target, value = std::move(value)] { target = value; };
}

/// An arg_handler that stores convert(value) into `target` the first time it
/// runs, warns "only the first specified <what> will be used" the second time
/// and does nothing later. Copies of the handler share one occurrence count.
template <class T>
arg_action arg_to_flag(std::function<std::type_identity_t<T>(const std::string&)> convert,
                       T& target, std::string what) {
  auto count = std::make_shared<int>(0);
  return [convert = std::move(convert), &target, what = std::move(what),
          count](const std::string& value) {
    if (*count < 3) ++*count;  // stops at 3: "third and later" is all that matters
    if (*count == 1) {
      target = convert(value);
    } else if (*count == 2) {
      sysWarning("only the first specified " + what + " will be used");
    }
  };
}

/// arg_to_flag storing the value unchanged.
arg_action string_to_flag(std::string& target, std::string what);

/// The integer conversion of int_to_flag: the value of `text` (integer.h
/// syntax) as a T; raises Failure "int_of_string" for anything else,
/// including values outside T's range.
template <std::integral T>
T int_of_string(const std::string& text) {
  const std::optional<long long> value = parse_integer(text);
  if (!value || !std::in_range<T>(*value)) throw Failure("int_of_string");
  return static_cast<T>(*value);
}

/// arg_to_flag with the integer conversion int_of_string.
template <std::integral T>
arg_action int_to_flag(T& target, std::string what) {
  return arg_to_flag<T>(&int_of_string<T>, target, std::move(what));
}

}  // namespace Razez
