#include "converter/byte_source.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "cmdline/errors.h"
#include "converter/wait_ready.h"

namespace Lexer {
FdSource::FdSource(int fd) : fd_(fd) {
#if defined(F_SETPIPE_SZ)
  // A pipe holds 64 KiB by default, so every read waits for the writer after
  // that much and the two processes take turns far more often than the
  // bytes need. A larger pipe lets both run longer between switches. Only a
  // request: when it is refused the pipe works as it was.
  struct stat info;
  if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode)) {
    ::fcntl(fd, F_SETPIPE_SZ, static_cast<int>(kPipeSize));
  }
#endif
}

std::size_t FdSource::read(char* dst, std::size_t max) {
  for (;;) {
    ssize_t n = ::read(fd_, dst, max);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // A descriptor left non-blocking by whoever started us: wait for data
      // rather than mistake "not yet" for an error.
      wait_ready(fd_, POLLIN);
      continue;
    }
    throw Razez::SysError::from_errno(errno);
  }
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
