#include "converter/byte_source.h"

#include <algorithm>
#include <cstring>
#include <utility>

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

StringSource::StringSource(std::string data, std::size_t chunk)
    : data_(std::move(data)), chunk_(std::max<std::size_t>(chunk, 1)) {}

std::size_t StringSource::read(char* dst, std::size_t max) {
  std::size_t n = std::min({max, chunk_, data_.size() - pos_});
  std::memcpy(dst, data_.data() + pos_, n);
  pos_ += n;
  return n;
}

}  // namespace Lexer
