/*
 * Builds the text of an error report, cutting only the printed form so that prefix and newline
 * always survive.
 */
#include "codepages/errors.h"

namespace codepages {

std::string printed_form(const Error& error) {
  std::string form = error.name();
  if (error.has_text()) {
    form += "(\"";
    form += error.text();
    form += "\")";
  }
  return form;
}

std::string fatal_error_line(const std::string& form) {
  return "Fatal error: exception " + form.substr(0, kMaxPrintedForm) + "\n";
}

}  // namespace codepages
