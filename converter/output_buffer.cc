#include "converter/output_buffer.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cmdline/errors.h"
#include "converter/wait_ready.h"

namespace Convert {

OutputBuffer::OutputBuffer(int fd, std::size_t capacity)
    : fd_(fd),
      buffer_(new char[std::max<std::size_t>(capacity, 1)]),
      capacity_(std::max<std::size_t>(capacity, 1)) {}

OutputBuffer::OutputBuffer(std::string* sink, std::size_t capacity)
    : sink_(sink),
      buffer_(new char[std::max<std::size_t>(capacity, 1)]),
      capacity_(std::max<std::size_t>(capacity, 1)) {}

void OutputBuffer::write_slowly(std::string_view bytes) {
  while (!bytes.empty()) {
    if (used_ == capacity_) flush();
    std::size_t n = std::min(bytes.size(), capacity_ - used_);
    std::memcpy(buffer_.get() + used_, bytes.data(), n);
    used_ += n;
    bytes.remove_prefix(n);
  }
}

void OutputBuffer::flush() {
  std::size_t pending = used_;
  used_ = 0;  // dropped even when the write fails: they are lost either way
  write_out(buffer_.get(), pending);
}

void OutputBuffer::write_out(const char* data, std::size_t size) {
  if (sink_ != nullptr) {
    sink_->append(data, size);
    return;
  }
  while (size > 0) {
    ssize_t n = ::write(fd_, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // A non-blocking descriptor whose reader is behind: wait, don't fail.
        Lexer::wait_ready(fd_, POLLOUT);
        continue;
      }
      throw Razez::SysError::from_errno(errno);
    }
    if (n == 0) throw Razez::SysError::from_errno(EIO);  // no progress: never spin
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

}  // namespace Convert
