// The stop bytes: the bytes of the input that the lexer's rules act on. The
// first stage (classify.cc) marks them, and the second (lexer.cc) picks a
// rule for each by its byte, so both are made from these lists: a stop
// listed here without a rule fails to compile.
//
// A line stop that can never be a character's second byte (all of them are
// below 0x40) stops wherever it stands. "\" and "{" can be one, and stop only
// where they begin a character; inside a braced argument they stop, and so
// does "}".
#pragma once

#include <array>
#include <cstddef>

namespace Lexer {

inline constexpr char kAlwaysStops[] = {'\n', '<', '/', '\t'};
inline constexpr char kTrailableStops[] = {'\\', '{'};
inline constexpr char kArgumentOnlyStops[] = {'}'};

namespace stop_bytes_detail {
template <std::size_t N, std::size_t M>
constexpr std::array<char, N + M> join(const char (&a)[N], const char (&b)[M]) {
  std::array<char, N + M> all{};
  for (std::size_t i = 0; i < N; ++i) all[i] = a[i];
  for (std::size_t i = 0; i < M; ++i) all[N + i] = b[i];
  return all;
}
}  // namespace stop_bytes_detail

/// Every byte the line rule stops at, the most frequent in text first (the
/// rules are tried in this order).
inline constexpr auto kLineStops = stop_bytes_detail::join(kTrailableStops, kAlwaysStops);
/// Every byte a braced argument stops at.
inline constexpr auto kArgumentStops = stop_bytes_detail::join(kTrailableStops, kArgumentOnlyStops);

}  // namespace Lexer
