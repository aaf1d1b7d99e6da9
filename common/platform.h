// The few system calls that differ between POSIX systems and Windows, each
// in one place: platform_posix.cc or platform_windows.cc, chosen by the build.
//
// Failures come back as errno values (<cerrno>), never as exceptions: each
// caller raises its own error kind with error_text(). On Windows the
// system's error codes are mapped to the errno value of the same fault, so a
// report reads the same on both systems ("Broken pipe", "No space left on
// device", "Permission denied", ...).
//
// Paths and arguments are UTF-8 inside the programs. On Windows they reach
// the system through its wide (UTF-16) calls, so a name outside the ANSI
// code page survives; POSIX systems take the bytes as they are.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

/// Standard input, output and error pass bytes untranslated: no CR before
/// LF on output, no end of input at a 0x1A byte. main() calls it first.
void use_binary_standard_streams();

/// What one read or write did: `bytes` moved, or `error` (an errno value).
struct Transfer {
  std::size_t bytes = 0;
  int error = 0;
};

/// Reads up to `max` (> 0) bytes from descriptor `fd`; 0 bytes without an
/// error is the end of input. Interrupted calls are retried, and a
/// non-blocking descriptor is waited on until it has data.
Transfer read_some(int fd, char* dst, std::size_t max);

/// Writes some of the `size` (> 0) bytes at `src` to `fd`, retrying and
/// waiting like read_some. A reader that went away is EPIPE.
Transfer write_some(int fd, const char* src, std::size_t size);

/// Asks a pipe read from `fd` to hold `bytes` bytes, where the system has
/// that request; a refusal, or any other kind of descriptor, is ignored.
void enlarge_pipe(int fd, std::size_t bytes);

/// errno after a failed write through the C library's streams, with the
/// faults that its Windows runtime misnames put right (a reader that went
/// away is EPIPE there too).
int stream_write_error(int error);

/// The system's text for errno value `error`.
std::string error_text(int error);

/// The path of the running executable, when the system can tell it.
std::optional<std::string> executable_path();

/// The process's arguments as the system keeps them, program name first
/// (for a program that never saw its argv).
std::vector<std::string> system_arguments();

/// The arguments after the program name, as paths to hand to the calls
/// below: argv's bytes on POSIX, the command line in UTF-8 on Windows.
std::vector<std::string> path_arguments(int argc, char** argv);

/// Where the last name of `path` starts: after its last separator ("/"; on
/// Windows also "\" and the ":" of a drive), or 0.
std::size_t name_start(std::string_view path);

/// A number that differs between processes running at once.
unsigned long process_id();

/// What create_new gave: a descriptor, or `error`.
struct Created {
  int fd = -1;
  int error = 0;
};

/// Creates `path` for writing, failing with EEXIST when the name is taken
/// (a link there included, never followed). The file gets the mode of any
/// new file (0666 less the umask, on POSIX) and is not inherited by
/// programs the process starts.
Created create_new(const std::string& path);

/// Returns once the bytes written to `fd` are on the device; 0 or an errno.
int sync(int fd);

/// Closes `fd`; 0 or an errno. The descriptor is gone either way.
int close(int fd);

/// Puts the file `from` in place of `to` whole, in one step, replacing
/// whatever `to` names (a link there is replaced, not followed); on Windows
/// the move is written through before it returns. 0 or an errno.
int replace(const std::string& from, const std::string& to);

/// Removes the closed file `path`; 0 or an errno.
int remove(const std::string& path);

}  // namespace Platform
