#include "converter/classify.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace Lexer {
namespace {

bool is_lead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool is_trail(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// The masks as a character-by-character reading gives them: walking from the
// start, a lead byte followed by a trail byte is one character, and only
// bytes that begin a character can be stops.
void reference(const std::string& text, std::vector<std::uint64_t>& line,
               std::vector<std::uint64_t>& arg) {
  line.assign(text.size() / 64, 0);
  arg.assign(text.size() / 64, 0);
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    const std::uint64_t bit = std::uint64_t{1} << (i % 64);
    if (std::string_view("\n\t\\{</").find(static_cast<char>(b)) != std::string_view::npos) {
      line[i / 64] |= bit;
    }
    if (b == '}' || b == '{' || b == '\\') arg[i / 64] |= bit;
    const bool pair = is_lead(b) && i + 1 < text.size() &&
                      is_trail(static_cast<unsigned char>(text[i + 1]));
    i += pair ? 2 : 1;
  }
}

// Texts dense in lead bytes, in runs of every length that cross words, and
// in the stops that may or may not be their partners; with every
// instruction set the processor has.
TEST(Classify, AgreesWithReadingCharacterByCharacter) {
  const std::vector<std::string> pieces = {
      "\x81", "\x81", "\xE0", "\xFC", "\x9F", "\\", "{", "}", "\n", "\t", "<", "/", "a",
      "\x40", "\x7F", "\x80", "\xA0", "\xFD", " ", "-"};
  std::mt19937 rng(5);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    while (text.size() < 64 * 6) {
      const std::string& piece = pieces[rng() % pieces.size()];
      // Long runs of one lead byte now and then, past a whole word.
      text.append(piece == "\x81" && rng() % 8 == 0 ? 1 + rng() % 150 : 1, piece[0]);
      if (piece.size() > 1) text += piece.substr(1);
    }
    text.resize(64 * 6);
    std::vector<std::uint64_t> want_line, want_arg;
    reference(text, want_line, want_arg);
    for (Isa isa : {Isa::kScalar, Isa::kSse2, Isa::kAvx2}) {
      if (!has_isa(isa)) continue;
      std::vector<std::uint64_t> line(6), arg(6);
      LeadCarry carry;
      classify_with(isa, reinterpret_cast<const unsigned char*>(text.data()), 6, carry,
                    line.data(), arg.data());
      for (std::size_t w = 0; w < 6; ++w) {
        ASSERT_EQ(line[w], want_line[w]) << "isa " << static_cast<int>(isa) << ", round " << round
                                         << ", word " << w;
        ASSERT_EQ(arg[w], want_arg[w]) << "isa " << static_cast<int>(isa) << ", round " << round
                                       << ", word " << w;
      }
    }
  }
}

// The byte after a run is a partner exactly when the run's length is odd,
// for runs that end at the edge of a word or go on from the word before.
TEST(Classify, RunsAcrossWordsPairOffByTheirLength) {
  for (std::size_t run = 0; run <= 130; ++run) {
    for (std::size_t start = 0; start < 64; start += 7) {
      std::string text(64 * 4, 'a');
      for (std::size_t i = 0; i < run; ++i) text[start + i] = '\xE5';
      text[start + run] = '\\';
      std::vector<std::uint64_t> line(4), arg(4);
      LeadCarry carry;
      classify(reinterpret_cast<const unsigned char*>(text.data()), 4, carry, line.data(),
               arg.data());
      const std::size_t at = start + run;
      const bool stop = (line[at / 64] >> (at % 64)) & 1;
      EXPECT_EQ(stop, run % 2 == 0) << "run " << run << " from " << start;
    }
  }
}

}  // namespace
}  // namespace Lexer
