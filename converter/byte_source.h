// Where the input stream's bytes come from.
//
// A source hands out the input in order, in pieces of any size. The
// descriptor source reads standard input (or any descriptor); the string
// source hands out a string in pieces of a chosen size (tests put piece
// boundaries everywhere with it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace Lexer {

/// An ordered supply of input bytes.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  /// Copies up to `max` (> 0) next bytes to `dst` and returns how many; 0
  /// only at the end of input. Throws on a read failure.
  virtual std::size_t read(char* dst, std::size_t max) = 0;
  /// Whether read() would return at once rather than wait for a writer.
  virtual bool ready() { return true; }
  /// read(), if it would return at once; nullopt if it would wait for a
  /// writer. By default ready() decides.
  virtual std::optional<std::size_t> read_ready(char* dst, std::size_t max);
  /// Passes over the next `n` bytes; returns how many there were (fewer only
  /// at the end of input). By default they are read and dropped.
  virtual std::uint64_t skip(std::uint64_t n);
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
  /// Polls without waiting; a descriptor that cannot be polled counts as ready.
  bool ready() override;
  /// From a pipe, one call that reads without waiting (where the system
  /// has it); elsewhere ready() and read().
  std::optional<std::size_t> read_ready(char* dst, std::size_t max) override;

 private:
  int fd_;
  bool reads_without_waiting_ = false;  // a pipe, until the system says it cannot
};

/// A string handed out at most `chunk` bytes per read.
class StringSource : public ByteSource {
 public:
  StringSource(std::string data, std::size_t chunk);
  std::size_t read(char* dst, std::size_t max) override;

 private:
  std::string data_;
  std::size_t pos_ = 0;
  std::size_t chunk_;
};

}  // namespace Lexer
