// The version, help and usage screens and the option table.
//
// Every line goes through the display stream (printer.h). The screens are
// split in two: write_*_screen writes the text and returns, so tests can
// capture it with set_streams; display_help and display_usage write it, flush
// every stream and end the process with status 0.
//
// Version block: "<name> <version %.2f>: <description>", then
// "Copyright (C) <year> <author>", then "Revised <revised_year> by
// <revised_by>" when revised_year > 0 and revised_by is not "". Each line,
// and each empty line of the screens, is one print_msg.
//
// Option table: cells are laid out on three column stops s1 = 2,
// s2 = ms + 3 and s3 = ms + ml + 5 (ms, ml: longest counted short and long
// cell), behind a header line of ms + ml + 6 spaces; each description is a
// paragraph at s3 that wraps back to s3 and may fill a line to the last
// column. Hidden options (description "") have no row, but their long cell
// still widens the long column.
//
// Decisions:
//   * Every row starts on a line of its own at s1, also when a description
//     ended early (a trailing newline leaves a line holding only the spaces
//     up to s3) or was sent to the next line.
//   * When s3 lies right of M the description starts on the next line at
//     column 2 and wraps there.
//   * Each line of a Text row that holds newlines starts at column 2.
//   * A wrapped description's last blank is decided like every other blank:
//     it breaks when the last word would reach the last column.
//   * The table's closing newline goes to the display stream, like the rest
//     of the table, so a screen never splits across two streams.
//   * A failed write to standard output is not success: display_help and
//     display_usage raise SysError with the system's error text instead of
//     exiting, and display_version raises it before returning.
#pragma once

#include "cmdline/app.h"
#include "cmdline/options.h"

namespace Razez {

/// Writes the version block; raises SysError when standard output failed.
void display_version(const app_info& app);
/// Writes the version block, the usage line and the option table.
void write_help_screen(const app_info& app, const opt_table& table);
/// write_help_screen, then flushes and exits with status 0; raises SysError
/// instead when standard output failed.
[[noreturn]] void display_help(const app_info& app, const opt_table& table);
/// Writes the version block, the first line of the usage and the pointer to --help.
void write_usage_screen(const app_info& app);
/// write_usage_screen, then flushes and exits with status 0; raises SysError
/// instead when standard output failed.
[[noreturn]] void display_usage(const app_info& app);
/// Writes the option table; an empty table writes nothing.
void display_options(const opt_table& table);

}  // namespace Razez
