// How lexbridge ends a run that an error ends.
//
// Steps: the converter's output buffer and the library's display stream are
// written out (a failure to do so is ignored here: the error being reported
// comes first); then the unhandled-error report (common/fatal_report.h)
// writes its one line to the error stream and gives the exit status, 2.
// The Razez errors print their own form, e.g.
// Razez.Error("Error: expected #endif.") or Sys_error("No space left on device").
#pragma once

#include <exception>
#include <ostream>

#include "converter/output_buffer.h"

namespace Main {

/// Flushes `output` and the display stream, reports `error` on `err`;
/// returns the exit status of an unhandled error.
int report_fatal_error(const std::exception_ptr& error, Convert::OutputBuffer& output,
                       std::ostream& err);

}  // namespace Main
