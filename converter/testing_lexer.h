// The lexer for tests and benchmarks: a visitor that records the whole
// walk's events (walk() in lexer.h) in a compact form that a table can
// state:
//
//   [0 "abc"] [cleared 3] [warning "..."] [2 "\a\a"] [end]
//
//  - [count "text"]: a line, however the walk handed it over (in place, moved
//    or from its own buffer); bytes outside 0x20-0x7E are shown as \xNN and
//    a quote as \";
//  - [cleared n]: n lines in a row with no text and a count of 0, however the
//    walk counted them;
//  - [warning "message"], [end], and [failed "message"] when the walk raises
//    a failure.
//
// The recorder lays each line's text out as the driver lays out its output:
// through a line room (line_room.h), line after line in an output buffer of
// its own, a text that outgrows the room moving to the buffer's start, so
// that tests can place those moves, and the walk's spill, inside the
// constructs they exercise (Layout).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cmdline/errors.h"
#include "converter/input_stream.h"
#include "converter/lexer.h"
#include "converter/line_room.h"
#include "converter/line_text.h"
#include "converter/line_visitor.h"
#include "converter/output_buffer.h"
#include "converter/testing_input_stream.h"
#include "converter/testing_text.h"
#include "converter/walk.h"

namespace Lexer {

/// `text` as the events show it.
inline std::string shown(std::string_view text) {
  std::string out;
  for (const unsigned char c : text) {
    if (c == '"') {
      out += "\\\"";
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

/// Where a Recorder puts the lines' texts: one after another in a buffer of
/// `capacity` bytes, the first at `first`; a line opens at the buffer's
/// start when fewer than `line_room` bytes are left after the last. A text
/// that outgrows the space is moved to the buffer's start, and one that
/// the whole buffer cannot take goes on in the walk's own buffer.
struct Layout {
  std::size_t capacity = std::size_t{1} << 16;
  std::size_t line_room = 4096;
  std::size_t first = 0;
};

/// The compact form of a list of lines, then `tail`: a line with no text
/// and a count of 0 is a cleared line, as the walk reports it.
struct Line {
  std::int64_t count;
  std::string text;
};
class Events {
 public:
  /// The events so far, and what the walk ended with.
  std::string str() const { return text_ + cleared_text(); }

  void line(std::int64_t count, std::string_view text) {
    if (count == 0 && text.empty()) return cleared(1);
    add("[" + std::to_string(count) + " \"" + shown(text) + "\"]");
  }
  void cleared(std::uint64_t lines) { cleared_ += lines; }
  void warning(std::string_view message) { add("[warning \"" + shown(message) + "\"]"); }
  void end() { add("[end]"); }
  void failed(std::string_view message) { add("[failed \"" + shown(message) + "\"]"); }

 private:
  std::string cleared_text() const {
    return cleared_ == 0 ? "" : sep() + "[cleared " + std::to_string(cleared_) + "]";
  }
  std::string sep() const { return text_.empty() ? "" : " "; }
  void add(const std::string& event) {
    text_ += cleared_text();
    cleared_ = 0;
    text_ += sep() + event;
  }

  std::string text_;
  std::uint64_t cleared_ = 0;
};

/// The events of `lines`, then [end] (or `tail` when given).
inline std::string lines_then(const std::vector<Line>& lines, std::string_view tail) {
  Events events;
  for (const Line& l : lines) events.line(l.count, l.text);
  std::string out = events.str();
  if (!tail.empty()) out += (out.empty() ? "" : " ") + std::string(tail);
  return out;
}
inline std::string lines(const std::vector<Line>& lines) { return lines_then(lines, "[end]"); }
/// The events of `lines`, then the lexer's failure.
inline std::string fails(const std::vector<Line>& lines) {
  return lines_then(lines, "[failed \"lexing: empty token\"]");
}

/// A line room that opens with `text` bytes of room past its prefix, so
/// that a test lays its lines out in a small buffer.
class LaidOutRoom final : public Convert::LineRoom {
 public:
  LaidOutRoom(Convert::OutputBuffer& output, std::size_t text)
      : Convert::LineRoom(output), text_(text) {}
  void open(Convert::LinePrefix prefix) { open_with(prefix, text_); }

 private:
  std::size_t text_;
};

/// The visitor that records; see the file comment. It keeps every line, so
/// that its room lays the texts out one after another in an output buffer
/// of the layout's capacity, whose bytes go nowhere.
class Recorder final {
 public:
  /// Texts longer than this are shown by their size and first bytes.
  static constexpr std::uint64_t kLongestShown = std::uint64_t{1} << 24;

  explicit Recorder(Layout layout = {})
      : layout_(layout),
        output_([this](std::string_view bytes) { flushed_ += bytes.size(); }, layout.capacity),
        room_(output_, std::max<std::size_t>(layout.line_room, 1) - 1) {
    output_.write(std::string(layout.first, '.'));
    committed_ = layout.first;
  }
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  /// Called with each text the walk hands over from its own buffer, before
  /// it is recorded (tests of that buffer look at it here).
  std::function<void(const LineText&)> inspect;
  /// False: the lines are only counted (benchmarks), not recorded.
  bool record_texts = true;
  /// The lines and the bytes of their texts so far.
  std::uint64_t lines() const { return lines_; }
  std::uint64_t bytes() const { return bytes_; }
  /// The texts moved to the buffer's start, and those handed over from the
  /// walk's own buffer, so far (tests check that their layout makes some).
  std::uint64_t moves() const { return moves_; }
  std::uint64_t spills() const { return spills_; }
  /// Where the walk writes the texts.
  LaidOutRoom& room() { return room_; }

  Convert::LinePrefix prefix() {
    // Where the room opens: after the bytes kept, or at the buffer's start
    // when too few are left.
    const std::size_t used = static_cast<std::size_t>(committed_ - flushed_);
    const std::size_t need = Convert::LineRoom::size_for(0, room_text());
    opens_at_ = layout_.capacity - used < need ? 0 : used;
    return Convert::LinePrefix{std::string_view(kNone, 0), 0};
  }
  Verdict line(std::int64_t count, const LineText& text) {
    ++lines_;
    const std::uint64_t size = LineTextTesting(text).size();
    bytes_ += size;
    committed_ += size + 1;
    if (text.in_room()) {
      const char* start = output_.storage_end() - layout_.capacity;
      if (text.flat().data() != start + opens_at_) ++moves_;
      if (record_texts) events_.line(count, text.flat());
      return Verdict::kKeep;
    }
    ++spills_;
    if (inspect) inspect(text);
    if (!record_texts) {
    } else if (size <= kLongestShown) {
      events_.line(count, LineTextTesting(text).str());
    } else {
      events_.line(count, std::to_string(size) + " bytes: " + text.prefix(16) + "...");
    }
    return Verdict::kKeep;
  }
  void cleared_lines(std::uint64_t lines) {
    lines_ += lines;
    events_.cleared(lines);
  }
  void warning(std::string message) { events_.warning(message); }
  void end_of_input() { events_.end(); }

  /// The walk failed with `message`.
  void failed(std::string_view message) { events_.failed(message); }
  /// The events so far.
  std::string events() const { return events_.str(); }

 private:
  static constexpr char kNone[1] = {};
  std::size_t room_text() const { return std::max<std::size_t>(layout_.line_room, 1) - 1; }

  Layout layout_;
  std::uint64_t flushed_ = 0;    // bytes the output buffer wrote out
  std::uint64_t committed_ = 0;  // bytes kept in it
  Convert::OutputBuffer output_;
  LaidOutRoom room_;
  std::size_t opens_at_ = 0;  // where the current line's room opened
  Events events_;
  std::uint64_t lines_ = 0;
  std::uint64_t bytes_ = 0;
  std::uint64_t moves_ = 0;
  std::uint64_t spills_ = 0;
};
static_assert(LineVisitor<Recorder>);

/// Records the whole walk over `input` into `recorder`, and returns its
/// events.
inline std::string record(InputStream& input, const Options& options, Recorder& recorder) {
  try {
    walk(input, options, recorder.room(), recorder);
  } catch (const Razez::Failure& f) {
    recorder.failed(f.text());
  }
  return recorder.events();
}

/// The events of the whole walk over `input`.
inline std::string record(InputStream& input, const Options& options = {}, Layout layout = {},
                          const std::function<void(const LineText&)>& inspect = {}) {
  Recorder recorder(layout);
  recorder.inspect = inspect;
  return record(input, options, recorder);
}

/// The events of the whole walk over `input`, handed out `chunk` bytes per
/// read.
inline std::string record(const std::string& input, const Options& options = {},
                          std::size_t chunk = InputStream::kBlockSize, Layout layout = {}) {
  InputStream stream = InputStreamTesting::over_string(input, chunk);
  return record(stream, options, layout);
}

}  // namespace Lexer
