#include "codepages/file_channel.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "codepages/errors.h"

namespace codepages {

namespace {

std::string system_text(int error) { return std::strerror(error); }

}  // namespace

FileChannel::FileChannel(const std::string& path) {
  do {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) throw SysError(path + ": " + system_text(errno));
}

FileChannel::~FileChannel() {
  if (fd_ >= 0) ::close(fd_);
}

void FileChannel::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw SysError(system_text(errno));
    }
    // A regular file or device that takes nothing without an error would
    // make this loop spin; report it as the device error it amounts to.
    if (n == 0) throw SysError(system_text(EIO));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void FileChannel::close() {
  const int fd = fd_;
  fd_ = -1;
  // After EINTR the descriptor is already released on this platform; closing
  // it again could close an unrelated file, so EINTR counts as closed.
  if (::close(fd) < 0 && errno != EINTR) throw SysError(system_text(errno));
}

}  // namespace codepages
