/*
 * Builds the printed form; has_text_, not an empty text_, decides the quotes.
 */
#include "common/named_error.h"

namespace Common {

std::string NamedError::printed_form() const {
  std::string form = name();
  if (has_text_) {
    form += "(\"";
    form += text_;
    form += "\")";
  }
  return form;
}

}  // namespace Common
