// A line's room in the output: where the walk writes a line's text before
// the driver has said whether the line is kept.
//
// The room is opened with a prefix (the line's entry marker), written into
// the output buffer past its pending bytes and left uncommitted; the text
// goes straight behind it. A text that outgrows the room moves, with its
// prefix, to the buffer's start once the pending bytes are written out. A
// kept line is committed in place with its line feed, so a flat text costs
// no copy; a text that lies elsewhere (line_text.h) is written behind the
// committed prefix. A dropped line is never committed, and the next room
// is written over it.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "converter/line_text.h"
#include "converter/output_buffer.h"

namespace Convert {

/// A line's prefix: the first `size` bytes of `padded`, which is copied
/// whole so that the copy is one fixed-size piece.
struct LinePrefix {
  std::string_view padded;
  std::size_t size;
};

class LineRoom {
 public:
  /// The text a room holds with no move, past its prefix.
  static constexpr std::size_t kText = 4096;

  explicit LineRoom(OutputBuffer& output) : output_(output), limit_(output.storage_end() - 1) {}
  LineRoom(const LineRoom&) = delete;
  LineRoom& operator=(const LineRoom&) = delete;

  /// The smallest output buffer that takes a room with a prefix copied from
  /// `piece` bytes: the piece, `text` bytes and the line feed.
  static constexpr std::size_t size_for(std::size_t piece, std::size_t text = kText) {
    return piece + text + 1;
  }

  /// Opens the next line's room behind `prefix`, with kText bytes of room
  /// past it. Any room open before is given up. REQUIRES: prefix.size <=
  /// prefix.padded.size() and the output's capacity at least
  /// size_for(prefix.padded.size()).
  void open(LinePrefix prefix) { open_with(prefix, kText); }
  /// Where the text begins, and how far it may go: the buffer's end, less a
  /// byte for the line feed.
  char* begin() const { return text_; }
  char* limit() const { return limit_; }

  /// The text so far, [begin(), end), needs `more` bytes past `end`: moves
  /// the prefix and the text to the buffer's start, writing out the bytes
  /// pending before them. True when the room then has `more` bytes past the
  /// text's end. REQUIRES: begin() <= end <= limit().
  bool grow(char*& end, std::size_t more) {
    assert(text_ <= end && end <= limit_);
    const std::size_t length = static_cast<std::size_t>(end - text_);
    text_ = output_.flush_and_move(text_ - prefix_, end) + prefix_;
    end = text_ + length;
    return static_cast<std::size_t>(limit_ - end) >= more;
  }
  /// Keeps the line: the prefix, `text` and a line feed. A text in the
  /// room is committed where it lies. REQUIRES: when text.in_room(), it
  /// begins at begin().
  void keep(const Lexer::LineText& text) {
    if (text.in_room()) {
      assert(text.flat().data() == text_);
      char* end = text_ + text.flat().size();
      *end = '\n';
      output_.commit(end + 1);
      return;
    }
    output_.commit(text_);
    text.for_each_chunk([&](std::string_view chunk) { output_.write(chunk); });
    output_.put('\n');
  }
  /// Drops the line: nothing of it is committed, and the room stays open
  /// with its prefix, for the next open() or the next bytes to write over.
  void drop() {}

 protected:
  /// open() with `text` bytes of room past the prefix (a room for tests
  /// lays its lines out in less).
  void open_with(LinePrefix prefix, std::size_t text) {
    assert(prefix.size <= prefix.padded.size());
    char* at = output_.room(size_for(prefix.padded.size(), text));
    std::memcpy(at, prefix.padded.data(), prefix.padded.size());
    prefix_ = prefix.size;
    text_ = at + prefix.size;
  }

 private:
  OutputBuffer& output_;
  char* const limit_;  // the buffer's storage stays where it is
  std::size_t prefix_ = 0;
  char* text_ = nullptr;
};

}  // namespace Convert
