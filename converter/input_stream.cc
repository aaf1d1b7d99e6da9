#include "converter/input_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>


namespace Lexer {

InputStream::InputStream(int fd) : InputStream(std::make_unique<FdSource>(fd), nullptr) {}

InputStream::InputStream(ByteSource& source) : InputStream(nullptr, &source) {}

InputStream::InputStream(std::unique_ptr<ByteSource> owned, ByteSource* source)
    : owned_(std::move(owned)), source_(owned_ ? owned_.get() : source) {
  capacity_ = 2 * kBlockSize;
  buffer_.resize(capacity_);
  data_ = buffer_.get();
}

InputStream InputStream::over_string(std::string data, std::size_t chunk) {
  return InputStream(std::make_unique<StringSource>(std::move(data), chunk), nullptr);
}

void InputStream::reset(ByteSource& source) {
  owned_.reset();
  source_ = &source;
  data_ = buffer_.get();
  borrowed_ = false;
  start_ = end_ = 0;
  base_ = 0;
  eof_ = false;
  memo_ = {};
}

void InputStream::reset(std::string_view bytes, ByteSource& after) {
  reset(after);
  data_ = bytes.data();
  borrowed_ = true;
  end_ = bytes.size();
}

void InputStream::own_window() {
  const std::size_t kept = end_ - start_;
  if (capacity_ < kept + kBlockSize) {
    buffer_.resize(kept + kBlockSize);
    capacity_ = kept + kBlockSize;
  }
  if (kept > 0) std::memcpy(buffer_.get(), data_ + start_, kept);
  base_ += start_;
  start_ = 0;
  end_ = kept;
  data_ = buffer_.get();
  borrowed_ = false;
}

void InputStream::discard(std::uint64_t n) {
  base_ += end_;
  start_ = end_ = 0;
  const std::uint64_t skipped = source_->skip(n);
  base_ += skipped;
  if (skipped < n) eof_ = true;
}

bool InputStream::fill() {
  if (eof_) return false;
  if (borrowed_) own_window();
  if (capacity_ - end_ < kBlockSize) {
    // Dropping the consumed bytes costs a move of the kept ones; do it only
    // when at least as many bytes go as stay, so the moves add up to no more
    // than the input's length.
    std::size_t kept = end_ - start_;
    if (start_ > 0 && start_ >= kept) {
      std::memmove(buffer_.get(), buffer_.get() + start_, kept);
      base_ += start_;
      start_ = 0;
      end_ = kept;
    }
    if (capacity_ - end_ < kBlockSize) {
      std::size_t capacity = std::max(2 * capacity_, end_ + kBlockSize);
      buffer_.grow(capacity, end_);
      capacity_ = capacity;
      data_ = buffer_.get();
    }
  }
  std::size_t n = source_->read(buffer_.get() + end_, capacity_ - end_);
  if (n == 0) {
    eof_ = true;
    return false;
  }
  end_ += n;
  return true;
}

std::optional<std::uint64_t> InputStream::scan(char byte, std::uint64_t abs_from,
                                               std::optional<std::uint64_t> abs_to) {
  std::uint64_t abs = abs_from;
  for (;;) {
    if (abs_to && abs >= *abs_to) return std::nullopt;
    while (abs >= base_ + end_) {
      if (!fill()) return std::nullopt;
    }
    std::size_t i = static_cast<std::size_t>(abs - base_);
    std::size_t limit = end_;
    if (abs_to) limit = std::min<std::size_t>(limit, static_cast<std::size_t>(*abs_to - base_));
    const void* hit = std::memchr(data_ + i, byte, limit - i);
    if (hit != nullptr) {
      return base_ + static_cast<std::size_t>(static_cast<const char*>(hit) - data_);
    }
    abs = base_ + limit;
  }
}

std::optional<std::size_t> InputStream::find(char byte, std::size_t from) {
  std::uint64_t abs_from = position() + from;
  Memo& memo = memo_[static_cast<unsigned char>(byte)];
  std::optional<std::uint64_t> result;
  if (memo.valid && abs_from >= memo.from && (!memo.found || abs_from <= memo.at)) {
    // Inside the stretch already searched: the answer is known.
    if (memo.found) result = memo.at;
  } else if (memo.valid && abs_from < memo.from) {
    // Before it: only the gap up to the known stretch is new.
    result = scan(byte, abs_from, memo.from);
    if (!result && memo.found) result = memo.at;
    memo.from = abs_from;
    memo.found = result.has_value();
    memo.at = result.value_or(0);
  } else {
    result = scan(byte, abs_from, std::nullopt);
    memo = Memo{true, result.has_value(), abs_from, result.value_or(0)};
  }
  if (!result) return std::nullopt;
  return static_cast<std::size_t>(*result - position());
}

}  // namespace Lexer
