#include "converter/classify.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace Lexer {
namespace {

bool is_lead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool is_trail(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

constexpr Isa kIsas[] = {Isa::kScalar, Isa::kSse2, Isa::kAvx2};
const char* name(Isa isa) {
  switch (isa) {
    case Isa::kScalar:
      return "scalar";
    case Isa::kSse2:
      return "SSE2";
    case Isa::kAvx2:
      return "AVX2";
  }
  return "?";
}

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

// Classifies `text` (whole words) with `isa`, in calls of `step` words each,
// the carry handed from call to call.
void classify_in_steps(Isa isa, const std::string& text, std::size_t step,
                       std::vector<std::uint64_t>& line, std::vector<std::uint64_t>& arg) {
  const std::size_t words = text.size() / 64;
  line.assign(words, 0);
  arg.assign(words, 0);
  LeadCarry carry;
  for (std::size_t w = 0; w < words; w += step) {
    classify_with(isa, reinterpret_cast<const unsigned char*>(text.data()) + 64 * w,
                  std::min(step, words - w), carry, line.data() + w, arg.data() + w);
  }
}

// Every instruction set the processor has gives the reference's masks for
// `text`, in one call and a word per call.
void expect_reference_masks(const std::string& text, const std::string& what) {
  std::vector<std::uint64_t> want_line, want_arg;
  reference(text, want_line, want_arg);
  for (Isa isa : kIsas) {
    if (!has_isa(isa)) continue;
    for (std::size_t step : {text.size() / 64, std::size_t{1}}) {
      std::vector<std::uint64_t> line, arg;
      classify_in_steps(isa, text, step, line, arg);
      for (std::size_t w = 0; w < line.size(); ++w) {
        ASSERT_EQ(line[w], want_line[w])
            << name(isa) << ", " << step << " words a call, " << what << ", word " << w;
        ASSERT_EQ(arg[w], want_arg[w])
            << name(isa) << ", " << step << " words a call, " << what << ", word " << w;
      }
    }
  }
}

// Texts dense in lead bytes, in runs of every length that cross words, and
// in the stops that may or may not be their partners.
TEST(Classify, AgreesWithReadingCharacterByCharacter) {
  const std::vector<std::string> pieces = {
      "\x81", "\x81", "\xE0", "\xE5", "\xFC", "\x9F", "\\", "{", "}", "\n", "\t", "<", "/", "a",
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
    ASSERT_NO_FATAL_FAILURE(expect_reference_masks(text, "round " + std::to_string(round)));
  }
}

// Every byte value at every offset of a word, between plain bytes and as the
// second byte after a lead byte (at offset 0 the lead byte ends the word
// before), with a "\\" after it, which stops unless the byte is a lead byte
// that pairs with it: each byte lands in the right bit, as a stop, a lead byte
// or neither, whatever its lane in the vector registers.
TEST(Classify, EveryByteAtEveryOffset) {
  for (int value = 0; value < 256; ++value) {
    for (std::size_t offset = 0; offset < 64; ++offset) {
      for (bool after_lead : {false, true}) {
        std::string text(64 * 3, 'a');
        text[64 + offset] = static_cast<char>(value);
        text[64 + offset + 1] = '\\';
        if (after_lead) text[64 + offset - 1] = '\x81';
        ASSERT_NO_FATAL_FAILURE(expect_reference_masks(
            text, "byte " + std::to_string(value) + " at " + std::to_string(offset) +
                      (after_lead ? " after a lead byte" : "")));
      }
    }
  }
}

// The byte after a run is a partner exactly when the run's length is odd,
// for runs that end at the edge of a word or go on from the word before.
TEST(Classify, RunsAcrossWordsPairOffByTheirLength) {
  for (Isa isa : kIsas) {
    if (!has_isa(isa)) continue;
    for (std::size_t run = 0; run <= 130; ++run) {
      for (std::size_t start = 0; start < 64; start += 7) {
        std::string text(64 * 4, 'a');
        for (std::size_t i = 0; i < run; ++i) text[start + i] = '\xE5';
        text[start + run] = '\\';
        std::vector<std::uint64_t> line(4), arg(4);
        LeadCarry carry;
        classify_with(isa, reinterpret_cast<const unsigned char*>(text.data()), 4, carry,
                      line.data(), arg.data());
        const std::size_t at = start + run;
        const bool stop = (line[at / 64] >> (at % 64)) & 1;
        EXPECT_EQ(stop, run % 2 == 0) << name(isa) << ", run " << run << " from " << start;
      }
    }
  }
}

// The second halves of one word's lead bytes, read a bit at a time: a lead
// byte begins a character unless it completes one, and the byte after a
// beginning completes it.
std::uint64_t second_halves_bit_by_bit(std::uint64_t leads, std::uint64_t& odd) {
  std::uint64_t after = 0;
  for (int i = 0; i < 64; ++i) {
    const bool lead = (leads >> i) & 1;
    if (odd && !lead) after |= std::uint64_t{1} << i;
    odd = lead && !odd ? 1 : 0;
  }
  return after;
}

TEST(Classify, AfterOddRunsMarksTheBytesThatCompleteACharacter) {
  std::vector<std::uint64_t> masks = {0,
                                      ~std::uint64_t{0},
                                      1,
                                      std::uint64_t{1} << 63,
                                      0x5555555555555555ULL,
                                      0xAAAAAAAAAAAAAAAAULL,
                                      ~std::uint64_t{0} >> 1,
                                      ~std::uint64_t{0} << 1,
                                      0x00FF00FF00FF00FFULL,
                                      0x8000000000000001ULL,
                                      0x7000000000000007ULL};
  std::mt19937_64 rng(27);
  for (int i = 0; i < 3000; ++i) {
    // Runs of every length: the AND or OR of a few random words.
    std::uint64_t m = rng();
    for (int k = rng() % 4; k > 0; --k) m = rng() % 2 ? m & rng() : m | rng();
    masks.push_back(m);
  }
  for (std::uint64_t leads : masks) {
    for (std::uint64_t odd : {0, 1}) {
      std::uint64_t want_odd = odd;
      const std::uint64_t want = second_halves_bit_by_bit(leads, want_odd);
      LeadCarry carry{odd};
      EXPECT_EQ(after_odd_runs(leads, carry), want) << std::hex << leads << ", odd " << odd;
      EXPECT_EQ(carry.odd, want_odd) << std::hex << leads << ", odd " << odd;
    }
  }
}

}  // namespace
}  // namespace Lexer
