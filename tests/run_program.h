// Runs a built program as a child process and captures what a user sees:
// standard output, standard error and the exit status.
//
// The child's environment is the test's own, minus COLUMNS (so layout does
// not depend on the terminal the tests run in), plus the changes a case asks
// for. SIGPIPE is restored to its default in the child unless the case asks
// to ignore it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

/// How to start the child.
struct RunOptions {
  std::vector<std::string> args;  ///< argv[1..]; argv[0] is the program path.
  /// Variables to set (value) or unset (nullopt) on top of the inherited ones.
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  std::string stdin_data;                   ///< Bytes fed to standard input.
  /// Writes standard input at most this many bytes at a time (0: 64 KiB),
  /// so that the child's reads end at many places.
  std::size_t stdin_piece = 0;
  std::optional<std::string> stdin_path;    ///< Open this file as stdin instead.
  std::optional<std::string> stdout_path;   ///< Send stdout to this file (e.g. /dev/full).
  bool close_stdout = false;                ///< Start the child with fd 1 closed.
  bool close_stdin = false;                 ///< Start the child with fd 0 closed.
  bool ignore_sigpipe = false;              ///< Child inherits SIGPIPE ignored.
  bool stdout_reader_closes = false;        ///< Close the read end of stdout at once.
  std::string cwd;                          ///< Working directory; empty keeps ours.
};

/// What the child did.
struct RunResult {
  std::string out;      ///< Everything written to standard output (if captured).
  std::string err;      ///< Everything written to standard error.
  int exit_status = -1; ///< Exit status, or -1 when killed by a signal.
  int signal = 0;       ///< The terminating signal, or 0.
  long peak_rss_kib = 0;  ///< The child's largest resident set (and its waited-for children's).
};

/// Starts `path` with `options`, feeds stdin, waits for it, returns the capture.
RunResult run_program(const std::string& path, const RunOptions& options = {});

/// A fresh empty directory under the system's temporary folder.
std::string make_temp_dir();

/// The whole content of a file (binary); throws std::runtime_error if unreadable.
std::string read_file(const std::string& path);

/// The names in `directory`, sorted; a file left behind shows here.
std::vector<std::string> entries_in(const std::string& directory);

}  // namespace testing_support
