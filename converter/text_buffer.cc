/*
 * Keeps long repeats as counted runs beside the plain bytes, each tied to a plain offset. Reading
 * merges the two by walking those offsets in order.
 */
#include "converter/text_buffer.h"

#include <utility>

namespace Lexer {
namespace {
// Repeats up to this many bytes are cheaper stored as plain bytes.
constexpr std::uint64_t kInlineRepeatBytes = 64;
}  // namespace

void TextBuffer::append_repeated(std::string_view piece, std::uint64_t times) {
  if (piece.empty() || times == 0) return;
  // With a two-byte piece, 32 copies go in as plain bytes and 33 become a run.
  if (times * piece.size() <= kInlineRepeatBytes) {
    for (std::uint64_t i = 0; i < times; ++i) append(piece);
    return;
  }
  size_ += times * piece.size();
  // An equal offset means no plain byte came between, so adding the counts keeps the order.
  if (!runs_.empty() && runs_.back().offset == used_ && runs_.back().piece == piece) {
    runs_.back().count += times;
    return;
  }
  runs_.push_back(Run{used_, std::string(piece), times});
}

TextBuffer& TextBuffer::operator=(TextBuffer&& other) noexcept {
  data_ = std::move(other.data_);
  // Zeroed along with capacity_, so the next append to `other` grows fresh storage.
  used_ = std::exchange(other.used_, 0);
  capacity_ = std::exchange(other.capacity_, 0);
  runs_ = std::move(other.runs_);
  other.runs_.clear();
  size_ = std::exchange(other.size_, 0);
  return *this;
}

void TextBuffer::grow(std::size_t more) {
  std::size_t capacity = std::max({capacity_ * 2, used_ + more, std::size_t{256}});
  data_.resize(capacity);
  capacity_ = capacity;
}

std::string TextBuffer::prefix(std::size_t n) const {
  std::string out;
  std::size_t done = 0;
  // `out` never exceeds `n`, so the subtraction cannot wrap.
  auto take = [&](std::string_view bytes) { out.append(bytes.substr(0, n - out.size())); };
  for (const Run& run : runs_) {
    take(plain().substr(done, run.offset - done));
    done = run.offset;
    for (std::uint64_t i = 0; i < run.count && out.size() < n; ++i) take(run.piece);
    if (out.size() >= n) return out;
  }
  take(plain().substr(done));
  return out;
}

}  // namespace Lexer
