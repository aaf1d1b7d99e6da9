/*
 * Turns a caught exception into one line of text and an exit status, finding its kind by
 * rethrowing it.
 */
#include "common/fatal_report.h"

#include <new>

#include "common/named_error.h"

namespace Common {

// The pointer must not be null. std::bad_alloc has to be caught before its base std::exception, or
// it would print as a Failure.
std::string printed_form(const std::exception_ptr& error) {
  std::string form;
  try {
    std::rethrow_exception(error);
  } catch (const NamedError& e) {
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

int report_fatal_error(const std::exception_ptr& error, std::ostream& err) {
  err << "Fatal error: exception " << printed_form(error) << '\n';
  err.flush();
  return kFatalStatus;
}

}  // namespace Common
