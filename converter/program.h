// The program's body: the option table, the command line, the conversion and
// the one place where failures are answered.
//
// Every failure raised while the command line is parsed or the input is
// converted reaches one handler: "help" shows the help screen and ends the
// run with status 0, "version" shows the version lines and ends it with
// status 0, and any other message becomes the library's error
// "Error: <message>.", which nothing handles: it ends the run with the
// unhandled-error report (fatal_error.h), like every other error.
//
// Each run starts with the glosses flag off and no symbols defined.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "cmdline/options.h"
#include "converter/lexer.h"

namespace Main {

/// The option table; the "glosses" handler sets `options.glosses`, the
/// "define" handler appends to `symbols`.
Razez::opt_table options(Lexer::Options& options, std::vector<std::string>& symbols);

/// Runs lexbridge with `argv` (program name first), reading `in_fd` and
/// writing converted lines to `out_fd`; the report goes to `err`. Returns the
/// exit status (the help screen exits the process itself, with status 0).
int run(const std::vector<std::string>& argv, int in_fd, int out_fd, std::ostream& err);

}  // namespace Main
