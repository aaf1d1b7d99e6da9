#include "converter/fatal_error.h"

#include "cmdline/printer.h"
#include "common/fatal_report.h"

namespace Main {

int report_fatal_error(const std::exception_ptr& error, Convert::OutputBuffer& output,
                       std::ostream& err) {
  try {
    output.flush();
  } catch (...) {
    // The output is lost; the error that ended the run is still the one to report.
  }
  Razez::flush_display();
  Razez::standard_output().flush();
  return Common::report_fatal_error(error, err);
}

}  // namespace Main
