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

namespace Main {

/// The option table; the "define" handler appends to `symbols`.
Razez::opt_table options(std::vector<std::string>& symbols);

/// Sets the process's allocator for a run of lexbridge: buffers of up to
/// kHeapBuffers bytes (blocks, texts and line records) come from the heap and
/// are reused there, instead of each being mapped, faulted in and unmapped
/// again (unmapping interrupts every processor the workers ran on; on a run
/// of a few milliseconds all that is most of a tenth). Larger buffers, such
/// as the look-ahead of a long line, are still mapped and grow by
/// remapping. Up to kKeptFree bytes freed stay with the process. Only where
/// the C library has these settings.
void tune_allocator();
inline constexpr int kHeapBuffers = 2 << 20;
inline constexpr int kKeptFree = 32 << 20;

/// Runs lexbridge with `argv` (program name first), reading `in_fd` and
/// writing converted lines to `out_fd`; the report goes to `err`. Returns the
/// exit status (the help screen exits the process itself, with status 0).
int run(const std::vector<std::string>& argv, int in_fd, int out_fd, std::ostream& err);

}  // namespace Main
