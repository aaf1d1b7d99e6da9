#include "converter/classify.h"

#include <array>
#include <bit>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "converter/stop_bytes.h"

namespace Lexer {
namespace {

// Lead bytes: the first bytes of two-byte characters.
struct ByteRange {
  int lo, hi;
};
constexpr ByteRange kLeadRanges[] = {{0x81, 0x9F}, {0xE0, 0xFC}};

constexpr bool is_trail(int b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }
constexpr bool is_lead(int b) {
  for (ByteRange r : kLeadRanges) {
    if (b >= r.lo && b <= r.hi) return true;
  }
  return false;
}
template <std::size_t N>
constexpr bool all_trail(const char (&bytes)[N], bool want) {
  for (char c : bytes) {
    if (is_trail(static_cast<unsigned char>(c)) != want) return false;
  }
  return true;
}
static_assert(all_trail(kAlwaysStops, false),
              "a stop that may be a second byte belongs with the trailable ones");
// The byte after an odd run of lead bytes is cleared from the masks, which is
// right only for a byte that can be the run's partner.
static_assert(all_trail(kTrailableStops, true) && all_trail(kArgumentOnlyStops, true),
              "a stop that is never a second byte belongs with the ones that always stop");

// Each byte's classes. A line stop is in kAlwaysStops or kTrailableStops, an
// argument stop in kTrailableStops or kArgumentOnlyStops; the lists of always
// and argument-only stops cannot meet, one being trail bytes and the other not.
enum : unsigned char { kLine = 1, kArgument = 2, kLeadByte = 4 };
constexpr std::array<unsigned char, 256> make_classes() {
  std::array<unsigned char, 256> table{};
  for (char c : kLineStops) table[static_cast<unsigned char>(c)] |= kLine;
  for (char c : kArgumentStops) table[static_cast<unsigned char>(c)] |= kArgument;
  for (int b = 0; b < 256; ++b) {
    if (is_lead(b)) table[b] |= kLeadByte;
  }
  return table;
}
constexpr std::array<unsigned char, 256> kClasses = make_classes();

// A word's bytes of each class, as bits.
struct ByteBits {
  std::uint64_t line = 0;
  std::uint64_t arg = 0;
  std::uint64_t lead = 0;
};

// The portable classification, a byte at a time: the reference the vector
// classifications are tested against.
ByteBits scalar_bits(const unsigned char* p) {
  ByteBits b;
  for (int i = 0; i < 64; ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    const unsigned char c = kClasses[p[i]];
    if (c & kLine) b.line |= bit;
    if (c & kArgument) b.arg |= bit;
    if (c & kLeadByte) b.lead |= bit;
  }
  return b;
}

// The nibble tables of the AVX2 classification.
//
// A byte b is looked up twice, lo[b & 15] and hi[b >> 4], and the two ANDed
// into v: bit k of v is set when b lies in rectangle k, the bytes whose high
// nibble is in one set and whose low nibble is in another. Each class below
// is covered by rectangles of its own, and their bits are laid out so that
// one vector operation on v gives each mask:
//
//   bits of v     from bit 0 up: lead bytes, always stops, trailable stops;
//                 bit 7: the argument-only stop
//   lead bytes    v has a lead bit: a third lookup, by v's low nibble
//   line stops    v is above every lead bit and below bit 7: a signed compare
//   argument      v is at least the first trailable bit: a saturating add
//   stops         that carries just those values into bit 7
//
// Bytes in no class get v = 0. The tables are made from the lists at compile
// time, and checked there against the byte-at-a-time classes.

// The low nibbles of a set's bytes, row by row: bit l of rows[h] is byte 16h + l.
using NibbleRows = std::array<std::uint16_t, 16>;
template <typename In>
constexpr NibbleRows rows_of(In in) {
  NibbleRows rows{};
  for (int b = 0; b < 256; ++b) {
    if (in(b)) rows[b >> 4] |= static_cast<std::uint16_t>(1u << (b & 15));
  }
  return rows;
}
template <std::size_t N>
constexpr NibbleRows rows_of_list(const char (&bytes)[N]) {
  NibbleRows rows{};
  for (char c : bytes) {
    const int b = static_cast<unsigned char>(c);
    rows[b >> 4] |= static_cast<std::uint16_t>(1u << (b & 15));
  }
  return rows;
}

struct Rectangle {
  std::uint16_t highs = 0;  // bit h: high nibble h
  std::uint16_t lows = 0;   // bit l: low nibble l
};
struct Cover {
  int count = 0;
  std::array<Rectangle, 16> rects{};
};

// The fewest rectangles that cover a set, among its largest ones: for each
// row's low nibbles, every row that has them all. Lead bytes need two
// (0x81-0x8F, 0x91-0x9F, 0xE1-0xEF with the low nibbles 1-F; 0x90-0x9C,
// 0xE0-0xEC, 0xF0-0xFC with 0-C), where one for each different row would
// need three.
constexpr Cover cover(const NibbleRows& rows) {
  Cover all;
  for (int h = 0; h < 16; ++h) {
    const std::uint16_t lows = rows[h];
    bool seen = lows == 0;
    for (int i = 0; i < all.count; ++i) seen = seen || all.rects[i].lows == lows;
    if (seen) continue;
    Rectangle r{0, lows};
    for (int h2 = 0; h2 < 16; ++h2) {
      if ((rows[h2] & lows) == lows) r.highs |= static_cast<std::uint16_t>(1u << h2);
    }
    all.rects[all.count++] = r;
  }
  // Every row is covered by its own rectangle; look for fewer.
  Cover best = all;
  if (all.count > 10) return best;
  for (unsigned pick = 1; pick < (1u << all.count); ++pick) {
    if (std::popcount(pick) >= best.count) continue;
    bool covers = true;
    for (int h = 0; h < 16 && covers; ++h) {
      std::uint16_t lows = 0;
      for (int i = 0; i < all.count; ++i) {
        if ((pick >> i & 1) && (all.rects[i].highs >> h & 1)) lows |= all.rects[i].lows;
      }
      covers = lows == rows[h];
    }
    if (!covers) continue;
    best.count = 0;
    for (int i = 0; i < all.count; ++i) {
      if (pick >> i & 1) best.rects[best.count++] = all.rects[i];
    }
  }
  return best;
}

struct NibbleTables {
  std::array<unsigned char, 16> lo{}, hi{};
  std::array<unsigned char, 16> lead{};  // 0x80 where a low nibble has a lead bit
  unsigned char line_above = 0;          // the value of the lead bits, all set
  unsigned char arg_from = 0;            // the first trailable bit
  bool fits = true;                      // every rectangle has its bit where the tests want it
};

constexpr NibbleTables make_nibble_tables() {
  NibbleTables t;
  int bit = 0;
  const auto place = [&](const Cover& c) {
    for (int i = 0; i < c.count; ++i, ++bit) {
      for (int n = 0; n < 16; ++n) {
        if (c.rects[i].lows >> n & 1) t.lo[n] |= static_cast<unsigned char>(1u << bit);
        if (c.rects[i].highs >> n & 1) t.hi[n] |= static_cast<unsigned char>(1u << bit);
      }
    }
  };
  place(cover(rows_of(is_lead)));
  t.fits = bit <= 4;  // the lead bits are read by a lookup of v's low nibble
  t.line_above = static_cast<unsigned char>((1u << bit) - 1);
  for (int n = 0; n < 16; ++n) {
    if (n & t.line_above) t.lead[n] = 0x80;
  }
  place(cover(rows_of_list(kAlwaysStops)));
  t.arg_from = static_cast<unsigned char>(1u << bit);
  place(cover(rows_of_list(kTrailableStops)));
  const Cover argument_only = cover(rows_of_list(kArgumentOnlyStops));
  t.fits = t.fits && bit <= 7 && argument_only.count <= 1;
  bit = 7;
  place(argument_only);
  return t;
}
constexpr NibbleTables kNibbles = make_nibble_tables();
static_assert(kNibbles.fits, "the stop bytes need more rectangles than the nibble tables hold");

// The vector classification of one byte, operation for operation.
constexpr unsigned char nibble_classes(int b) {
  const unsigned char v = kNibbles.lo[b & 15] & kNibbles.hi[b >> 4];
  unsigned char c = 0;
  if (v < 0x80 && (kNibbles.lead[v & 15] & 0x80)) c |= kLeadByte;
  if (static_cast<signed char>(v) > static_cast<signed char>(kNibbles.line_above)) c |= kLine;
  if (v >= kNibbles.arg_from) c |= kArgument;
  return c;
}
constexpr bool nibbles_match_classes() {
  for (int b = 0; b < 256; ++b) {
    if (nibble_classes(b) != kClasses[b]) return false;
  }
  return true;
}
static_assert(nibbles_match_classes(), "the nibble tables classify some byte wrongly");

#if defined(__x86_64__)

// Sixteen bytes at a time; every x86-64 processor has SSE2, which has no
// byte shuffle, so each stop byte is a compare.
[[gnu::always_inline]] inline ByteBits sse2_bits(const unsigned char* p) {
  const auto any_of = [](__m128i x, const auto& bytes) {
    __m128i hits = _mm_setzero_si128();
    for (char c : bytes) hits = _mm_or_si128(hits, _mm_cmpeq_epi8(x, _mm_set1_epi8(c)));
    return hits;
  };
  // b is in [lo, hi] when b - lo, wrapping, is at most hi - lo.
  const auto leads = [](__m128i x) {
    __m128i hits = _mm_setzero_si128();
    for (ByteRange r : kLeadRanges) {
      const __m128i d = _mm_sub_epi8(x, _mm_set1_epi8(static_cast<char>(r.lo)));
      const __m128i in = _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(static_cast<char>(r.hi - r.lo))), d);
      hits = _mm_or_si128(hits, in);
    }
    return hits;
  };
  const auto bits = [](__m128i v) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(v)));
  };
  ByteBits b;
  for (int k = 0; k < 4; ++k) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const __m128i trailable = any_of(x, kTrailableStops);
    const int s = 16 * k;
    b.line |= bits(_mm_or_si128(trailable, any_of(x, kAlwaysStops))) << s;
    b.arg |= bits(_mm_or_si128(trailable, any_of(x, kArgumentOnlyStops))) << s;
    b.lead |= bits(leads(x)) << s;
  }
  return b;
}

// Thirty-two bytes at a time by the nibble tables, where the processor has AVX2.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i table32(
    const std::array<unsigned char, 16>& table) {
  // The shuffle looks up within each 128-bit half, so both halves hold the table.
  const __m128i half = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table.data()));
  return _mm256_broadcastsi128_si256(half);
}
[[gnu::target("avx2"), gnu::always_inline]] inline std::uint64_t bits32(__m256i v) {
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(v)));
}
[[gnu::target("avx2"), gnu::always_inline]] inline ByteBits avx2_bits(const unsigned char* p) {
  const __m256i lo = table32(kNibbles.lo);
  const __m256i hi = table32(kNibbles.hi);
  const __m256i lead = table32(kNibbles.lead);
  const __m256i low_nibble = _mm256_set1_epi8(0x0F);
  const __m256i high_nibble = _mm256_set1_epi8(static_cast<char>(0xF0));
  const __m256i line_above = _mm256_set1_epi8(static_cast<char>(kNibbles.line_above));
  const __m256i arg_to_sign = _mm256_set1_epi8(static_cast<char>(0x80 - kNibbles.arg_from));
  ByteBits b;
  for (int k = 0; k < 2; ++k) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * k));
    // Masked before the shift, the high nibbles need no load of their own.
    const __m256i highs = _mm256_srli_epi16(_mm256_and_si256(x, high_nibble), 4);
    const __m256i v = _mm256_and_si256(_mm256_shuffle_epi8(lo, _mm256_and_si256(x, low_nibble)),
                                       _mm256_shuffle_epi8(hi, highs));
    const int s = 32 * k;
    b.line |= bits32(_mm256_cmpgt_epi8(v, line_above)) << s;
    b.arg |= bits32(_mm256_adds_epu8(v, arg_to_sign)) << s;
    b.lead |= bits32(_mm256_shuffle_epi8(lead, v)) << s;
  }
  return b;
}

#endif

// The bytes after an odd run of lead bytes, as after_odd_runs(), together
// with the lead bytes that begin characters.
inline std::uint64_t after_odd_runs_or_firsts(std::uint64_t leads, LeadCarry& carry) {
  // Within a run of lead bytes, those at the parity of the run's first byte
  // begin characters. Take the runs, shifted up a bit and with every odd bit
  // set, minus the runs: a run that starts on an even bit leaves its own bits,
  // one that starts on an odd bit only the bit after it, and no run borrows
  // from the next, a clear bit parting them. Flipping the odd bits then
  // leaves, either way, the run's first halves and, after a run of odd
  // length, the byte that follows it.
  constexpr std::uint64_t kOdd = 0xAAAAAAAAAAAAAAAAULL;
  // A lead byte that completes a character from the word before starts no run.
  const std::uint64_t runs = leads & ~carry.odd;
  const std::uint64_t firsts_and_after_odd = (((runs << 1) | kOdd) - runs) ^ kOdd;
  const std::uint64_t first_byte = carry.odd;
  carry.odd = (firsts_and_after_odd & runs) >> 63;
  return firsts_and_after_odd | first_byte;
}

// The masks from a word's byte classes. The argument stops are no lead bytes,
// and those among the second halves are just the trailable stops there.
inline WordMarks marks_of(const ByteBits& b, LeadCarry& carry) {
  const std::uint64_t second_halves = after_odd_runs_or_firsts(b.lead, carry);
  return WordMarks{b.line & ~(b.arg & second_halves), b.arg & ~second_halves};
}

// The classification loops, one per instruction set, each with its byte
// classes inlined. The carry stays in a register: line and arg might alias it.
#define TESSARY_CLASSIFY_LOOP(bits)                       \
  LeadCarry c = carry;                                    \
  for (std::size_t w = 0; w < words; ++w) {               \
    const WordMarks m = marks_of(bits(p + 64 * w), c);    \
    line[w] = m.line;                                     \
    arg[w] = m.arg;                                       \
  }                                                       \
  carry = c;
#if defined(__x86_64__)
[[gnu::target("avx2,bmi")]] void classify_avx2(const unsigned char* p, std::size_t words,
                                               LeadCarry& carry, std::uint64_t* line,
                                               std::uint64_t* arg) {
  TESSARY_CLASSIFY_LOOP(avx2_bits)
}
void classify_sse2(const unsigned char* p, std::size_t words, LeadCarry& carry,
                   std::uint64_t* line, std::uint64_t* arg) {
  TESSARY_CLASSIFY_LOOP(sse2_bits)
}
#endif
void classify_scalar(const unsigned char* p, std::size_t words, LeadCarry& carry,
                     std::uint64_t* line, std::uint64_t* arg) {
  TESSARY_CLASSIFY_LOOP(scalar_bits)
}
#undef TESSARY_CLASSIFY_LOOP

}  // namespace

std::uint64_t after_odd_runs(std::uint64_t leads, LeadCarry& carry) {
  return after_odd_runs_or_firsts(leads, carry) & ~leads;
}

WordMarks classify_word(const unsigned char* p, LeadCarry& carry) {
  WordMarks m;
  classify(p, 1, carry, &m.line, &m.arg);
  return m;
}

bool has_isa(Isa isa) {
  switch (isa) {
    case Isa::kScalar:
      return true;
#if defined(__x86_64__)
    case Isa::kSse2:
      return true;
    case Isa::kAvx2:
      // The loop also takes BMI1's and-not, which every processor with AVX2 has.
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");
#endif
    default:
      return false;
  }
}

void classify_with(Isa isa, const unsigned char* p, std::size_t words, LeadCarry& carry,
                   std::uint64_t* line, std::uint64_t* arg) {
  switch (isa) {
#if defined(__x86_64__)
    case Isa::kAvx2:
      return classify_avx2(p, words, carry, line, arg);
    case Isa::kSse2:
      return classify_sse2(p, words, carry, line, arg);
#endif
    default:
      return classify_scalar(p, words, carry, line, arg);
  }
}

void classify(const unsigned char* p, std::size_t words, LeadCarry& carry, std::uint64_t* line,
              std::uint64_t* arg) {
#if defined(__x86_64__)
  // Chosen once, at start-up.
  static const bool avx2 = has_isa(Isa::kAvx2);
  if (avx2) {
    classify_avx2(p, words, carry, line, arg);
  } else {
    classify_sse2(p, words, carry, line, arg);
  }
#else
  classify_scalar(p, words, carry, line, arg);
#endif
}

}  // namespace Lexer
