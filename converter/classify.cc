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
// Each byte's classes, from the stop table and the lead bytes. A stop that
// can be a trail byte is cleared from the masks where it is a character's
// second byte (kTrailStop).
enum : unsigned char { kLine = 1, kArgument = 2, kLeadByte = 4, kTrailStop = 8 };
constexpr std::array<unsigned char, 256> make_classes() {
  std::array<unsigned char, 256> table{};
  for (const StopByte& s : kStopBytes) {
    const unsigned char b = static_cast<unsigned char>(s.byte);
    if (s.in_line) table[b] |= kLine;
    if (s.in_argument) table[b] |= kArgument;
    if (is_trail(b)) table[b] |= kTrailStop;
  }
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
  std::uint64_t trail_stop = 0;
};

// The portable classification, a byte at a time: the reference the vector
// classifications are tested against.
ByteBits scalar_bits(const unsigned char* p) {
  ByteBits b;
  for (std::size_t i = 0; i < kWord; ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    const unsigned char c = kClasses[p[i]];
    if (c & kLine) b.line |= bit;
    if (c & kArgument) b.arg |= bit;
    if (c & kLeadByte) b.lead |= bit;
    if (c & kTrailStop) b.trail_stop |= bit;
  }
  return b;
}

// The nibble tables of the AVX2 classification.
//
// A byte b is looked up twice, lo[b & 15] and hi[b >> 4], and the two ANDed
// into v: bit k of v is set when b lies in rectangle k, the bytes whose high
// nibble is in one set and whose low nibble is in another. The bytes are
// parted into groups of the same classes (the line stops that are no trail
// byte, those that are and stop in arguments too, and so on), each group is
// covered by rectangles of its own, and a class is the bits of its groups;
// as the groups do not meet, a byte's v holds the bits of one group at most.
// Each mask is then one or two vector operations on v, chosen per class
// when the tables are made:
//   a class whose bits are bit k and all above it: a saturating add that
//     carries just those values into the sign bit;
//   a class whose bits are bit k and all above it but the sign bit: a
//     signed compare;
//   a class whose bits all lie in v's low nibble: a lookup by v, which
//     gives 0 where v's sign bit is set (that group is not the class's);
//   any other: v ANDed with its bits, compared with 0.
// The groups go lead bytes first, then the stops of lines alone, of lines
// and arguments, and of arguments alone, so that the line stops and the
// argument stops each take a run of bits, one of them up to the sign bit. Bytes in no
// class get v = 0. The tables are made at compile time and checked there
// against the byte-at-a-time classes.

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

// How a class's mask is read off v (see above).
enum class Extract { kFromBit, kBelowSign, kLookup, kTest };
struct ClassBits {
  unsigned char bits = 0;   // v's bits of the class
  Extract how = Extract::kTest;
  unsigned char add = 0;    // kFromBit: added to v, saturating, sets the sign bit
  unsigned char above = 0;  // kBelowSign: v is greater, as a signed byte
  std::array<unsigned char, 16> lookup{};  // kLookup: 0x80 for v's low nibbles in the class
};
struct NibbleTables {
  std::array<unsigned char, 16> lo{}, hi{};
  ClassBits line, arg, lead, trail_stop;
  bool fits = true;  // the rectangles fit v's eight bits
};

constexpr ClassBits class_bits(unsigned char bits) {
  ClassBits c;
  c.bits = bits;
  for (int k = 0; k < 8; ++k) {
    if (bits == static_cast<unsigned char>(0xFF << k)) {
      c.how = Extract::kFromBit;
      c.add = static_cast<unsigned char>(0x80 - (1u << k));
      return c;
    }
    if (bits == static_cast<unsigned char>((0xFF << k) & 0x7F)) {
      c.how = Extract::kBelowSign;
      c.above = static_cast<unsigned char>((1u << k) - 1);
      return c;
    }
  }
  // A byte whose v has its sign bit set is in the group of bit 7, which is
  // not one of this class's.
  if ((bits & 0xF0) == 0) {
    c.how = Extract::kLookup;
    for (int n = 0; n < 16; ++n) c.lookup[n] = (n & bits) != 0 ? 0x80 : 0;
  }
  return c;
}

constexpr NibbleTables make_nibble_tables() {
  NibbleTables t;
  // The groups, each a set of classes, in the order their bits are laid out.
  std::array<unsigned char, 256> groups{};
  int group_count = 0;
  for (int rank_wanted = 0; rank_wanted < 4; ++rank_wanted) {
    for (int b = 0; b < 256; ++b) {
      const unsigned char c = kClasses[b];
      const int rank = (c & kLeadByte)                     ? 0
                       : (c & kLine) && !(c & kArgument) ? 1
                       : (c & kLine)                     ? 2
                                                         : 3;
      if (c == 0 || rank != rank_wanted) continue;
      bool seen = false;
      for (int g = 0; g < group_count; ++g) seen = seen || groups[g] == c;
      if (!seen) groups[group_count++] = c;
    }
  }
  unsigned char bits_of[16] = {};  // per class bit (kLine ... kTrailStop), v's bits
  int bit = 0;
  for (int g = 0; g < group_count; ++g) {
    const Cover c = cover(rows_of([&](int b) { return kClasses[b] == groups[g]; }));
    for (int i = 0; i < c.count; ++i, ++bit) {
      if (bit >= 8) {
        t.fits = false;
        return t;
      }
      for (int n = 0; n < 16; ++n) {
        if (c.rects[i].lows >> n & 1) t.lo[n] |= static_cast<unsigned char>(1u << bit);
        if (c.rects[i].highs >> n & 1) t.hi[n] |= static_cast<unsigned char>(1u << bit);
      }
      for (int k = 0; k < 4; ++k) {
        if (groups[g] >> k & 1) bits_of[1 << k] |= static_cast<unsigned char>(1u << bit);
      }
    }
  }
  t.line = class_bits(bits_of[kLine]);
  t.arg = class_bits(bits_of[kArgument]);
  t.lead = class_bits(bits_of[kLeadByte]);
  t.trail_stop = class_bits(bits_of[kTrailStop]);
  return t;
}
constexpr NibbleTables kNibbles = make_nibble_tables();
static_assert(kNibbles.fits, "the stop bytes need more rectangles than the nibble tables hold");

// The vector classification of one byte, operation for operation.
constexpr bool nibble_in(const ClassBits& c, unsigned char v) {
  switch (c.how) {
    case Extract::kFromBit:
      return std::min(0xFF, v + c.add) >= 0x80;
    case Extract::kBelowSign:
      return static_cast<signed char>(v) > static_cast<signed char>(c.above);
    case Extract::kLookup:
      return v < 0x80 && c.lookup[v & 15] != 0;
    case Extract::kTest:
      break;
  }
  return (v & c.bits) != 0;
}
constexpr unsigned char nibble_classes(int b) {
  const unsigned char v = kNibbles.lo[b & 15] & kNibbles.hi[b >> 4];
  unsigned char c = 0;
  if (nibble_in(kNibbles.lead, v)) c |= kLeadByte;
  if (nibble_in(kNibbles.line, v)) c |= kLine;
  if (nibble_in(kNibbles.arg, v)) c |= kArgument;
  if (nibble_in(kNibbles.trail_stop, v)) c |= kTrailStop;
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
  for (std::size_t k = 0; k < kWord / 16; ++k) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    __m128i line = _mm_setzero_si128(), arg = line, trail_stop = line;
    for (const StopByte& stop : kStopBytes) {
      const __m128i hit = _mm_cmpeq_epi8(x, _mm_set1_epi8(stop.byte));
      if (stop.in_line) line = _mm_or_si128(line, hit);
      if (stop.in_argument) arg = _mm_or_si128(arg, hit);
      if (kClasses[static_cast<unsigned char>(stop.byte)] & kTrailStop) {
        trail_stop = _mm_or_si128(trail_stop, hit);
      }
    }
    const std::size_t s = 16 * k;
    b.line |= bits(line) << s;
    b.arg |= bits(arg) << s;
    b.lead |= bits(leads(x)) << s;
    b.trail_stop |= bits(trail_stop) << s;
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
// The bits of the bytes of class `c` among 32, from their v (see the nibble
// tables above).
template <ClassBits NibbleTables::*kWhich>
[[gnu::target("avx2"), gnu::always_inline]] inline std::uint64_t class_bits32(__m256i v) {
  static constexpr const ClassBits& kClass = kNibbles.*kWhich;
  if constexpr (kClass.how == Extract::kFromBit) {
    return bits32(_mm256_adds_epu8(v, _mm256_set1_epi8(static_cast<char>(kClass.add))));
  } else if constexpr (kClass.how == Extract::kBelowSign) {
    return bits32(_mm256_cmpgt_epi8(v, _mm256_set1_epi8(static_cast<char>(kClass.above))));
  } else if constexpr (kClass.how == Extract::kLookup) {
    return bits32(_mm256_shuffle_epi8(table32(kClass.lookup), v));
  } else {
    const __m256i out = _mm256_cmpeq_epi8(
        _mm256_and_si256(v, _mm256_set1_epi8(static_cast<char>(kClass.bits))),
        _mm256_setzero_si256());
    return ~bits32(out) & 0xFFFFFFFFu;
  }
}
[[gnu::target("avx2"), gnu::always_inline]] inline ByteBits avx2_bits(const unsigned char* p) {
  const __m256i lo = table32(kNibbles.lo);
  const __m256i hi = table32(kNibbles.hi);
  const __m256i low_nibble = _mm256_set1_epi8(0x0F);
  const __m256i high_nibble = _mm256_set1_epi8(static_cast<char>(0xF0));
  ByteBits b;
  for (std::size_t k = 0; k < kWord / 32; ++k) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * k));
    // Masked before the shift, the high nibbles need no load of their own.
    const __m256i highs = _mm256_srli_epi16(_mm256_and_si256(x, high_nibble), 4);
    const __m256i v = _mm256_and_si256(_mm256_shuffle_epi8(lo, _mm256_and_si256(x, low_nibble)),
                                       _mm256_shuffle_epi8(hi, highs));
    const std::size_t s = 32 * k;
    b.line |= class_bits32<&NibbleTables::line>(v) << s;
    b.arg |= class_bits32<&NibbleTables::arg>(v) << s;
    b.lead |= class_bits32<&NibbleTables::lead>(v) << s;
    if constexpr (kNibbles.trail_stop.bits != kNibbles.arg.bits) {
      b.trail_stop |= class_bits32<&NibbleTables::trail_stop>(v) << s;
    }
  }
  // Where the stops that can be trail bytes are just the argument stops,
  // their mask is the argument mask.
  if constexpr (kNibbles.trail_stop.bits == kNibbles.arg.bits) b.trail_stop = b.arg;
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

// The masks from a word's byte classes: the stops that are a character's
// second half are cleared (the lead bytes among the bits cleared are no
// stops).
inline WordMarks marks_of(const ByteBits& b, LeadCarry& carry) {
  const std::uint64_t second_halves = b.trail_stop & after_odd_runs_or_firsts(b.lead, carry);
  return WordMarks{b.line & ~second_halves, b.arg & ~second_halves};
}

// The classification loops, one per instruction set, each with its byte
// classes inlined. The carry stays in a register: line and arg might alias it.
#define TESSARY_CLASSIFY_LOOP(bits)                       \
  LeadCarry c = carry;                                    \
  for (std::size_t w = 0; w < words; ++w) {               \
    const WordMarks m = marks_of(bits(p + kWord * w), c); \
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
