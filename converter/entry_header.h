// The entry marker of the next numbered line, kept as text and counted up in
// place.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace Convert {

// The marker of the next numbered line, "<%04d> ": the entry number in
// decimal, zero-padded to at least four digits. It is counted up in place
// rather than formatted afresh for every line.
class EntryHeader {
 public:
  /// The bytes a marker is copied in, itself and spare bytes: twenty digits
  /// hold every count of lines a 64-bit file size allows.
  static constexpr std::size_t kPiece = 24;
  /// Room for the lines of empty_lines().
  static constexpr std::size_t kEmptyLinesRoom = 10 * kPiece;

  std::string_view text() const { return std::string_view(text_.data(), size_); }
  /// text() followed by spare bytes, kPiece bytes in all.
  std::string_view padded() const { return std::string_view(text_.data(), text_.size()); }
  /// Writes to `out` the lines with no text ("<0001> \n") of the next numbers,
  // at most `most` (at least 1) and no further than the next carry out of
  // the last digit, so no more than ten; moves on past them. Returns how
  // many, and their size in `bytes`. Copies of the marker are patched in
  // `out` rather than counted up one by one: a marker just changed would be
  // read back before its change is stored, line after line.
  std::size_t empty_lines(std::uint64_t most, char (&out)[kEmptyLinesRoom], std::size_t& bytes) {
    const std::size_t last = size_ - 3;  // the last digit, before "> "
    const int digit = text_[last] - '0';
    const std::size_t lines = static_cast<std::size_t>(std::min<std::uint64_t>(most, 10 - digit));
    const std::size_t line = size_ + 1;
    text_[size_] = '\n';
    for (std::size_t i = 0; i < lines; ++i) {
      std::memcpy(out + i * line, text_.data(), text_.size());
      out[i * line + last] = static_cast<char>('0' + digit + static_cast<int>(i));
    }
    text_[last] = static_cast<char>('0' + digit + static_cast<int>(lines) - 1);
    next();
    bytes = lines * line;
    return lines;
  }
  /// Moves on to the next entry number.
  void next() {
    std::size_t at = size_ - 3;  // the last digit
    for (;;) {
      if (text_[at] != '9') {
        ++text_[at];
        return;
      }
      text_[at] = '0';
      if (at == 1) break;
      --at;
    }
    // All digits were nines: one digit more, "1" followed by zeros.
    text_[1] = '1';
    text_[size_ - 2] = '0';
    text_[size_ - 1] = '>';
    text_[size_] = ' ';
    ++size_;
  }

 private:
  // The longest marker, "<", twenty digits and "> ", with empty_lines()'
  // line feed after it.
  static_assert(1 + 20 + 2 + 1 <= kPiece);
  std::array<char, kPiece> text_ = {'<', '0', '0', '0', '0', '>', ' '};
  std::size_t size_ = 7;
};

}  // namespace Convert
