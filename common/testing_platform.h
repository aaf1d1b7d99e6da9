// What the tests need of the system where POSIX systems and Windows differ,
// in one place, as the programs have common/platform.h.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace testing_platform {

/// Whether the tests run on Windows (or under wine).
#if defined(_WIN32)
inline constexpr bool kWindows = true;
#else
inline constexpr bool kWindows = false;
#endif

/// The device that swallows everything written to it.
inline constexpr const char* kNullDevice = kWindows ? "NUL" : "/dev/null";

/// A pipe whose ends pass bytes untranslated; 0, or -1 on failure.
inline int make_pipe(int fds[2]) {
#if defined(_WIN32)
  return ::_pipe(fds, 1 << 16, _O_BINARY);
#else
  return ::pipe(fds);
#endif
}

/// Sets the environment variable `name` to `value`, or unsets it for nullptr.
inline void set_env(const char* name, const char* value) {
#if defined(_WIN32)
  ::_putenv_s(name, value == nullptr ? "" : value);  // "" unsets it there
#else
  if (value == nullptr) {
    ::unsetenv(name);
  } else {
    ::setenv(name, value, 1);
  }
#endif
}

/// The running test program's path, as the C runtime or /proc tells it.
inline std::string running_executable() {
#if defined(_WIN32)
  return _pgmptr != nullptr ? _pgmptr : "";  // the runtime's full path, ANSI
#else
  return std::filesystem::read_symlink("/proc/self/exe").string();
#endif
}

/// A fresh empty folder named `prefix` and six random characters in the
/// system's temporary folder; "" when none can be made.
inline std::string make_scratch_dir(const std::string& prefix) {
  namespace fs = std::filesystem;
  std::error_code error;
  const char* base = std::getenv("TMPDIR");
  const fs::path folder = base != nullptr && *base != '\0' ? fs::path(base)
                          : kWindows ? fs::temp_directory_path(error)
                                     : fs::path("/tmp");
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = prefix;
    for (int i = 0; i < 6; ++i) name += "abcdefghijklmnopqrstuvwxyz0123456789"[random() % 36];
    // create_directory is false when the name is taken: try another.
    if (fs::create_directory(folder / name, error)) return (folder / name).generic_string();
  }
  return "";
}

}  // namespace testing_platform

/// Skips a test that needs what only POSIX systems have, saying what.
#if defined(_WIN32)
#define TESSARY_POSIX_ONLY(reason) GTEST_SKIP() << (reason)
#else
#define TESSARY_POSIX_ONLY(reason) static_cast<void>(0)
#endif
