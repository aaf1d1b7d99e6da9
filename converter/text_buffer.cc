#include "converter/text_buffer.h"

namespace Lexer {
namespace {
// Repeats up to this many bytes are cheaper stored as plain bytes.
constexpr std::uint64_t kInlineRepeatBytes = 64;
}  // namespace

void TextBuffer::append_repeated(std::string_view piece, std::uint64_t times) {
  if (piece.empty() || times == 0) return;
  size_ += times * piece.size();
  if (times * piece.size() <= kInlineRepeatBytes) {
    for (std::uint64_t i = 0; i < times; ++i) bytes_.append(piece);
    return;
  }
  if (!runs_.empty() && runs_.back().offset == bytes_.size() && runs_.back().piece == piece) {
    runs_.back().count += times;
    return;
  }
  runs_.push_back(Run{bytes_.size(), std::string(piece), times});
}

void TextBuffer::clear() {
  bytes_.clear();
  runs_.clear();
  size_ = 0;
}

std::string TextBuffer::prefix(std::size_t n) const {
  std::string out;
  std::size_t done = 0;
  auto take = [&](std::string_view bytes) { out.append(bytes.substr(0, n - out.size())); };
  for (const Run& run : runs_) {
    take(std::string_view(bytes_).substr(done, run.offset - done));
    done = run.offset;
    for (std::uint64_t i = 0; i < run.count && out.size() < n; ++i) take(run.piece);
    if (out.size() >= n) return out;
  }
  take(std::string_view(bytes_).substr(done));
  return out;
}

std::string TextBuffer::str() const {
  std::string out;
  out.reserve(static_cast<std::size_t>(size_));
  for_each_chunk([&](std::string_view chunk) { out.append(chunk); });
  return out;
}

}  // namespace Lexer
