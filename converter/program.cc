/*
 * Turns a command line into one conversion and an exit status. Control runs from run() into
 * convert_or_answer(), which parses, then converts, both writing through the one output buffer
 * that run() owns. Early ends travel as exceptions: option handlers throw a Failure whose text
 * says which answer is wanted, and whatever escapes is turned into the status by run().
 */
#include "converter/program.h"

#include <exception>

#include "cmdline/diagnostics.h"
#include "cmdline/display.h"
#include "cmdline/errors.h"
#include "converter/app.h"
#include "converter/convert.h"
#include "converter/fatal_error.h"
#include "converter/lexer.h"
#include "converter/output_buffer.h"

namespace Main {
namespace {

void reject_argument(const std::string& argument) {
  // An empty argument is accepted and ignored; "x" raises "unexpected argument `x'".
  if (!argument.empty()) throw Razez::Failure("unexpected argument `" + argument + "'");
}

void convert_or_answer(const std::vector<std::string>& argv, int in_fd,
                       Convert::OutputBuffer& output) {
  Lexer::Options lexer_options;
  std::vector<std::string> symbols;
  const Razez::opt_table table = options(lexer_options, symbols);
  try {
    Razez::getopt(App::app(), table, reject_argument, [] {}, argv);
    // Folded only after parsing has collected them all, so "-d FOO" reaches convert() as "foo".
    for (std::string& symbol : symbols) symbol = Convert::lowercase(symbol);
    Convert::convert(symbols, lexer_options, in_fd, output);
  } catch (const Razez::Failure& failure) {
    if (failure.text() == "help") Razez::display_help(App::app(), table);
    // Needs its own return: without it the word "version" would be passed on to sysError() as a
    // message.
    if (failure.text() == "version") {
      Razez::display_version(App::app());
      return;
    }
    Razez::sysError(failure.text());
  }
}

}  // namespace

// The handlers hold references to both parameters, so these must outlive the returned table.
Razez::opt_table options(Lexer::Options& lexer_options, std::vector<std::string>& symbols) {
  return {
      Razez::Opt{{"", "help", "", "display this usage information",
                  [] { throw Razez::Failure("help"); }, {}}},
      Razez::Opt{{"", "version", "", "display " + App::app().name + " version information",
                  [] { throw Razez::Failure("version"); }, {}}},
      Razez::Separator{},
      Razez::Opt{{"-g", "glosses", "", "don't strip gloss codes",
                  [&lexer_options] { lexer_options.glosses = true; }, {}}},
      Razez::Opt{{"-d", "define", "SYM", "define SYM for #ifdef tests", {},
                  [&symbols](const std::string& symbol) { symbols.push_back(symbol); }}},
  };
}

int run(const std::vector<std::string>& argv, int in_fd, int out_fd, std::ostream& err) {
  Convert::OutputBuffer output(out_fd);
  try {
    convert_or_answer(argv, in_fd, output);
    // Flushed inside the try, so an exception from this last write is also reported.
    output.flush();
    return 0;
  } catch (...) {
    return report_fatal_error(std::current_exception(), output, err);
  }
}

}  // namespace Main
