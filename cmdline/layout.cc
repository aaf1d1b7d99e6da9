/*
 * Collects paragraphs, words and breaks in a queue, then places the whole queue in a single walk.
 * measure runs first and finds how far each paragraph and each blank must look ahead; lay_out then
 * asks for those widths while it keeps a stack of open paragraphs and sends text through Writer.
 * The Cursor outlives the call, so the next layout goes on at the column, and in the break state,
 * where the last one ended. A paragraph left unclosed is measured to the end of the queue, so
 * paragraphs should be closed before the queue is laid out.
 */
#include "cmdline/layout.h"

#include <algorithm>
#include <optional>

namespace Razez::layout {

void Queue::open(std::int64_t indent, OneLine one_line) {
  ops_.push_back(Op{OpKind::kOpen, std::max<std::int64_t>(indent, 0), 0, one_line});
  ++depth_;
}

void Queue::close() {
  // A close with nothing open is dropped, so depth_ stays at zero or above and each queued close
  // has its open.
  if (depth_ == 0) return;
  ops_.push_back(Op{OpKind::kClose});
  --depth_;
}

void Queue::close_all() {
  while (depth_ > 0) close();
}

void Queue::word(std::string_view text) {
  if (text.empty()) return;
  // The word is kept as an offset, not a pointer, because text_ may move its storage as it grows.
  // The offset must be taken before the append.
  ops_.push_back(Op{OpKind::kWord, static_cast<std::int64_t>(text.size()), text_.size()});
  text_.append(text);
}

void Queue::spaces(std::int64_t count) {
  if (count <= 0) return;
  ops_.push_back(Op{OpKind::kSpaces, count});
}

void Queue::simple(OpKind kind) { ops_.push_back(Op{kind}); }

void Queue::clear() {
  ops_.clear();
  text_.clear();
  depth_ = 0;
}

std::string_view Queue::text(const Op& op) const {
  // The view points into text_, so it holds only until the next word() or clear().
  return std::string_view(text_).substr(op.offset, static_cast<std::size_t>(op.amount));
}

namespace {

// The columns an operation takes when nothing breaks there.
std::int64_t width_of(const Op& op) {
  switch (op.kind) {
    case OpKind::kWord:
    case OpKind::kSpaces:
      return op.amount;
    case OpKind::kBlank:
      return 1;
    // Stop moves count as zero because their width depends on the column, which is known only
    // during the walk.
    default:
      return 0;
  }
}

// What the walk over the queue needs to know ahead of time.
struct Measures {
  std::vector<std::int64_t> prefix;     // prefix[i]: width of ops [0, i)
  std::vector<std::size_t> extent_end;  // for an open: its close; for a blank: where L stops
};

// For "ab", blank, "cde" the prefix sums are 0, 2, 3, 6. The blank at index 1 runs to index 3, so
// the text after it measures 6 - 3 = 3 columns.
Measures measure(const std::vector<Op>& ops) {
  const std::size_t n = ops.size();
  // Extents start at n, so whatever is never ended is measured to the end of the queue.
  Measures result{std::vector<std::int64_t>(n + 1, 0), std::vector<std::size_t>(n, n)};
  for (std::size_t i = 0; i < n; ++i) result.prefix[i + 1] = result.prefix[i] + width_of(ops[i]);

  std::vector<std::size_t> opens;
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t blank = kNone;  // the blank whose measure is still running
  std::size_t blank_depth = 0;
  // At most one blank is being measured at a time, since the next blank ends the one before it.
  // That keeps the pass linear.
  auto end_blank = [&](std::size_t at) {
    if (blank != kNone) result.extent_end[blank] = at;
    blank = kNone;
  };
  for (std::size_t i = 0; i < n; ++i) {
    switch (ops[i].kind) {
      case OpKind::kOpen:
        opens.push_back(i);
        break;
      case OpKind::kClose:
        if (!opens.empty()) {
          result.extent_end[opens.back()] = i;
          opens.pop_back();
        }
        // Only the close of the paragraph that holds the blank ends its measure. A paragraph
        // opened and closed after the blank brings the depth back to blank_depth, not below it, so
        // text glued to that paragraph still counts.
        if (blank != kNone && opens.size() < blank_depth) end_blank(i);
        break;
      case OpKind::kBlank:
        end_blank(i);
        blank = i;
        blank_depth = opens.size();
        break;
      case OpKind::kNewline:
      case OpKind::kLineEnd:
      case OpKind::kMoveToStop:
      case OpKind::kStartRow:
        // What follows these operations is placed by them and not by the blank, so the blank need
        // not make room for it.
        end_blank(i);
        break;
      default:
        break;
    }
  }
  return result;
}

// An open paragraph during the walk.
struct Frame {
  std::int64_t continuation = 0;
  bool one_line = false;
  // Kept in the order they were set, which need not be ascending; hence the searches for a minimum
  // in lay_out.
  std::vector<std::int64_t> stops;
};

// Collects finished text and keeps the cursor's column; writes in blocks so
// that long runs of spaces never need one large buffer.
class Writer {
 public:
  Writer(std::ostream& out, Cursor& cursor) : out_(out), cursor_(cursor) {}
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  // Writes out the rest of the buffer when lay_out returns.
  ~Writer() { flush(); }

  void text(std::string_view piece) {
    const std::size_t last_newline = piece.rfind('\n');
    if (last_newline == std::string_view::npos) {
      cursor_.column += static_cast<std::int64_t>(piece.size());
    } else {
      // Only the bytes after the last newline count: "ab\ncde" gives 6 - 2 - 1 = 3.
      cursor_.column = static_cast<std::int64_t>(piece.size() - last_newline - 1);
    }
    buffer_.append(piece);
    if (buffer_.size() >= kBlock) flush();
  }

  void spaces(std::int64_t count) {
    while (count > 0) {
      // 70000 spaces go out as 65536 and then 4464, so the buffer stays below two blocks here.
      const std::int64_t chunk = std::min<std::int64_t>(count, kBlock);
      buffer_.append(static_cast<std::size_t>(chunk), ' ');
      cursor_.column += chunk;
      count -= chunk;
      if (buffer_.size() >= kBlock) flush();
    }
  }

  void newline() {
    buffer_.push_back('\n');
    cursor_.column = 0;
    if (buffer_.size() >= kBlock) flush();
  }

  // A newline, then spaces up to `column`.
  void new_line_at(std::int64_t column) {
    newline();
    spaces(column);
  }

  std::int64_t column() const { return cursor_.column; }

  void flush() {
    out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    buffer_.clear();
  }

 private:
  static constexpr std::int64_t kBlock = 1 << 16;
  std::ostream& out_;
  Cursor& cursor_;
  std::string buffer_;
};

// The stops of the innermost paragraph that has any, or nullptr.
const std::vector<std::int64_t>* innermost_stops(const std::vector<Frame>& frames) {
  // Searches outwards, so a nested paragraph without stops of its own uses those of the nearest
  // enclosing one that has some.
  for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
    if (!it->stops.empty()) return &it->stops;
  }
  return nullptr;
}

bool fits_on_one_line(OneLine rule, std::int64_t width, std::int64_t room) {
  switch (rule) {
    case OneLine::kIfShorter:
      // The two rules differ only when the width equals the room: 10 columns in a room of 10 pass
      // kIfFits but not this one.
      return width < room;
    case OneLine::kIfFits:
      return width <= room;
    case OneLine::kNever:
      return false;
  }
  return false;
}

}  // namespace

void lay_out(const Queue& queue, std::int64_t w, std::int64_t m, Cursor& cursor,
             std::ostream& out) {
  const std::vector<Op>& ops = queue.ops();
  const Measures measures = measure(ops);
  auto width_between = [&](std::size_t from, std::size_t to) {
    return measures.prefix[to] - measures.prefix[from];
  };

  Writer writer(out, cursor);
  // The implicit outer paragraph: continuation column 0, never on one line.
  std::vector<Frame> frames(1);

  for (std::size_t i = 0; i < ops.size(); ++i) {
    const Op& op = ops[i];
    switch (op.kind) {
      case OpKind::kOpen: {
        const Frame& parent = frames.back();
        // Past column m the paragraph starts on a fresh line, unless its parent has been promised
        // a single line. parent must not be used after push_back, which may move the frames.
        if (writer.column() > m && !parent.one_line) {
          writer.new_line_at(parent.continuation);
          cursor.after_break = true;
        }
        const std::int64_t at = writer.column();
        const std::int64_t content = width_between(i + 1, measures.extent_end[i]);
        Frame frame;
        // With at = 10, an indentation of 4 and m = 12, broken lines continue at column 12, not
        // 14.
        frame.continuation = std::min(at + op.amount, m);
        frame.one_line = fits_on_one_line(op.one_line, content, w - at);
        frames.push_back(std::move(frame));
        break;
      }
      case OpKind::kClose:
        // The outer frame is never popped, so frames.back() is valid throughout.
        if (frames.size() > 1) frames.pop_back();
        break;
      case OpKind::kWord:
        writer.text(queue.text(op));
        cursor.after_break = false;
        break;
      case OpKind::kSpaces:
        writer.spaces(op.amount);
        cursor.after_break = false;
        break;
      case OpKind::kBlank: {
        const Frame& frame = frames.back();
        bool breaks = false;
        // Right after a break a blank writes its space but does not break again, and after_break
        // stays set until something else is placed.
        if (!frame.one_line && !cursor.after_break) {
          const std::int64_t ahead = width_between(i + 1, measures.extent_end[i]);
          // The extra 1 is the blank itself. With w = 20 and column 15, a word of 3 gives 4 < 5
          // and stays; a word of 4 gives 5 >= 5 and breaks, so a line that goes on after a blank
          // ends before column w.
          breaks = 1 + ahead >= w - writer.column();
        }
        if (breaks) {
          writer.new_line_at(frame.continuation);
          cursor.after_break = true;
        } else {
          writer.spaces(1);
        }
        break;
      }
      case OpKind::kNewline:
        writer.new_line_at(frames.back().continuation);
        cursor.after_break = true;
        break;
      case OpKind::kLineEnd:
        writer.newline();
        cursor.after_break = false;
        break;
      case OpKind::kSetStop:
        frames.back().stops.push_back(writer.column());
        break;
      case OpKind::kMoveToStop: {
        const std::vector<std::int64_t>* stops = innermost_stops(frames);
        if (stops == nullptr) break;
        std::optional<std::int64_t> next;
        for (std::int64_t stop : *stops) {
          // A stop at the current column counts, and then no space is written. With stops 10 and
          // 20, column 12 moves to 20, while column 25 finds none and starts a new line at 10.
          if (stop >= writer.column() && (!next || stop < *next)) next = stop;
        }
        if (next) {
          writer.spaces(*next - writer.column());
        } else {
          writer.new_line_at(*std::min_element(stops->begin(), stops->end()));
        }
        cursor.after_break = false;
        break;
      }
      case OpKind::kStartRow: {
        const std::vector<std::int64_t>* stops = innermost_stops(frames);
        if (stops == nullptr) break;
        const std::int64_t first = *std::min_element(stops->begin(), stops->end());
        // A cursor at or before the first stop stays on its line and is only padded up to it.
        if (writer.column() > first) writer.newline();
        writer.spaces(first - writer.column());
        cursor.after_break = false;
        break;
      }
    }
  }
}

}  // namespace Razez::layout
