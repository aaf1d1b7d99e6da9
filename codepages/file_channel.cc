#include "codepages/file_channel.h"

#include "codepages/errors.h"
#include "common/platform.h"

namespace codepages {

namespace {

[[noreturn]] void fail(int error) { throw SysError(Platform::error_text(error)); }

}  // namespace

FileChannel::~FileChannel() { discard(); }

void FileChannel::write(std::string_view bytes) {
  while (!bytes.empty()) {
    // A file that takes nothing without an error comes back as EIO, the
    // device error it amounts to, rather than making this loop spin.
    const Platform::Transfer t = Platform::write_some(fd_, bytes.data(), bytes.size());
    if (t.error != 0) fail(t.error);
    bytes.remove_prefix(t.bytes);
  }
}

void FileChannel::sync() {
  if (const int error = Platform::sync(fd_)) fail(error);
}

void FileChannel::close() {
  const int fd = fd_;
  fd_ = -1;
  if (const int error = Platform::close(fd)) fail(error);
}

void FileChannel::discard() noexcept {
  if (fd_ >= 0) (void)Platform::close(fd_);
  fd_ = -1;
}

}  // namespace codepages
