// The unhandled-error report that ends a run of either program.
//
// An error that reaches the top of a program ends the run in three steps:
// the program writes out its own buffered output (standard output
// included); report_fatal_error writes one line to the error stream,
// "Fatal error: exception " followed by the error's printed form; the exit
// status is kFatalStatus.
//
// Printed forms, cut after their first kMaxPrintedForm bytes:
//   NamedError       its own form, e.g. Sys_error("No space left on device")
//   std::bad_alloc   Out_of_memory
//   std::exception   Failure("<what()>")
//   anything else    Unknown_exception
#pragma once

#include <cstddef>
#include <exception>
#include <ostream>
#include <string>
#include <string_view>

namespace Common {

/// The exit status after an unhandled error.
inline constexpr int kFatalStatus = 2;
/// The longest printed form, in bytes; the rest is cut off.
inline constexpr std::size_t kMaxPrintedForm = 255;

/// The whole report line for exhausted memory, for a program that has to
/// report it before it can throw anything (it needs no memory to write).
inline constexpr std::string_view kOutOfMemoryLine = "Fatal error: exception Out_of_memory\n";

/// The printed form of `error` as the report shows it (already cut).
std::string printed_form(const std::exception_ptr& error);

/// Writes the report line for `error` to `err` and flushes it; returns kFatalStatus.
int report_fatal_error(const std::exception_ptr& error, std::ostream& err);

}  // namespace Common
