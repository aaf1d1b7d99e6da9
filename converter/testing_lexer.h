// The lexer for tests and benchmarks: the product's own walk, over the whole
// input, with a visitor that hands each line on and drops it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "converter/lexer.h"
#include "converter/line_room.h"
#include "converter/line_text.h"
#include "converter/output_buffer.h"
#include "converter/walk.h"

namespace Lexer {

/// A visitor that calls `on_line(count, text)` for every line, a cleared
/// one as a line with no text and a count of 0, and appends the warnings
/// to `warnings` as they arise. Every line is dropped, so nothing reaches
/// the output.
template <typename OnLine>
class LineRecorder final {
 public:
  LineRecorder(OnLine& on_line, Warnings& warnings) : on_line_(on_line), warnings_(warnings) {}

  Convert::LinePrefix prefix() const { return Convert::LinePrefix{std::string_view(kNone, 0), 0}; }
  Verdict line(std::int64_t count, const LineText& text) {
    on_line_(count, text);
    return Verdict::kDrop;
  }
  void cleared_lines(std::uint64_t lines) {
    const LineText empty{std::string_view()};
    for (std::uint64_t k = 0; k < lines; ++k) on_line_(std::int64_t{0}, empty);
  }
  void warning(std::string message) { warnings_.push_back(std::move(message)); }
  void end_of_input() {}

 private:
  static constexpr char kNone[1] = {};
  OnLine& on_line_;
  Warnings& warnings_;
};

/// Walks all of `input`, calling `on_line(count, text)` for each line in
/// order (see LineRecorder).
template <typename OnLine>
void walk_lines(InputStream& input, const Options& options, Warnings& warnings, OnLine&& on_line) {
  Convert::OutputBuffer output([](std::string_view) {}, Convert::LineRoom::size_for(0));
  Convert::LineRoom room(output);
  LineRecorder<std::remove_reference_t<OnLine>> recorder(on_line, warnings);
  walk(input, options, room, recorder);
}

}  // namespace Lexer
