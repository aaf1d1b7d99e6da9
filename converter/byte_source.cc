#include "converter/byte_source.h"

#include "cmdline/errors.h"
#include "common/platform.h"

namespace Lexer {
FdSource::FdSource(int fd) : fd_(fd) {
  // A pipe holds 64 KiB by default, so every read waits for the writer after
  // that much and the two processes take turns far more often than the
  // bytes need. A larger pipe lets both run longer between switches. Only a
  // request: when it is refused the pipe works as it was.
  Platform::enlarge_pipe(fd, kPipeSize);
}

std::size_t FdSource::read(char* dst, std::size_t max) {
  const Platform::Transfer t = Platform::read_some(fd_, dst, max);
  if (t.error != 0) throw Razez::SysError::from_errno(t.error);
  return t.bytes;
}

}  // namespace Lexer
