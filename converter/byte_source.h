// Where the input stream's bytes come from.
//
// A source hands out the input in order, in pieces of any size. The
// descriptor source reads standard input (or any descriptor); the tests'
// sources hand out strings (testing_input.h).
#pragma once

#include <cstddef>

namespace Lexer {

/// An ordered supply of input bytes.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  /// Copies up to `max` (> 0) next bytes to `dst` and returns how many; 0
  /// only at the end of input. Throws on a read failure. All of dst[0, max)
  /// may be written: the bytes past those returned mean nothing.
  virtual std::size_t read(char* dst, std::size_t max) = 0;
};

/// The bytes read from a file descriptor (not owned, not closed).
///
/// Read errors raise Razez::SysError with the system's text; EINTR is
/// retried, and on a non-blocking descriptor EAGAIN waits for data. A pipe
/// read from is asked to hold kPipeSize bytes (where the system has that
/// request), so the writer and the converter switch turns less often; a
/// refusal leaves the pipe as it was.
class FdSource : public ByteSource {
 public:
  /// The capacity asked for a pipe read from (the usual system limit for it).
  static constexpr std::size_t kPipeSize = std::size_t{1} << 20;

  explicit FdSource(int fd);
  std::size_t read(char* dst, std::size_t max) override;

 private:
  int fd_;
};

}  // namespace Lexer
