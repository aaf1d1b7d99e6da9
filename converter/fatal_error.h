// The unhandled-error report: how a run that an error ends looks.
//
// Steps: the converter's output buffer and the library's display stream are
// written out (a failure to do so is ignored here: the error being reported
// comes first); one line "Fatal error: exception <printed form>" goes to the
// error stream; the exit status is 2.
//
// Printed forms, cut after their first 255 bytes:
//   Razez errors      their own form, e.g. Razez.Error("Error: expected #endif."),
//                     Sys_error("No space left on device")
//   std::bad_alloc    Out_of_memory
//   std::exception    Failure("<what()>")
//   anything else     Unknown_exception
#pragma once

#include <cstddef>
#include <exception>
#include <ostream>
#include <string>

#include "converter/output_buffer.h"

namespace Main {

/// The exit status after an unhandled error.
inline constexpr int kFatalStatus = 2;
/// The longest printed form, in bytes.
inline constexpr std::size_t kMaxPrintedForm = 255;

/// The printed form of `error` as the report shows it (already cut).
std::string printed_form(const std::exception_ptr& error);

/// Flushes `output` and the display stream, reports `error` on `err`;
/// returns kFatalStatus.
int report_fatal_error(const std::exception_ptr& error, Convert::OutputBuffer& output,
                       std::ostream& err);

}  // namespace Main
