// The lexer for tests: one line at a time, each in a buffer of its own.
#pragma once

#include <cstdint>
#include <optional>

#include "converter/lexer.h"

namespace Lexer {

/// One converted line: its continuation count and its text.
struct Line {
  std::int64_t count;
  TextBuffer text;
};

/// The next line of `input`, as line_into() reads it; nullopt at the end.
inline std::optional<Line> next_line(InputStream& input, const Options& options = {},
                                     Warnings* warnings = nullptr) {
  Warnings dropped;
  Line line{0, TextBuffer()};
  if (!line_into(line.text, line.count, input, options, warnings ? *warnings : dropped)) {
    return std::nullopt;
  }
  return line;
}

}  // namespace Lexer
