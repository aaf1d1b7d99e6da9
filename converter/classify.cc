#include "converter/classify.h"

#include <array>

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
constexpr bool none_is_trail() {
  for (char c : kAlwaysStops) {
    if (is_trail(static_cast<unsigned char>(c))) return false;
  }
  return true;
}
static_assert(none_is_trail(), "a stop that may be a second byte belongs with the trailable ones");

// The byte classes that the masks are made of, as bits of a word.
struct ByteBits {
  std::uint64_t always = 0;     // kAlwaysStops
  std::uint64_t trailable = 0;  // kTrailableStops
  std::uint64_t arg = 0;        // kTrailableStops and kArgumentOnlyStops
  std::uint64_t lead = 0;
};

// Each byte's classes, for the portable classification.
enum : unsigned char { kAlways = 1, kTrailable = 2, kArgument = 4, kLeadByte = 8 };
constexpr std::array<unsigned char, 256> make_classes() {
  std::array<unsigned char, 256> table{};
  for (char c : kAlwaysStops) table[static_cast<unsigned char>(c)] |= kAlways;
  for (char c : kTrailableStops) table[static_cast<unsigned char>(c)] |= kTrailable | kArgument;
  for (char c : kArgumentOnlyStops) table[static_cast<unsigned char>(c)] |= kArgument;
  for (ByteRange r : kLeadRanges) {
    for (int b = r.lo; b <= r.hi; ++b) table[b] |= kLeadByte;
  }
  return table;
}
constexpr std::array<unsigned char, 256> kClasses = make_classes();

// The portable classification, a byte at a time.
ByteBits scalar_bits(const unsigned char* p) {
  ByteBits b;
  for (int i = 0; i < 64; ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    const unsigned char c = kClasses[p[i]];
    if (c & kAlways) b.always |= bit;
    if (c & kTrailable) b.trailable |= bit;
    if (c & kArgument) b.arg |= bit;
    if (c & kLeadByte) b.lead |= bit;
  }
  return b;
}

#if defined(__x86_64__)

// Sixteen bytes at a time; every x86-64 processor has SSE2.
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
    b.always |= bits(any_of(x, kAlwaysStops)) << s;
    b.trailable |= bits(trailable) << s;
    b.arg |= bits(_mm_or_si128(trailable, any_of(x, kArgumentOnlyStops))) << s;
    b.lead |= bits(leads(x)) << s;
  }
  return b;
}

// Thirty-two bytes at a time, where the processor has AVX2.
template <std::size_t N>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i any_of32(__m256i x, const char (&bytes)[N]) {
  __m256i hits = _mm256_setzero_si256();
  for (char c : bytes) hits = _mm256_or_si256(hits, _mm256_cmpeq_epi8(x, _mm256_set1_epi8(c)));
  return hits;
}
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i leads32(__m256i x) {
  __m256i hits = _mm256_setzero_si256();
  for (ByteRange r : kLeadRanges) {
    const __m256i d = _mm256_sub_epi8(x, _mm256_set1_epi8(static_cast<char>(r.lo)));
    const __m256i in =
        _mm256_cmpeq_epi8(_mm256_min_epu8(d, _mm256_set1_epi8(static_cast<char>(r.hi - r.lo))), d);
    hits = _mm256_or_si256(hits, in);
  }
  return hits;
}
[[gnu::target("avx2"), gnu::always_inline]] inline std::uint64_t bits32(__m256i v) {
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(v)));
}
[[gnu::target("avx2"), gnu::always_inline]] inline ByteBits avx2_bits(const unsigned char* p) {
  ByteBits b;
  for (int k = 0; k < 2; ++k) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * k));
    const __m256i trailable = any_of32(x, kTrailableStops);
    const int s = 32 * k;
    b.always |= bits32(any_of32(x, kAlwaysStops)) << s;
    b.trailable |= bits32(trailable) << s;
    b.arg |= bits32(_mm256_or_si256(trailable, any_of32(x, kArgumentOnlyStops))) << s;
    b.lead |= bits32(leads32(x)) << s;
  }
  return b;
}

#endif

// The masks from a word's byte classes.
inline WordMarks marks_of(const ByteBits& b, LeadCarry& carry) {
  const std::uint64_t second_halves = after_odd_runs(b.lead, carry);
  return WordMarks{b.always | (b.trailable & ~second_halves), b.arg & ~second_halves};
}

// The classification loops, one per instruction set, each with its byte
// classes inlined.
#define TESSARY_CLASSIFY_LOOP(bits)                        \
  for (std::size_t w = 0; w < words; ++w) {                \
    const WordMarks m = marks_of(bits(p + 64 * w), carry); \
    line[w] = m.line;                                      \
    arg[w] = m.arg;                                        \
  }
#if defined(__x86_64__)
[[gnu::target("avx2")]] void classify_avx2(const unsigned char* p, std::size_t words,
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
  // Runs are told apart by the parity of their first bit; adding a run's
  // start to it carries through the run to the byte after it, and that
  // byte's parity against the start's gives the run's length's parity.
  constexpr std::uint64_t kEven = 0x5555555555555555ULL;
  constexpr std::uint64_t kOdd = ~kEven;
  const std::uint64_t starts = leads & ~(leads << 1);
  // A run that goes on from the word before starts where its parity says.
  const std::uint64_t even_start_mask = kEven ^ carry.odd;
  const std::uint64_t even_starts = starts & even_start_mask;
  const std::uint64_t odd_starts = starts & ~even_start_mask;
  const std::uint64_t even_carries = leads + even_starts;
  std::uint64_t odd_carries;
  const bool ends_odd = __builtin_add_overflow(leads, odd_starts, &odd_carries);
  odd_carries |= carry.odd;  // an odd run that ended just before this word
  carry.odd = ends_odd ? 1 : 0;
  const std::uint64_t even_start_odd_end = even_carries & ~leads & kOdd;
  const std::uint64_t odd_start_even_end = odd_carries & ~leads & kEven;
  return even_start_odd_end | odd_start_even_end;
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
      return __builtin_cpu_supports("avx2");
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
