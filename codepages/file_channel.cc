#include "codepages/file_channel.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "codepages/errors.h"

namespace codepages {

FileChannel::~FileChannel() {
  if (fd_ >= 0) ::close(fd_);
}

void FileChannel::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw SysError(std::strerror(errno));
    }
    // A regular file or device that takes nothing without an error would
    // make this loop spin; report it as the device error it amounts to.
    if (n == 0) throw SysError(std::strerror(EIO));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void FileChannel::sync() {
  int status;
  do {
    status = ::fsync(fd_);
  } while (status < 0 && errno == EINTR);
  if (status < 0) throw SysError(std::strerror(errno));
}

void FileChannel::close() {
  const int fd = fd_;
  fd_ = -1;
  // After EINTR the descriptor is already released on this platform; closing
  // it again could close an unrelated file, so EINTR counts as closed.
  if (::close(fd) < 0 && errno != EINTR) throw SysError(std::strerror(errno));
}

}  // namespace codepages
