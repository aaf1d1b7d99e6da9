/*
 * Writes the version, help and usage screens: plain lines go through print_msg, and the option
 * table through the printer's column stops. The write_ functions only produce text, while the
 * display_ functions for whole screens also check that it reached the output. display_help and
 * display_usage then end the process with status 0, whereas display_version returns to its caller.
 * A failed write surfaces as SysError.
 */
#include "cmdline/display.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "cmdline/printer.h"
#include "common/platform.h"

namespace Razez {
namespace {

// The version number with two decimals, rounded to nearest.
std::string two_decimals(double value) {
  // The largest double takes 309 digits before the point; 512 bytes hold any value.
  char text[512];
  const int length = std::snprintf(text, sizeof text, "%.2f", value);
  return length < 0 ? std::string() : std::string(text, static_cast<std::size_t>(length));
}

void write_version_block(const app_info& app) {
  print_msg(app.name + " " + two_decimals(app.version) + ": " + app.description);
  print_msg("Copyright (C) " + std::to_string(app.year) + " " + app.author);
  // Both parts are needed: a year of 0 or less, or an empty name, drops the line, as with the
  // default record's -1 and "".
  if (app.revised_year > 0 && !app.revised_by.empty()) {
    print_msg("Revised " + std::to_string(app.revised_year) + " by " + app.revised_by);
  }
}

// Flushes every stream and raises SysError with the system's reason when
// standard output (or the display stream) failed.
void check_output() {
  std::cerr.flush();
  for (std::ostream* stream : {&destination(), &standard_output()}) {
    if (stream->fail()) continue;
    // A flush that succeeds need not touch errno, so an old value could otherwise be taken for the
    // reason of a failure.
    errno = 0;
    stream->flush();
  }
  // Read before fflush below, which may overwrite errno.
  const int flush_errno = Platform::stream_write_error(errno);
  const bool c_failed = std::fflush(stdout) != 0;
  const int c_errno = Platform::stream_write_error(errno);
  for (std::ostream* stream : {&destination(), &standard_output()}) {
    if (!stream->fail()) continue;
    const int recorded = write_error(*stream);
    // The reason recorded for the stream itself comes first, then the one from the flush; EIO
    // stands in when neither is known, so the exception never carries 0.
    throw SysError::from_errno(recorded != 0 ? recorded : flush_errno != 0 ? flush_errno : EIO);
  }
  if (c_failed) throw SysError::from_errno(c_errno != 0 ? c_errno : EIO);
}

[[noreturn]] void finish_screen() {
  // Must come before the exit: a SysError thrown here keeps the process from reporting success for
  // a screen that was not fully written.
  check_output();
  std::exit(0);
}

// The short name is used as stored, with no dash added, while long_cell puts "--" in front itself.
std::string short_cell(const optsrct& o) {
  if (o.arg_name.empty()) return o.short_name;
  return o.short_name + " " + o.arg_name;
}

std::string long_cell(const optsrct& o) {
  if (o.arg_name.empty()) return "--" + o.long_name;
  return "--" + o.long_name + "=" + o.arg_name;
}

// One row of three cells; the description wraps as a paragraph at s3.
void write_row(std::string_view short_text, std::string_view long_text,
               std::string_view description) {
  // Relies on the column stops that display_options sets before its first row.
  start_row();
  write_text(short_text);
  move_to_next_stop();
  write_text(long_text);
  move_to_next_stop();
  open_paragraph(0, OneLine::kIfFits);
  prettily(description);
  close_paragraph();
}

// A line of text at column 2, each of its lines too, left ready at column 2.
void write_text_row(std::string_view text) {
  end_line();
  std::size_t start = 0;
  while (true) {
    // For "a\nb" the first pass writes "a" and moves start to 2; the second finds no newline,
    // writes "b" and stops. A text ending in a newline gets one more line, holding just the two
    // spaces.
    const std::size_t end = text.find('\n', start);
    write_spaces(2);
    write_text(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    end_line();
    start = end + 1;
  }
  end_line();
  write_spaces(2);
}

}  // namespace

void display_version(const app_info& app) {
  write_version_block(app);
  check_output();
}

void write_help_screen(const app_info& app, const opt_table& table) {
  write_version_block(app);
  // With no options the help screen is the version block alone, without a usage line.
  if (table.empty()) return;
  print_msg("");
  print_msg("Usage: " + app.exe_name + " " + app.usage);
  display_options(table);
}

void display_help(const app_info& app, const opt_table& table) {
  write_help_screen(app, table);
  finish_screen();
}

void write_usage_screen(const app_info& app) {
  const std::string_view usage = app.usage;
  // Without a newline find gives npos, and substr then takes the whole usage text.
  const std::string_view first_line = usage.substr(0, usage.find('\n'));
  write_version_block(app);
  print_msg("");
  print_msg("Usage: " + app.exe_name + " " + std::string(first_line));
  print_msg("");
  print_msg("Type '" + app.exe_name + " --help' for detailed usage information.");
}

void display_usage(const app_info& app) {
  write_usage_screen(app);
  finish_screen();
}

void display_options(const opt_table& table) {
  if (table.empty()) return;

  std::size_t ms = 0;
  std::size_t ml = 0;
  for (const opt_src& entry : table) {
    const Opt* o = std::get_if<Opt>(&entry);
    if (o == nullptr) continue;
    if (!o->option.description.empty() && !o->option.short_name.empty()) {
      ms = std::max(ms, short_cell(o->option).size());
    }
    if (!o->option.long_name.empty()) ml = std::max(ml, long_cell(o->option).size());
  }

  set_width(screen_width());
  open_paragraph(2, OneLine::kNever);
  // The header line: its spaces put the stops at 2, ms + 3 and ms + ml + 5.
  write_spaces(2);
  set_column_stop();
  // With "-o FILE" (7) and "--output=FILE" (13) as the widest cells, the stops fall at 2, 10 and
  // 25, leaving one blank after the short column and two after the long one.
  write_spaces(static_cast<std::int64_t>(ms) + 1);
  set_column_stop();
  write_spaces(static_cast<std::int64_t>(ml) + 2);
  set_column_stop();
  write_spaces(1);

  for (const opt_src& entry : table) {
    if (const Opt* o = std::get_if<Opt>(&entry)) {
      const optsrct& r = o->option;
      // An option without a description is left out of the table.
      if (r.description.empty()) continue;
      write_row(r.short_name.empty() ? " " : short_cell(r),
                r.long_name.empty() ? " " : long_cell(r), r.description);
    } else if (std::holds_alternative<Separator>(entry)) {
      write_row(" ", " ", " ");
    } else {
      // Text is the one kind left here; a new alternative in opt_src would need its own branch, or
      // std::get throws.
      write_text_row(std::get<Text>(entry).text);
    }
  }
  close_paragraph();
  end_line_and_flush();
}

}  // namespace Razez
