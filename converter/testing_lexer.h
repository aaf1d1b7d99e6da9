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
// The recorder lays each line's text out as a driver lays out its output:
// line after line in a buffer of its own, moving a text that outgrows the
// space to the buffer's start, so that tests can place those moves, and the
// walk's spill, inside the constructs they exercise (Layout).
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
#include "converter/line_visitor.h"
#include "converter/text_buffer.h"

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

/// The visitor that records; see the file comment.
class Recorder final : public LineVisitor {
 public:
  /// Texts longer than this are shown by their size and first bytes.
  static constexpr std::uint64_t kLongestShown = std::uint64_t{1} << 24;

  explicit Recorder(Layout layout = {})
      : layout_(layout), buffer_(new char[layout.capacity]), at_(layout.first) {}

  /// Called with each text the walk hands over from its own buffer, before
  /// it is recorded (tests of that buffer look at it here).
  std::function<void(const TextBuffer&)> inspect;
  /// False: the lines are only counted (benchmarks), not recorded.
  bool record_texts = true;
  /// The lines and the bytes of their texts so far.
  std::uint64_t lines() const { return lines_; }
  std::uint64_t bytes() const { return bytes_; }
  /// The texts moved to the buffer's start, and those handed over from the
  /// walk's own buffer, so far (tests check that their layout makes some).
  std::uint64_t moves() const { return moves_; }
  std::uint64_t spills() const { return spills_; }

  Space start() override { return space(); }
  Space line(std::int64_t count, char* end) override {
    const std::size_t size = static_cast<std::size_t>(end - text_);
    ++lines_;
    bytes_ += size;
    if (record_texts) events_.line(count, std::string_view(text_, size));
    return open_next(end);
  }
  Space long_line(std::int64_t count, TextBuffer& text) override {
    ++lines_;
    ++spills_;
    bytes_ += text.size();
    if (inspect) inspect(text);
    if (!record_texts) {
    } else if (text.size() <= kLongestShown) {
      events_.line(count, text.str());
    } else {
      events_.line(count, std::to_string(text.size()) + " bytes: " + text.prefix(16) + "...");
    }
    return open_next(text_);
  }
  Space cleared_lines(std::uint64_t lines) override {
    lines_ += lines;
    events_.cleared(lines);
    return open_next(text_);
  }
  Space make_room(char* begin, char* end, std::size_t) override {
    // The text moves to the buffer's start; the bytes it leaves are
    // scribbled over, so that a walk that reads them still goes wrong.
    const std::size_t size = static_cast<std::size_t>(end - begin);
    if (begin != buffer_.get()) ++moves_;
    std::memmove(buffer_.get(), begin, size);
    char* left = std::max(begin, buffer_.get() + size);
    if (end > left) std::memset(left, '#', static_cast<std::size_t>(end - left));
    at_ = 0;
    return space();
  }
  void warning(std::string message) override { events_.warning(message); }
  void end_of_input() override { events_.end(); }

  /// The walk failed with `message`.
  void failed(std::string_view message) { events_.failed(message); }
  /// The events so far.
  std::string events() const { return events_.str(); }

 private:
  Space space() {
    text_ = buffer_.get() + at_;
    return Space{text_, buffer_.get() + layout_.capacity};
  }
  // The next line goes after the one whose text ended at `end`.
  Space open_next(char* end) {
    at_ = static_cast<std::size_t>(end - buffer_.get()) + 1;
    if (at_ > layout_.capacity || layout_.capacity - at_ < layout_.line_room) at_ = 0;
    return space();
  }

  Layout layout_;
  std::unique_ptr<char[]> buffer_;
  std::size_t at_;        // where the next line's text starts
  char* text_ = nullptr;  // where the current line's text starts
  Events events_;
  std::uint64_t lines_ = 0;
  std::uint64_t bytes_ = 0;
  std::uint64_t moves_ = 0;
  std::uint64_t spills_ = 0;
};

/// Records the whole walk over `input` into `recorder`, and returns its
/// events.
inline std::string record(InputStream& input, const Options& options, Recorder& recorder) {
  try {
    walk(input, options, recorder);
  } catch (const Razez::Failure& f) {
    recorder.failed(f.text());
  }
  return recorder.events();
}

/// The events of the whole walk over `input`.
inline std::string record(InputStream& input, const Options& options = {}, Layout layout = {},
                          const std::function<void(const TextBuffer&)>& inspect = {}) {
  Recorder recorder(layout);
  recorder.inspect = inspect;
  return record(input, options, recorder);
}

/// The events of the whole walk over `input`, handed out `chunk` bytes per
/// read.
inline std::string record(const std::string& input, const Options& options = {},
                          std::size_t chunk = InputStream::kBlockSize, Layout layout = {}) {
  InputStream stream = InputStream::over_string(input, chunk);
  return record(stream, options, layout);
}

}  // namespace Lexer
