// The look-ahead: how far past a stop the lexer reads, and writes, with no
// check. The input stream keeps this many bytes readable past the stop
// (its read pad), and the writer keeps this much room past the text it has
// written (its write pad), so that a rule's first reads and writes, and a
// short run's copy, each go in one fixed-size piece.
#pragma once

#include <cstddef>

namespace Lexer {

inline constexpr std::size_t kLookAhead = 64;

}  // namespace Lexer
