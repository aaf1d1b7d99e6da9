#include "codepages/file_replacement.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <utility>

#include "codepages/errors.h"
#include "common/platform.h"

namespace codepages {

namespace {

constexpr int kAttempts = 100;
constexpr std::string_view kNameCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

SysError path_error(const std::string& path, int error) {
  return SysError(path + ": " + Platform::error_text(error));
}

// Six name characters, different on every call and in every process: the
// clock, the process id and a counter, mixed (splitmix64). O_EXCL, not the
// name, is what keeps other files safe, so this needs no stronger source.
std::string random_suffix() {
  static std::uint64_t calls = 0;
  std::uint64_t x = static_cast<std::uint64_t>(
                        std::chrono::steady_clock::now().time_since_epoch().count()) ^
                    (static_cast<std::uint64_t>(Platform::process_id()) << 40) ^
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
  const std::size_t name = Platform::name_start(path);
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
    const Platform::Created created = Platform::create_new(temporary);
    if (created.error == 0) return created.fd;
    if (created.error != EEXIST || attempt == kAttempts) throw path_error(path, created.error);
  }
}

}  // namespace

FileReplacement::FileReplacement(std::string path)
    : path_(std::move(path)), channel_(create_temporary(path_, temporary_)) {}

FileReplacement::~FileReplacement() {
  if (temporary_.empty()) return;
  // Closed first, as Windows removes no file that is open. Neither step can
  // report: the failure that led here is the one worth reporting.
  channel_.discard();
  (void)Platform::remove(temporary_);
}

void FileReplacement::write(std::string_view bytes) { channel_.write(bytes); }

void FileReplacement::commit() {
  channel_.sync();
  channel_.close();
  if (const int error = Platform::replace(temporary_, path_)) throw path_error(path_, error);
  temporary_.clear();
}

}  // namespace codepages
