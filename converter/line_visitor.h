// The seam between the lexer's walk (lexer.h) and the driver: the events the
// walk hands over, and the verdict on each line.
//
// The walk writes each line's text into the line's room in the output
// (line_room.h), behind the prefix the visitor names; the room, not the
// visitor, hands out the memory. The visitor is told of each complete line
// with one view of its text (line_text.h) and answers keep or drop; the
// walk then keeps or drops the room and opens the next behind the prefix
// the visitor names then.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>

#include "converter/line_room.h"
#include "converter/line_text.h"

namespace Lexer {

/// What becomes of a complete line.
enum class Verdict { kKeep, kDrop };

/// The driver's side of the walk (walk()):
///  - prefix(): the prefix of the next line's room (its entry marker);
///  - line(count, text): a line is complete, with its continuation count;
///    the verdict says whether it is written;
///  - cleared_lines(lines): `lines` lines in a row, each cleared by "\0"
///    before any text or count was gathered (no text, a count of 0); the
///    visitor writes what it wants of them itself, and the next room is
///    opened after;
///  - warning(message): a warning of the line being read, as it arises;
///  - end_of_input(): the input has ended, after its last line.
template <typename V>
concept LineVisitor = requires(V& v, std::int64_t count, const LineText& text,
                               std::uint64_t lines, std::string message) {
  { v.prefix() } -> std::same_as<Convert::LinePrefix>;
  { v.line(count, text) } -> std::same_as<Verdict>;
  v.cleared_lines(lines);
  v.warning(std::move(message));
  v.end_of_input();
};

}  // namespace Lexer
