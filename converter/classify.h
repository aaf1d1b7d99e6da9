// The lexer's first stage: which bytes of the input its rules stop at.
//
// The input is classified 64 bytes at a time into bitmasks, bit i for the
// byte at offset i of the word:
//   line  the bytes the line rule acts on: LF, tab, "\", "{", "<", "/";
//   arg   the bytes a braced argument acts on: "}", "{", "\".
// Every other byte is copied as it stands, so the second stage only visits
// the set bits and copies the text between them as runs.
//
// Code page 932 is resolved in the same pass. Every byte that can lead a
// two-byte character (0x81-0x9F, 0xE0-0xFC) can also be its second byte, so
// lead bytes pair off from the start of their run: after a run of odd
// length, the next byte is the second half of a character when it can be a
// trail byte. The stop bytes that can be one ("\", "{" and "}") are
// cleared from the masks there, so a character's second byte is never a
// stop. What
// follows a run is decided by the run alone, so the masks mean the same
// wherever a rule starts reading. A run that crosses a word is carried over.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Lexer {

/// The bytes of a word: the masks hold one bit for each, in a 64-bit word.
inline constexpr std::size_t kWord = 64;

/// The stop bytes of one word.
struct WordMarks {
  std::uint64_t line;
  std::uint64_t arg;
};

/// Tells whether the bytes before the next word end an odd run of lead bytes.
struct LeadCarry {
  std::uint64_t odd = 0;  ///< 1 when they do, else 0.
};

/// Classifies the kWord bytes at `p` (all readable), `carry` coming from the
/// word before and going on to the next.
WordMarks classify_word(const unsigned char* p, LeadCarry& carry);

/// Classifies `words` words from `p` into `line` and `arg`.
void classify(const unsigned char* p, std::size_t words, LeadCarry& carry, std::uint64_t* line,
              std::uint64_t* arg);

/// The instruction sets classify() may use; it takes the best the processor
/// has, once, at start-up. kAvx2 also takes BMI1, which every processor with
/// AVX2 has.
enum class Isa { kScalar, kSse2, kAvx2 };
/// Whether this build and processor can classify with `isa`.
bool has_isa(Isa isa);
/// classify() with `isa` (tests compare them). REQUIRES: has_isa(isa).
void classify_with(Isa isa, const unsigned char* p, std::size_t words, LeadCarry& carry,
                   std::uint64_t* line, std::uint64_t* arg);

/// The bits of the bytes that follow an odd run of lead bytes, given the
/// bits of the lead bytes (exposed for tests).
std::uint64_t after_odd_runs(std::uint64_t leads, LeadCarry& carry);

}  // namespace Lexer
