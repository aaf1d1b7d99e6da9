#include "converter/input_stream.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

namespace Lexer {
namespace {

// The read pad lies in the padding word past the storage's capacity.
static_assert(InputStream::kPadding <= kWord);

// The read pad after the bytes a read handed out means nothing until the
// input ends, and a rule that reads it has read past what the stream
// promised. It is filled with a decoy: bytes that look like more of the run
// the read may have ended in, more "\0" pairs after a "\" or a "0", blanks
// and digits after anything else. A rule that takes them for input then
// goes wrong where the input has no such run, in every run of the program
// and not only where stale bytes happen to mislead it. `end` is where the
// bytes end, after at least one.
void write_decoy(char* end) {
  constexpr std::string_view kZeroFirst = "0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\";
  constexpr std::string_view kBackslashFirst = "\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0";
  constexpr std::string_view kBlanksAndDigits = "1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 ";
  const std::string_view decoy = end[-1] == '\\'  ? kZeroFirst
                                 : end[-1] == '0' ? kBackslashFirst
                                                  : kBlanksAndDigits;
  for (std::size_t at = 0; at < InputStream::kPadding; at += decoy.size()) {
    std::memcpy(end + at, decoy.data(), std::min(decoy.size(), InputStream::kPadding - at));
  }
}

}  // namespace

InputStream::InputStream(int fd) : InputStream(std::make_unique<FdSource>(fd), nullptr) {}

InputStream::InputStream(ByteSource& source) : InputStream(nullptr, &source) {}

InputStream::InputStream(std::unique_ptr<ByteSource> owned, ByteSource* source)
    : owned_(std::move(owned)), source_(owned_ ? owned_.get() : source) {
  capacity_ = 2 * kBlockSize;
  // One word of padding past the capacity: the last, partial word is
  // classified with zeros after its bytes.
  buffer_.resize(capacity_ + kWord);
  // Before the first read the read pad holds zeros, not whatever the
  // allocator left: the walk's first step looks at the byte at the position
  // before it learns whether a read brought any.
  std::memset(buffer_.get(), 0, kPadding);
}

void InputStream::drop_consumed() {
  const std::size_t drop = start_ / kWord * kWord;
  if (drop == 0) return;
  // The masks are made in order, so the bytes that go get theirs first.
  if (marked_ < drop) mark_up_to(drop);
  // The padding moves too: what the last read left past its bytes stays
  // past them.
  std::memmove(buffer_.get(), buffer_.get() + drop, end_ - drop + kPadding);
  const std::size_t words = drop / kWord;
  const std::size_t kept_words = (marked_ - drop + kWord - 1) / kWord;
  // The spare word after them moves too.
  std::memmove(line_.get(), line_.get() + words, (kept_words + 1) * sizeof(std::uint64_t));
  std::memmove(arg_.get(), arg_.get() + words, (kept_words + 1) * sizeof(std::uint64_t));
  classified_words_ -= words;
  start_ -= drop;
  end_ -= drop;
  marked_ -= drop;
  base_ += drop;
  pad_end();
}

void InputStream::pad_end() {
  if (eof_) std::memset(buffer_.get() + end_, 0, kPadding);
}

void InputStream::let_go() {
  drop_consumed();
  // Give the memory back too, where the window had grown for a look-ahead:
  // the storage past the kept bytes was written once and stays resident
  // until it is handed back.
  const std::size_t needed = std::max(2 * kBlockSize, end_ + kBlockSize);
  const std::size_t mask_words = (marked_ + kMarkStep) / kWord + 1;
  if (capacity_ >= needed + kReleaseMin) {
    buffer_.resize(needed + kWord);
    capacity_ = needed;
    pad_end();
  }
  if (mask_words_ >= 2 * mask_words) resize_masks(mask_words);
}

void InputStream::resize_masks(std::size_t words) {
  const std::size_t kept = std::min(words, mask_words_);
  for (std::unique_ptr<std::uint64_t[]>* masks : {&line_, &arg_}) {
    std::unique_ptr<std::uint64_t[]> resized(new std::uint64_t[words]);
    if (kept > 0) std::memcpy(resized.get(), masks->get(), kept * sizeof(std::uint64_t));
    *masks = std::move(resized);
  }
  mask_words_ = words;
}

void InputStream::mark_up_to(std::size_t limit) {
  const std::size_t full = limit / kWord;
  const std::size_t words = (limit + kWord - 1) / kWord;
  if (words + 1 > mask_words_) resize_masks(std::max(words + 1, 2 * mask_words_));
  const auto* bytes = reinterpret_cast<const unsigned char*>(buffer_.get());
  classify(bytes + classified_words_ * kWord, full - classified_words_, carry_,
           line_.get() + classified_words_, arg_.get() + classified_words_);
  classified_words_ = full;
  if (words > full) {
    // Only the last byte read ends a word early. It is classified from a
    // copy with zeros past that byte, which are no stop and no lead byte,
    // and the window's bytes past it stay as the read left them (see
    // byte_source.h); the word is classified again once it has more bytes.
    unsigned char word[kWord] = {};
    std::memcpy(word, bytes + full * kWord, end_ - full * kWord);
    LeadCarry carry = carry_;
    const WordMarks m = classify_word(word, carry);
    line_[full] = m.line;
    arg_[full] = m.arg;
  }
  line_[words] = 0;
  arg_[words] = 0;
  marked_ = limit;
}

void InputStream::mark_through_position() {
  while (marked_ < start_) mark_up_to(std::min(end_, (marked_ + kMarkStep) / kWord * kWord));
}

bool InputStream::mark_more() {
  if (marked_ == end_ && !fill()) return false;
  // A look-ahead may have read far past the marks: they follow the lexer
  // a piece at a time, so that they take memory only where it walks.
  const std::size_t limit = end_ - marked_ <= kMarkStep ? end_ : (marked_ + kMarkStep) / kWord * kWord;
  mark_up_to(limit);
  return true;
}

bool InputStream::fill() {
  if (eof_) return false;
  if (capacity_ - end_ < kBlockSize) {
    // Dropping the consumed bytes costs a move of the kept ones; do it only
    // when at least as many bytes go as stay, so the moves add up to no more
    // than the input's length.
    const std::size_t droppable = start_ / kWord * kWord;
    if (droppable > 0 && droppable >= end_ - droppable) drop_consumed();
    if (capacity_ - end_ < kBlockSize) {
      const std::size_t capacity = std::max(2 * capacity_, end_ + kBlockSize);
      buffer_.resize(capacity + kWord);
      capacity_ = capacity;
    }
  }
  const std::size_t n = source_->read(buffer_.get() + end_, capacity_ - end_);
  if (n == 0) {
    eof_ = true;
    pad_end();
    return false;
  }
  end_ += n;
  write_decoy(buffer_.get() + end_);
  return true;
}

std::optional<std::uint64_t> InputStream::scan(char byte, std::uint64_t abs_from,
                                               std::uint64_t abs_to) {
  std::uint64_t abs = abs_from;
  for (;;) {
    if (abs >= abs_to) return std::nullopt;
    while (abs >= base_ + end_) {
      if (!fill()) return std::nullopt;
    }
    const std::size_t i = static_cast<std::size_t>(abs - base_);
    const std::size_t limit =
        static_cast<std::size_t>(std::min<std::uint64_t>(end_, abs_to - base_));
    const char* data = buffer_.get();
    const void* hit = std::memchr(data + i, byte, limit - i);
    if (hit != nullptr) {
      return base_ + static_cast<std::size_t>(static_cast<const char*>(hit) - data);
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
    result = scan(byte, abs_from, kToTheEnd);
    memo = Memo{true, result.has_value(), abs_from, result.value_or(0)};
  }
  if (!result) return std::nullopt;
  return static_cast<std::size_t>(*result - position());
}

}  // namespace Lexer
