#include "codepages/file_replacement.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "codepages/errors.h"

namespace codepages {

namespace {

constexpr int kAttempts = 100;
constexpr std::string_view kNameCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

SysError path_error(const std::string& path, int error) {
  return SysError(path + ": " + std::strerror(error));
}

// Six name characters, different on every call and in every process: the
// clock, the process id and a counter, mixed (splitmix64). O_EXCL, not the
// name, is what keeps other files safe, so this needs no stronger source.
std::string random_suffix() {
  static std::uint64_t calls = 0;
  std::uint64_t x = static_cast<std::uint64_t>(
                        std::chrono::steady_clock::now().time_since_epoch().count()) ^
                    (static_cast<std::uint64_t>(::getpid()) << 40) ^
                    (++calls * 0x9E3779B97F4A7C15u);
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
  x ^= x >> 31;
  std::string suffix;
  for (int i = 0; i < 6; ++i) {
    suffix += kNameCharacters[x % kNameCharacters.size()];
    x /= kNameCharacters.size();
  }
  return suffix;
}

// ".<name>.<suffix>" in the folder of "<folder>/<name>" (the working folder
// for a bare name).
std::string temporary_beside(const std::string& path, std::string_view suffix) {
  const std::size_t slash = path.rfind('/');
  const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
  std::string temporary = path.substr(0, name);
  temporary += '.';
  temporary.append(path, name);
  temporary += '.';
  temporary += suffix;
  return temporary;
}

// Creates a temporary beside `path` and returns its descriptor; its path
// goes to `temporary`.
int create_temporary(const std::string& path, std::string& temporary) {
  for (int attempt = 1;; ++attempt) {
    temporary = temporary_beside(path, random_suffix());
    int fd;
    do {
      fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) return fd;
    const int error = errno;
    if (error != EEXIST || attempt == kAttempts) throw path_error(path, error);
  }
}

}  // namespace

FileReplacement::FileReplacement(std::string path)
    : path_(std::move(path)), channel_(create_temporary(path_, temporary_)) {}

FileReplacement::~FileReplacement() {
  if (temporary_.empty()) return;
  // The descriptor closes with channel_; the name goes now. Neither can
  // report: the failure that led here is the one worth reporting.
  ::unlink(temporary_.c_str());
}

void FileReplacement::write(std::string_view bytes) { channel_.write(bytes); }

void FileReplacement::commit() {
  channel_.sync();
  channel_.close();
  if (std::rename(temporary_.c_str(), path_.c_str()) != 0) throw path_error(path_, errno);
  temporary_.clear();
}

}  // namespace codepages
