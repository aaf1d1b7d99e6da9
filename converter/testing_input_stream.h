// The input stream's plain reading calls, for its own tests: the product
// reads only through its cursor (cursor.h). And a stream over a string, for
// tests, benchmarks and fuzzing: the product reads a descriptor.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "converter/input_stream.h"
#include "converter/testing_input.h"

namespace Lexer {

class InputStreamTesting {
 public:
  /// A stream over `data`, handed out at most `chunk` bytes per refill
  /// (small chunks put refill boundaries everywhere).
  static InputStream over_string(std::string data,
                                 std::size_t chunk = InputStream::kBlockSize) {
    return InputStream(std::make_unique<StringSource>(std::move(data), chunk), nullptr);
  }

  explicit InputStreamTesting(InputStream& in) : in_(in) {}

  /// The bytes read but not yet consumed, from the current position on.
  std::string_view window() const {
    return std::string_view(in_.data() + in_.start_, in_.end_ - in_.start_);
  }
  /// Reads one more block into the window; false when the input is exhausted.
  bool fill() { return in_.fill(); }
  /// Makes the window hold at least `n` bytes; false if the input ends first.
  bool ensure(std::size_t n) {
    while (in_.end_ - in_.start_ < n) {
      if (!in_.fill()) return false;
    }
    return true;
  }
  /// The byte `i` places after the position, or -1 past the end of input.
  int peek(std::size_t i) {
    if (i < in_.end_ - in_.start_ || ensure(i + 1)) {
      return static_cast<unsigned char>(in_.data()[in_.start_ + i]);
    }
    return -1;
  }
  /// Consumes `n` bytes. REQUIRES: n <= window().size().
  void advance(std::size_t n) {
    assert(n <= in_.end_ - in_.start_);
    in_.start_ += n;
  }
  /// The absolute offset of the position from the start of the input.
  std::uint64_t position() const { return in_.position(); }
  /// See InputStream::find().
  std::optional<std::size_t> find(char byte, std::size_t from) { return in_.find(byte, from); }
  /// The read pad: the InputStream::kPadding bytes after the last byte read.
  std::string_view pad() const {
    return std::string_view(in_.data() + in_.end_, InputStream::kPadding);
  }
  /// Bytes of storage behind the window (it must stay bounded).
  std::size_t storage() const { return in_.capacity_; }

 private:
  InputStream& in_;
};

}  // namespace Lexer
