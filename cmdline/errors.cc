#include "cmdline/errors.h"

#include <cstring>

namespace Razez {

std::string Exception::printed_form() const {
  std::string form = name();
  if (has_text_) {
    form += "(\"";
    form += text_;
    form += "\")";
  }
  return form;
}

SysError SysError::from_errno(int err) { return SysError(std::strerror(err)); }

}  // namespace Razez
