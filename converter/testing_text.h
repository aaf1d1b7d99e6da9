// A line's text whole, and its size, for tests and the recorder
// (testing_lexer.h): the product reads a text in chunks and by its first
// bytes only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "converter/line_text.h"
#include "converter/text_buffer.h"

namespace Lexer {

class TextBufferTesting {
 public:
  explicit TextBufferTesting(const TextBuffer& text) : text_(text) {}

  /// The number of bytes, repeats expanded.
  std::uint64_t size() const { return text_.size_; }
  /// The whole contents as one string (small texts only).
  std::string str() const {
    std::string out;
    out.reserve(static_cast<std::size_t>(text_.size_));
    text_.for_each_chunk([&](std::string_view chunk) { out.append(chunk); });
    return out;
  }

 private:
  const TextBuffer& text_;
};

class LineTextTesting {
 public:
  explicit LineTextTesting(const LineText& text) : text_(text) {}

  /// The number of bytes, repeats expanded.
  std::uint64_t size() const {
    return text_.buffer_ != nullptr ? TextBufferTesting(*text_.buffer_).size() : text_.flat_.size();
  }
  /// The whole text as one string (small texts only).
  std::string str() const {
    return text_.buffer_ != nullptr ? TextBufferTesting(*text_.buffer_).str()
                                    : std::string(text_.flat_);
  }

 private:
  const LineText& text_;
};

}  // namespace Lexer
