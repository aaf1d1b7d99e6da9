#include "converter/fatal_error.h"

#include <new>

#include "cmdline/errors.h"
#include "cmdline/printer.h"

namespace Main {

std::string printed_form(const std::exception_ptr& error) {
  std::string form;
  try {
    std::rethrow_exception(error);
  } catch (const Razez::Exception& e) {
    form = e.printed_form();
  } catch (const std::bad_alloc&) {
    return "Out_of_memory";
  } catch (const std::exception& e) {
    form = std::string("Failure(\"") + e.what() + "\")";
  } catch (...) {
    return "Unknown_exception";
  }
  if (form.size() > kMaxPrintedForm) form.resize(kMaxPrintedForm);
  return form;
}

int report_fatal_error(const std::exception_ptr& error, Convert::OutputBuffer& output,
                       std::ostream& err) {
  try {
    output.flush();
  } catch (...) {
    // The output is lost; the error that ended the run is still the one to report.
  }
  Razez::flush_display();
  Razez::standard_output().flush();
  err << "Fatal error: exception " << printed_form(error) << '\n';
  err.flush();
  return kFatalStatus;
}

}  // namespace Main
