// The stop bytes: the bytes of the input that the lexer's rules act on, and
// the dispatch that picks a rule by its byte. The first stage (classify.cc)
// marks them, and the second (lexer.cc) picks a rule for each with
// pick_rule(), so both are made from these lists: a stop listed here without
// a rule fails to compile.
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

/// Every byte the line rule stops at.
inline constexpr auto kLineStops = stop_bytes_detail::join(kTrailableStops, kAlwaysStops);
/// Every byte a braced argument stops at.
inline constexpr auto kArgumentStops = stop_bytes_detail::join(kTrailableStops, kArgumentOnlyStops);

// The case label of entry `k` of the list `kBytes` (a list of stop bytes or
// code letters): the byte, or, past the list's end, a distinct value that no
// byte has.
template <const auto& kBytes>
constexpr int case_label(std::size_t k) {
  return k < std::size(kBytes) ? static_cast<unsigned char>(kBytes[k]) : -1 - static_cast<int>(k);
}

// Rule<kBytes[kAt]>::apply, when the list is that long.
template <template <char> class Rule, const auto& kBytes, std::size_t kAt, typename Result,
          typename... Args>
[[gnu::always_inline]] inline void apply_rule(Result& result, Args&... args) {
  if constexpr (kAt < std::size(kBytes)) result = Rule<kBytes[kAt]>::apply(args...);
}

// Picks the rule for `byte` among `kBytes`: Rule<b>::apply for the b that
// equals it, its result in `result`; false when none does. A switch on the
// byte, so the compiler makes one indexed jump of it.
constexpr std::size_t kMostRules = 24;
template <template <char> class Rule, const auto& kBytes, typename Result, typename... Args>
[[gnu::always_inline]] inline bool pick_rule(int byte, Result& result, Args&... args) {
  static_assert(std::size(kBytes) <= kMostRules, "a longer list needs more cases below");
#define TESSARY_RULE(k)                           \
  case case_label<kBytes>(k):                     \
    apply_rule<Rule, kBytes, k>(result, args...); \
    return true;
  switch (byte) {
    TESSARY_RULE(0) TESSARY_RULE(1) TESSARY_RULE(2) TESSARY_RULE(3) TESSARY_RULE(4)
    TESSARY_RULE(5) TESSARY_RULE(6) TESSARY_RULE(7) TESSARY_RULE(8) TESSARY_RULE(9)
    TESSARY_RULE(10) TESSARY_RULE(11) TESSARY_RULE(12) TESSARY_RULE(13) TESSARY_RULE(14)
    TESSARY_RULE(15) TESSARY_RULE(16) TESSARY_RULE(17) TESSARY_RULE(18) TESSARY_RULE(19)
    TESSARY_RULE(20) TESSARY_RULE(21) TESSARY_RULE(22) TESSARY_RULE(23)
    default:
      return false;
  }
#undef TESSARY_RULE
}

}  // namespace Lexer
