// A complete line's text as the walk hands it over: one view, whatever
// shape the bytes have. Most texts lie flat in the line's room in the
// output (line_room.h), behind its marker; a text that outgrew the room, or
// that holds a repeat kept as a count, lies in the walk's own TextBuffer
// and is read in chunks.
#pragma once

#include <cassert>
#include <cstddef>
#include <string>
#include <string_view>

#include "converter/text_buffer.h"

namespace Lexer {

class LineText {
 public:
  /// Text that lies flat in the line's room.
  explicit LineText(std::string_view flat) : flat_(flat) {}
  /// Text in the walk's own buffer.
  explicit LineText(const TextBuffer& text) : buffer_(&text) {}

  /// Whether the text lies flat in the room; then flat() is the whole of it.
  bool in_room() const { return buffer_ == nullptr; }
  /// The text. REQUIRES: in_room().
  std::string_view flat() const {
    assert(in_room());
    return flat_;
  }
  bool empty() const { return buffer_ != nullptr ? buffer_->empty() : flat_.empty(); }
  /// The first byte. REQUIRES: !empty().
  char front() const {
    assert(!empty());
    return buffer_ != nullptr ? buffer_->front() : flat_.front();
  }
  /// Whether the text begins with `head`.
  bool starts_with(std::string_view head) const {
    if (empty() || front() != head[0]) return false;
    return buffer_ != nullptr ? buffer_->prefix(head.size()) == head : flat_.starts_with(head);
  }
  /// The first `n` bytes, or all when there are fewer.
  std::string prefix(std::size_t n) const {
    return buffer_ != nullptr ? buffer_->prefix(n) : std::string(flat_.substr(0, n));
  }
  /// Calls `sink(std::string_view)` with the text, in order, in pieces of
  /// bounded size (one piece when it lies flat).
  template <typename Sink>
  void for_each_chunk(Sink&& sink) const {
    if (buffer_ != nullptr) {
      buffer_->for_each_chunk(sink);
    } else {
      sink(flat_);
    }
  }

 private:
  // Tests read the whole text and its size through LineTextTesting
  // (testing_text.h).
  friend class LineTextTesting;

  std::string_view flat_;
  const TextBuffer* buffer_ = nullptr;
};

}  // namespace Lexer
