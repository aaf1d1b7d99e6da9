// The platform calls on POSIX systems (platform.h).
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "common/platform.h"

namespace Platform {
namespace {

// Blocks until `fd` is ready for `events`; 0, or the errno of a poll that
// cannot wait.
int wait_ready(int fd, short events) {
  pollfd p{fd, events, 0};
  while (::poll(&p, 1, -1) < 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

}  // namespace

// Descriptors carry bytes untranslated here.
void use_binary_standard_streams() {}

Transfer read_some(int fd, char* dst, std::size_t max) {
  for (;;) {
    const ssize_t n = ::read(fd, dst, max);
    if (n >= 0) return {static_cast<std::size_t>(n), 0};
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // A descriptor left non-blocking by whoever started us: wait for data
      // rather than mistake "not yet" for an error.
      if (const int error = wait_ready(fd, POLLIN)) return {0, error};
      continue;
    }
    return {0, errno};
  }
}

Transfer write_some(int fd, const char* src, std::size_t size) {
  for (;;) {
    const ssize_t n = ::write(fd, src, size);
    if (n > 0) return {static_cast<std::size_t>(n), 0};
    if (n == 0) return {0, EIO};  // no progress: the caller must not spin
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // A non-blocking descriptor whose reader is behind: wait, don't fail.
      if (const int error = wait_ready(fd, POLLOUT)) return {0, error};
      continue;
    }
    return {0, errno};
  }
}

void enlarge_pipe(int fd, std::size_t bytes) {
#if defined(F_SETPIPE_SZ)
  struct stat info;
  if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode)) {
    ::fcntl(fd, F_SETPIPE_SZ, static_cast<int>(bytes));
  }
#else
  (void)fd;
  (void)bytes;
#endif
}

int stream_write_error(int error) { return error; }

std::string error_text(int error) { return std::strerror(error); }

std::optional<std::string> executable_path() {
  std::string buffer(256, '\0');
  // readlink truncates silently, so grow until the answer fits.
  while (buffer.size() <= (1u << 20)) {
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return std::nullopt;
    if (static_cast<std::size_t>(length) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(length));
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
  return std::nullopt;
}

// The command line as the system keeps it: NUL-terminated arguments.
std::vector<std::string> system_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

std::vector<std::string> path_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

// A backslash is a byte of a name here like any other.
std::size_t name_start(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

unsigned long process_id() { return static_cast<unsigned long>(::getpid()); }

Created create_new(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return {-1, errno};
  return {fd, 0};
}

int sync(int fd) {
  int status;
  do {
    status = ::fsync(fd);
  } while (status < 0 && errno == EINTR);
  return status < 0 ? errno : 0;
}

int close(int fd) {
  // After EINTR the descriptor is already released on this platform; closing
  // it again could close an unrelated file, so EINTR counts as closed.
  return ::close(fd) < 0 && errno != EINTR ? errno : 0;
}

int replace(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) != 0 ? errno : 0;
}

int remove(const std::string& path) { return ::unlink(path.c_str()) != 0 ? errno : 0; }

}  // namespace Platform
