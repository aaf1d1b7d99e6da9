#include "converter/input_stream.h"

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

InputStream::InputStream(int fd) : InputStream(fd, std::string(), kBlockSize) {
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

InputStream::InputStream(int fd, std::string data, std::size_t chunk)
    : fd_(fd), source_(std::move(data)), chunk_(std::max<std::size_t>(chunk, 1)) {
  capacity_ = 2 * kBlockSize;
  buffer_.reset(new char[capacity_]);
}

InputStream InputStream::over_string(std::string data, std::size_t chunk) {
  return InputStream(-1, std::move(data), chunk);
}

std::size_t InputStream::read_some(char* dst, std::size_t max) {
  if (fd_ < 0) {
    std::size_t n = std::min({max, chunk_, source_.size() - source_pos_});
    std::memcpy(dst, source_.data() + source_pos_, n);
    source_pos_ += n;
    return n;
  }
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

bool InputStream::fill() {
  if (eof_) return false;
  if (capacity_ - end_ < kBlockSize) {
    // Dropping the consumed bytes costs a move of the kept ones; do it only
    // when at least as many bytes go as stay, so the moves add up to no more
    // than the input's length.
    std::size_t kept = end_ - start_;
    if (start_ > 0 && start_ >= kept) {
      std::memmove(buffer_.get(), buffer_.get() + start_, kept);
      base_ += start_;
      start_ = 0;
      end_ = kept;
    }
    if (capacity_ - end_ < kBlockSize) {
      std::size_t capacity = std::max(2 * capacity_, end_ + kBlockSize);
      std::unique_ptr<char[]> grown(new char[capacity]);
      std::memcpy(grown.get() + start_, buffer_.get() + start_, end_ - start_);
      buffer_ = std::move(grown);
      capacity_ = capacity;
    }
  }
  std::size_t n = read_some(buffer_.get() + end_, capacity_ - end_);
  if (n == 0) {
    eof_ = true;
    return false;
  }
  end_ += n;
  return true;
}

std::optional<std::uint64_t> InputStream::scan(char byte, std::uint64_t abs_from,
                                               std::optional<std::uint64_t> abs_to) {
  std::uint64_t abs = abs_from;
  for (;;) {
    if (abs_to && abs >= *abs_to) return std::nullopt;
    while (abs >= base_ + end_) {
      if (!fill()) return std::nullopt;
    }
    std::size_t i = static_cast<std::size_t>(abs - base_);
    std::size_t limit = end_;
    if (abs_to) limit = std::min<std::size_t>(limit, static_cast<std::size_t>(*abs_to - base_));
    const void* hit = std::memchr(buffer_.get() + i, byte, limit - i);
    if (hit != nullptr) {
      return base_ + static_cast<std::size_t>(static_cast<const char*>(hit) - buffer_.get());
    }
    abs = base_ + limit;
  }
}

std::optional<std::size_t> InputStream::find(char byte, std::size_t from) {
  std::uint64_t abs_from = position() + from;
  Memo& memo = memo_[static_cast<unsigned char>(byte)];
  std::optional<std::uint64_t> result;
  if (memo.valid && abs_from >= memo.from && (!memo.found || abs_from <= memo.at)) {
    // Inside the stretch already searched: the answer is known.
    if (memo.found) result = memo.at;
  } else if (memo.valid && abs_from < memo.from) {
    // Before it: only the gap up to the known stretch is new.
    result = scan(byte, abs_from, memo.from);
    if (!result && memo.found) result = memo.at;
    memo.from = abs_from;
    memo.found = result.has_value();
    memo.at = result.value_or(0);
  } else {
    result = scan(byte, abs_from, std::nullopt);
    memo = Memo{true, result.has_value(), abs_from, result.value_or(0)};
  }
  if (!result) return std::nullopt;
  return static_cast<std::size_t>(*result - position());
}

}  // namespace Lexer
