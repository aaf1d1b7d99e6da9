// The seam between the lexer's walk (lexer.h) and the driver: the events
// the walk hands over, and the space each line's text is written into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "converter/text_buffer.h"

namespace Lexer {

/// Where the walk writes a line's text: from `begin` on, up to `limit` at
/// most.
struct Space {
  char* begin = nullptr;
  char* limit = nullptr;
};

/// The driver's side of the walk (walk()): it is told of each event and
/// decides what of it is written. The walk writes each line's text into the
/// space the last event returned, so a line that is written costs no copy,
/// and one that is not is taken back by handing out the same space again.
class LineVisitor {
 public:
  /// Where the first line's text goes.
  virtual Space start() = 0;
  /// A line is complete: its text is [begin, end) of the space, its
  /// continuation count `count`. Returns where the next line's text goes.
  virtual Space line(std::int64_t count, char* end) = 0;
  /// A line is complete whose text is in `text` instead: it outgrew the
  /// space, or holds a repeat kept as a count. The walk empties `text`
  /// afterwards.
  virtual Space long_line(std::int64_t count, TextBuffer& text) = 0;
  /// `lines` lines in a row, each cleared before any text was gathered: no
  /// text, a count of 0.
  virtual Space cleared_lines(std::uint64_t lines) = 0;
  /// The text so far, [begin, end) of the space, needs `more` bytes past
  /// `end`: the visitor may move it and returns where it now begins. When
  /// the space is still too short, the walk goes on in a buffer of its own.
  virtual Space make_room(char* begin, char* end, std::size_t more) = 0;
  /// A warning of the line being read, as it arises.
  virtual void warning(std::string message) = 0;
  /// The input has ended (after its last line).
  virtual void end_of_input() = 0;

 protected:
  ~LineVisitor() = default;
};

}  // namespace Lexer
