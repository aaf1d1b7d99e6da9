#include "converter/classify.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace Lexer {
namespace {

// The byte classes that the masks are made of, as bits of a word.
struct ByteBits {
  std::uint64_t always = 0;     // LF, tab, "<", "/": stops wherever they stand
  std::uint64_t trailable = 0;  // "\", "{": stops unless a character's second byte
  std::uint64_t arg = 0;        // "}", "{", "\"
  std::uint64_t lead = 0;
};

constexpr bool is_lead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// The portable classification, a byte at a time.
ByteBits scalar_bits(const unsigned char* p) {
  ByteBits b;
  for (int i = 0; i < 64; ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    switch (p[i]) {
      case '\n': case '\t': case '<': case '/': b.always |= bit; break;
      case '\\': case '{': b.trailable |= bit; b.arg |= bit; break;
      case '}': b.arg |= bit; break;
      default: if (is_lead(p[i])) b.lead |= bit; break;
    }
  }
  return b;
}

#if defined(__x86_64__)

// Sixteen bytes at a time; every x86-64 processor has SSE2.
[[gnu::always_inline]] inline ByteBits sse2_bits(const unsigned char* p) {
  const auto eq = [](__m128i x, char c) { return _mm_cmpeq_epi8(x, _mm_set1_epi8(c)); };
  // b is in [lo, hi] when b - lo, wrapping, is at most hi - lo.
  const auto in = [](__m128i v, int lo, int hi) {
    const __m128i d = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(lo)));
    return _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(static_cast<char>(hi - lo))), d);
  };
  const auto bits = [](__m128i v) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(v)));
  };
  ByteBits b;
  for (int k = 0; k < 4; ++k) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const __m128i trailable = _mm_or_si128(eq(x, '\\'), eq(x, '{'));
    const __m128i always =
        _mm_or_si128(_mm_or_si128(eq(x, '\n'), eq(x, '\t')), _mm_or_si128(eq(x, '<'), eq(x, '/')));
    const int s = 16 * k;
    b.always |= bits(always) << s;
    b.trailable |= bits(trailable) << s;
    b.arg |= bits(_mm_or_si128(trailable, eq(x, '}'))) << s;
    b.lead |= bits(_mm_or_si128(in(x, 0x81, 0x9F), in(x, 0xE0, 0xFC))) << s;
  }
  return b;
}

// Thirty-two bytes at a time, where the processor has AVX2.
[[gnu::target("avx2")]] inline __m256i eq32(__m256i x, char c) {
  return _mm256_cmpeq_epi8(x, _mm256_set1_epi8(c));
}
[[gnu::target("avx2")]] inline __m256i in32(__m256i v, int lo, int hi) {
  const __m256i d = _mm256_sub_epi8(v, _mm256_set1_epi8(static_cast<char>(lo)));
  return _mm256_cmpeq_epi8(_mm256_min_epu8(d, _mm256_set1_epi8(static_cast<char>(hi - lo))), d);
}
[[gnu::target("avx2")]] inline std::uint64_t bits32(__m256i v) {
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(v)));
}
[[gnu::target("avx2"), gnu::always_inline]] inline ByteBits avx2_bits(const unsigned char* p) {
  ByteBits b;
  for (int k = 0; k < 2; ++k) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * k));
    const __m256i trailable = _mm256_or_si256(eq32(x, '\\'), eq32(x, '{'));
    const __m256i always = _mm256_or_si256(_mm256_or_si256(eq32(x, '\n'), eq32(x, '\t')),
                                           _mm256_or_si256(eq32(x, '<'), eq32(x, '/')));
    const int s = 32 * k;
    b.always |= bits32(always) << s;
    b.trailable |= bits32(trailable) << s;
    b.arg |= bits32(_mm256_or_si256(trailable, eq32(x, '}'))) << s;
    b.lead |= bits32(_mm256_or_si256(in32(x, 0x81, 0x9F), in32(x, 0xE0, 0xFC))) << s;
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
