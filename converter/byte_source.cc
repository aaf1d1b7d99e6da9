#include "converter/byte_source.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "cmdline/errors.h"
#include "converter/wait_ready.h"

namespace Lexer {

std::uint64_t ByteSource::skip(std::uint64_t n) {
  char scratch[4096];
  std::uint64_t done = 0;
  while (done < n) {
    std::size_t got = read(scratch, static_cast<std::size_t>(std::min<std::uint64_t>(n - done, sizeof scratch)));
    if (got == 0) break;
    done += got;
  }
  return done;
}

FdSource::FdSource(int fd) : fd_(fd) {
  struct stat info;
  const bool pipe = fd >= 0 && ::fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode);
  // Elsewhere a read that would wait is one for the disk, which ready()
  // does not count as waiting either.
  reads_without_waiting_ = pipe;
#if defined(F_SETPIPE_SZ)
  // A pipe holds 64 KiB by default, so every read waits for the writer after
  // that much and the two processes take turns far more often than the
  // bytes need. A larger pipe lets both run longer between switches. Only a
  // request: when it is refused the pipe works as it was.
  if (pipe) ::fcntl(fd, F_SETPIPE_SZ, static_cast<int>(kPipeSize));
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

std::optional<std::size_t> ByteSource::read_ready(char* dst, std::size_t max) {
  if (!ready()) return std::nullopt;
  return read(dst, max);
}

std::optional<std::size_t> FdSource::read_ready(char* dst, std::size_t max) {
#if defined(RWF_NOWAIT)
  while (reads_without_waiting_) {
    struct iovec piece = {dst, max};
    ssize_t n = ::preadv2(fd_, &piece, 1, -1, RWF_NOWAIT);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return std::nullopt;
    // Not for this kind of file (a regular file, say), or not on this
    // system: poll and read from now on. Any other error is the read's own.
    if (errno != EOPNOTSUPP && errno != EINVAL && errno != ENOSYS) {
      throw Razez::SysError::from_errno(errno);
    }
    reads_without_waiting_ = false;
  }
#endif
  return ByteSource::read_ready(dst, max);
}

bool FdSource::ready() {
  struct pollfd p = {fd_, POLLIN, 0};
  int n = ::poll(&p, 1, 0);
  return n != 0;  // ready, at its end, in error, or not pollable: read() will tell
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
