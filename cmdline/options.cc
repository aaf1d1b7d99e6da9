/*
 * Turns an option table into the parser's form, walks the arguments and runs the matching
 * handlers. The getopt overloads meet in getopt_with, which sets the width, deals with an empty
 * command line and rewords each Error as a usage error. parse sorts the arguments into positional,
 * long and short ones, and parse_long and parse_short look up the option and choose its handler.
 * Handlers run as soon as their argument is read, so their effects remain when a later argument
 * fails.
 */
#include "cmdline/options.h"

#include <algorithm>

#include "cmdline/diagnostics.h"

namespace Razez {
namespace {

bool starts_with_dash(const std::string& text) { return !text.empty() && text.front() == '-'; }

// An option with both handlers is not a flag here: the letters after it are its value, as in
// "-v3", so it cannot stand in a group.
bool is_flag(const opt& option) { return option.flag_handler && !option.arg_handler; }

// The message with its first byte in lower case (ASCII and Latin-1 capitals).
std::string lower_first(std::string message) {
  if (!message.empty()) {
    // Plain char may be signed, which would make the Latin-1 bytes negative and the range tests
    // fail.
    const unsigned char c = static_cast<unsigned char>(message.front());
    // 0xD7 is left out because it is the multiplication sign, not a capital.
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xDE)) {
      message.front() = static_cast<char>(c + 32);
    }
  }
  return message;
}

// The options without handlers cannot be acted on at all.
[[noreturn]] void no_handler() { throw Failure("Getopt.parse"); }

// One short-option argument: a is "-c..." with c != '-'.
// Returns how many arguments it used.
std::ptrdiff_t parse_short(const std::vector<opt>& opts, const std::vector<std::string>& args,
                           std::ptrdiff_t i, std::ptrdiff_t last) {
  const std::string& a = args[static_cast<std::size_t>(i)];
  // a[1] exists because parse sends only arguments that begin with "-" and are longer than that.
  const opt& option = find_short(opts, a[1]);
  if (is_flag(option)) {
    // The first flag runs before the next letter is looked up, so "-gx" with an unknown x still
    // runs g and then raises.
    option.flag_handler();
    for (std::size_t k = 2; k < a.size(); ++k) {
      const opt& next = find_short(opts, a[k]);
      if (!is_flag(next)) {
        std::string text =
            "Only non-argument short-options can be concatenated (error with option ";
        text += a[k];
        text += " in ";
        text += a;
        text += ')';
        throw Error(std::move(text));
      }
      next.flag_handler();
    }
    return 1;
  }
  // This is a Failure, not an Error, so getopt_with does not turn it into a usage message.
  if (!option.arg_handler) no_handler();
  if (a.size() > 2) {
    option.arg_handler(a.substr(2));
    return 1;
  }
  // An empty next argument does not start with a dash and is taken as the value. The test against
  // last comes first, so nothing beyond the range is read.
  if (i < last && !starts_with_dash(args[static_cast<std::size_t>(i + 1)])) {
    option.arg_handler(args[static_cast<std::size_t>(i + 1)]);
    return 2;
  }
  // No value was found, so the option must work as a flag; extract_handle raises when it cannot.
  extract_handle(a, option)();
  return 1;
}

// One long-option argument: a is "--" followed by at least one byte.
void parse_long(const std::vector<opt>& opts, const std::string& a) {
  const std::string_view rest = std::string_view(a).substr(2);
  // The split is at the first "=", so "--define=b=c" gives the name "define" and the value "b=c".
  if (const std::optional<std::size_t> equals = index_option(rest, '=')) {
    const std::string_view name = rest.substr(0, *equals);
    const opt& option = find_long(opts, name);
    // The name is written anew so that the error message leaves out the value.
    std::string written = "--";
    written += name;
    extract_arg_handle(written, option)(std::string(rest.substr(*equals + 1)));
    return;
  }
  // A long option does not look at the next argument; its value can come only after "=".
  extract_handle(a, find_long(opts, rest))();
}

}  // namespace

char as_char(std::string_view short_name) { return short_name.size() >= 2 ? short_name[1] : '\0'; }

opt convert_optsrct(const optsrct& record) {
  return opt{as_char(record.short_name), record.long_name, record.flag_handler, record.arg_handler};
}

std::vector<opt> opt_src_to_opt(const opt_table& table) {
  // doconv: keep the options, in order, and skip the display-only entries.
  std::vector<opt> opts;
  for (const opt_src& entry : table) {
    if (const Opt* o = std::get_if<Opt>(&entry)) opts.push_back(convert_optsrct(o->option));
  }
  return opts;
}

const opt& find_long(const std::vector<opt>& opts, std::string_view name) {
  // Options without a long name store "", so an empty name would otherwise match the first of
  // them.
  if (!name.empty()) {
    for (const opt& option : opts) {
      // The first match wins, so an earlier entry hides later ones of the same name. The result
      // refers into opts and lasts only as long as that vector.
      if (option.long_name == name) return option;
    }
  }
  std::string text = "Unknown option --";
  text += name;
  throw Error(std::move(text));
}

const opt& find_short(const std::vector<opt>& opts, char letter) {
  // Letter 0 marks an option without a short form and must not be found through an argument that
  // holds a zero byte.
  if (letter != '\0') {
    for (const opt& option : opts) {
      if (option.letter == letter) return option;
    }
  }
  std::string text = "Unknown option -";
  text += letter;
  throw Error(std::move(text));
}

const flag_action& extract_handle(std::string_view written, const opt& option) {
  if (!option.flag_handler) {
    std::string text = "Option ";
    text += written;
    text += " must have an argument";
    throw Error(std::move(text));
  }
  return option.flag_handler;
}

const arg_action& extract_arg_handle(std::string_view written, const opt& option) {
  if (!option.arg_handler) {
    std::string text = "Option ";
    text += written;
    text += " does not accept argument";
    throw Error(std::move(text));
  }
  return option.arg_handler;
}

std::optional<std::size_t> index_option(std::string_view text, char c) {
  const std::size_t at = text.find(c);
  if (at == std::string_view::npos) return std::nullopt;
  return at;
}

void parse(const std::vector<opt>& opts, const arg_action& positional,
           const std::vector<std::string>& args, std::ptrdiff_t first, std::ptrdiff_t last) {
  // Signed positions matter here: an empty vector gives last = -1, and the loop does not run.
  last = std::min(last, static_cast<std::ptrdiff_t>(args.size()) - 1);
  // A table without a positional handler simply ignores such arguments.
  auto pass = [&positional](const std::string& a) {
    if (positional) positional(a);
  };
  std::ptrdiff_t i = std::max<std::ptrdiff_t>(first, 0);
  while (i <= last) {
    const std::string& a = args[static_cast<std::size_t>(i)];
    // The empty test must come first, because front() needs at least one character.
    if (a.empty() || a.front() != '-' || a == "-") {
      pass(a);
      ++i;
    } else if (a == "--") {
      // skip: everything after "--" is positional.
      for (std::ptrdiff_t k = i + 1; k <= last; ++k) pass(args[static_cast<std::size_t>(k)]);
      return;
    } else if (a[1] == '-') {
      parse_long(opts, a);
      ++i;
    } else {
      // Moves on by 2 when the option took the next argument as its value, otherwise by 1.
      i += parse_short(opts, args, i, last);
    }
  }
}

void parse_cmdline(const std::vector<opt>& opts, const arg_action& positional) {
  const std::vector<std::string>& args = process_args();
  // Position 0 holds the program name.
  parse(opts, positional, args, 1, static_cast<std::ptrdiff_t>(args.size()) - 1);
}

namespace {

// getopt's body once the argument vector is known; `run_parse` parses it.
template <class RunParse>
void getopt_with(const app_info& app, const opt_table& table, const flag_action& no_arguments,
                 std::size_t argument_count, RunParse run_parse) {
  // Done before anything else, so that no_arguments and the option handlers already run with the
  // new width.
  set_width(screen_width());
  if (argument_count <= 1) {
    if (no_arguments) no_arguments();
    return;
  }
  const std::vector<opt> opts = opt_src_to_opt(table);
  // Handlers run inside this try as well, so an Error they raise also becomes a usage error; other
  // exception types pass through.
  try {
    run_parse(opts);
  } catch (const Error& e) {
    // The text find_short builds when the letter is a blank, as for the argument "- x". The
    // comparison is exact, so a change of wording there must be made here too.
    if (e.text() == "Unknown option - ") {
      usageError(app, "unable to parse options (try adding `--' before filenames)");
    }
    usageError(app, lower_first(e.text()));
  }
}

}  // namespace

void getopt(const app_info& app, const opt_table& table, const arg_action& positional,
            const flag_action& no_arguments) {
  // Capturing by reference is enough because getopt_with calls the lambda before it returns.
  getopt_with(app, table, no_arguments, process_args().size(),
              [&](const std::vector<opt>& opts) { parse_cmdline(opts, positional); });
}

void getopt(const opt_table& table, const arg_action& positional, const flag_action& no_arguments) {
  getopt(default_app(), table, positional, no_arguments);
}

void getopt(const app_info& app, const opt_table& table, const arg_action& positional,
            const flag_action& no_arguments, const std::vector<std::string>& argv) {
  getopt_with(app, table, no_arguments, argv.size(), [&](const std::vector<opt>& opts) {
    parse(opts, positional, argv, 1, static_cast<std::ptrdiff_t>(argv.size()) - 1);
  });
}

arg_action string_to_flag(std::string& target, std::string what) {
  // The handler keeps a reference to target, which must outlive each copy of the handler.
  return arg_to_flag<std::string>([](const std::string& s) { return s; }, target, std::move(what));
}

}  // namespace Razez
