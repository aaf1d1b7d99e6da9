/*
 * Builds a SysError from an errno value.
 */
#include "cmdline/errors.h"

#include <cstring>

namespace Razez {

// The text is copied at once; strerror may reuse its buffer.
SysError SysError::from_errno(int err) { return SysError(std::strerror(err)); }

}  // namespace Razez
