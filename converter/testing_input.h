// Input for tests, benchmarks and fuzzing: a source that hands out a string
// in pieces of a chosen size, so that refill boundaries fall anywhere; and
// for tests that place a window move, a source that notes where the window
// moved, where the first move falls for a feed, and the comment line that
// fills the window up to there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "converter/byte_source.h"
#include "converter/input_stream.h"

namespace Lexer {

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

/// A string source that also notes where the window moved: the input
/// offsets of the reads whose room lies before the end of the last read.
class WatchedSource : public ByteSource {
 public:
  WatchedSource(std::string data, std::size_t chunk) : source_(std::move(data), chunk) {}
  std::size_t read(char* dst, std::size_t max) override {
    const auto at = reinterpret_cast<std::uintptr_t>(dst);
    if (at < last_end_) moves_.push_back(handed_);
    const std::size_t n = source_.read(dst, max);
    last_end_ = at + n;
    handed_ += n;
    return n;
  }
  const std::vector<std::uint64_t>& moves() const { return moves_; }
  /// Whether the window moved at an input offset in [from, to).
  bool moved_within(std::uint64_t from, std::uint64_t to) const {
    for (const std::uint64_t at : moves_) {
      if (at >= from && at < to) return true;
    }
    return false;
  }

 private:
  StringSource source_;
  std::uintptr_t last_end_ = 0;
  std::uint64_t handed_ = 0;
  std::vector<std::uint64_t> moves_;
};

/// The input offset of the read at which the window first moves, when the
/// input comes `chunk` bytes per read and the lexer keeps up with it: the
/// first refill that finds less than a block of room in a window of two
/// blocks, when the bytes consumed are at least as many as those kept.
inline std::uint64_t first_move(std::size_t chunk) {
  constexpr std::size_t kWhole = InputStream::kBlockSize;
  if (chunk >= kWhole) return 2 * kWhole;
  return (kWhole / chunk + 1) * chunk;
}

/// A comment line of `size` (at least 5) bytes: it writes nothing, and the
/// lexer keeps up with the input through it.
inline std::string comment_line(std::size_t size) {
  return "{-" + std::string(size - 5, 'x') + "-}\n";
}

/// What comes before a text so that, fed `chunk` bytes per read, the window
/// first moves `into` bytes into it (into < the text's size), after more
/// than half a window of consumed input.
inline std::string before_move(std::size_t chunk, std::size_t into) {
  return comment_line(first_move(chunk) - into);
}

}  // namespace Lexer
