// The layout engine behind the display stream (internal to the library).
//
// Text reaches the engine as a queue of operations: paragraph opens and
// closes, words, blanks, newlines and table moves. Nothing is placed while
// the queue fills; lay_out places the whole queue at once, when every
// paragraph in it is closed, so each decision can look ahead as far as the
// layout rules need (the width of a whole paragraph, the width up to the next
// blank). Work and memory are linear in the queue; nothing depends on the
// size of W.
//
// The rules themselves are documented in cmdline/printer.h.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cmdline/printer.h"

namespace Razez::layout {

/// The kinds of queued operation.
enum class OpKind {
  kOpen,        ///< opens a paragraph: `amount` is its indentation
  kClose,       ///< closes the innermost paragraph
  kWord,        ///< unbreakable text: `offset` and `amount` locate it in the queue's text
  kSpaces,      ///< `amount` spaces, unbreakable
  kBlank,       ///< a break opportunity, one column wide when not broken
  kNewline,     ///< a forced break to the paragraph's continuation column
  kLineEnd,     ///< a line end to column 0
  kSetStop,     ///< a column stop at the current column
  kMoveToStop,  ///< moves to the next column stop
  kStartRow,    ///< moves to the first column stop, on a new line unless already there
};

/// One queued operation.
struct Op {
  OpKind kind;                             ///< what the operation does
  std::int64_t amount = 0;                 ///< indentation, space count or text length
  std::size_t offset = 0;                  ///< where a kWord's text starts in the queue's text
  OneLine one_line = OneLine::kIfShorter;  ///< a kOpen's one-line rule
};

/// Text held back for layout.
class Queue {
 public:
  Queue() = default;
  Queue(const Queue&) = delete;
  Queue& operator=(const Queue&) = delete;

  /// Queues the opening of a paragraph.
  void open(std::int64_t indent, OneLine one_line);
  /// Queues the closing of the innermost open paragraph; does nothing when none is open.
  void close();
  /// Queues every open paragraph's closing.
  void close_all();
  /// Queues unbreakable text (copied).
  void word(std::string_view text);
  /// Queues `count` unbreakable spaces; nothing for count <= 0.
  void spaces(std::int64_t count);
  /// Queues an operation without data (blank, newline, line end, stops, rows).
  void simple(OpKind kind);

  /// The number of paragraphs opened and not yet closed.
  int depth() const { return depth_; }
  /// Whether nothing is held back.
  bool empty() const { return ops_.empty(); }
  /// Drops everything held back.
  void clear();
  /// The queued operations, in order.
  const std::vector<Op>& ops() const { return ops_; }
  /// The text of a kWord operation.
  std::string_view text(const Op& op) const;

 private:
  std::vector<Op> ops_;
  std::string text_;
  int depth_ = 0;
};

/// Where the finished text stands between two layouts.
struct Cursor {
  std::int64_t column = 0;   ///< columns used on the current line
  bool after_break = false;  ///< the line began at a break and holds no word yet
};

/// Places `queue` for width `w` and maximum indentation `m`, starting at
/// `cursor`, writes the result to `out` and advances `cursor`.
void lay_out(const Queue& queue, std::int64_t w, std::int64_t m, Cursor& cursor, std::ostream& out);

}  // namespace Razez::layout
