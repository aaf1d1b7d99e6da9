// The stop bytes: the bytes of the input that the lexer's rules act on, and
// the dispatch that picks a rule by its byte. The first stage (classify.cc)
// marks them, and the second (walk.h) picks a rule for each with
// pick_rule(), so both are made from the one table below: a stop listed
// here without a rule fails to compile.
//
// A stop that can be a character's second byte (classify.cc tells from the
// lead and trail bytes) stops only where it begins a character.
#pragma once

#include <array>
#include <cstddef>

namespace Lexer {

/// A stop byte, and the walks that stop at it: the line walk, and the walk
/// inside a braced argument.
struct StopByte {
  char byte;
  bool in_line;
  bool in_argument;
};
inline constexpr StopByte kStopBytes[] = {
    {'\\', true, true}, {'{', true, true},  {'\n', true, false}, {'<', true, false},
    {'/', true, false},  {'\t', true, false}, {'}', false, true},
};

namespace stop_bytes_detail {
template <bool StopByte::*kIn>
constexpr std::size_t count() {
  std::size_t n = 0;
  for (const StopByte& s : kStopBytes) n += s.*kIn ? 1 : 0;
  return n;
}
template <bool StopByte::*kIn>
constexpr std::array<char, count<kIn>()> list() {
  std::array<char, count<kIn>()> bytes{};
  std::size_t n = 0;
  for (const StopByte& s : kStopBytes) {
    if (s.*kIn) bytes[n++] = s.byte;
  }
  return bytes;
}
}  // namespace stop_bytes_detail

/// Every byte the line walk stops at, and every byte a braced argument
/// stops at, in the table's order.
inline constexpr auto kLineStops = stop_bytes_detail::list<&StopByte::in_line>();
inline constexpr auto kArgumentStops = stop_bytes_detail::list<&StopByte::in_argument>();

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
