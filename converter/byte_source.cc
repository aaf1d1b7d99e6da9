#include "converter/byte_source.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "cmdline/errors.h"
#include "common/platform.h"

namespace Lexer {
namespace {

// The bytes after those a read handed out mean nothing, and a rule that
// reads them has read past what the stream promised. A read fills that room
// (`n` bytes handed out at `dst`, `max` in all) with bytes that look like
// more of the run the read may have ended in: more "\0" pairs after a "\"
// or a "0", blanks and digits after anything else. A rule that takes them
// for input then goes wrong where the input has no such run, in every run of
// the program and not only where stale bytes happen to mislead it.
void write_lure(char* dst, std::size_t n, std::size_t max) {
  constexpr std::string_view kZeroFirst = "0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\";
  constexpr std::string_view kBackslashFirst = "\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0";
  constexpr std::string_view kBlanksAndDigits = "1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 ";
  const std::string_view lure = dst[n - 1] == '\\'  ? kZeroFirst
                                : dst[n - 1] == '0' ? kBackslashFirst
                                                    : kBlanksAndDigits;
  for (std::size_t at = n; at < max && at < n + ByteSource::kLureSize; at += lure.size()) {
    std::memcpy(dst + at, lure.data(), std::min(lure.size(), max - at));
  }
}

}  // namespace

FdSource::FdSource(int fd) : fd_(fd) {
  // A pipe holds 64 KiB by default, so every read waits for the writer after
  // that much and the two processes take turns far more often than the
  // bytes need. A larger pipe lets both run longer between switches. Only a
  // request: when it is refused the pipe works as it was.
  Platform::enlarge_pipe(fd, kPipeSize);
}

std::size_t FdSource::read(char* dst, std::size_t max) {
  const Platform::Transfer t = Platform::read_some(fd_, dst, max);
  if (t.error != 0) throw Razez::SysError::from_errno(t.error);
  if (t.bytes > 0) write_lure(dst, t.bytes, max);
  return t.bytes;
}

StringSource::StringSource(std::string data, std::size_t chunk)
    : data_(std::move(data)), chunk_(std::max<std::size_t>(chunk, 1)) {}

std::size_t StringSource::read(char* dst, std::size_t max) {
  std::size_t n = std::min({max, chunk_, data_.size() - pos_});
  std::memcpy(dst, data_.data() + pos_, n);
  pos_ += n;
  // Where the input goes on, the room after the bytes is lured, as after
  // every read of a descriptor.
  if (n > 0 && pos_ < data_.size()) write_lure(dst, n, max);
  return n;
}

}  // namespace Lexer
