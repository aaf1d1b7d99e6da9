#include "converter/classify.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Lexer {
namespace {

#if defined(__SSE2__)

// The bits of the 16 bytes of `x` equal to `c`.
inline std::uint64_t equal(__m128i x, char c) {
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8(c))));
}

// The bits of the 16 bytes of `x` that are lead bytes.
inline std::uint64_t leads(__m128i x) {
  // b is in [lo, hi] when b - lo, wrapping, is at most hi - lo.
  const auto in = [](__m128i v, int lo, int hi) {
    const __m128i d = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(lo)));
    return _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(static_cast<char>(hi - lo))), d);
  };
  return static_cast<std::uint32_t>(
      _mm_movemask_epi8(_mm_or_si128(in(x, 0x81, 0x9F), in(x, 0xE0, 0xFC))));
}

struct ByteBits {
  std::uint64_t lf = 0, tab = 0, backslash = 0, open = 0, close = 0, less = 0, slash = 0,
                lead = 0;
};

inline ByteBits byte_bits(const unsigned char* p) {
  ByteBits b;
  for (int k = 0; k < 4; ++k) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const int s = 16 * k;
    b.lf |= equal(x, '\n') << s;
    b.tab |= equal(x, '\t') << s;
    b.backslash |= equal(x, '\\') << s;
    b.open |= equal(x, '{') << s;
    b.close |= equal(x, '}') << s;
    b.less |= equal(x, '<') << s;
    b.slash |= equal(x, '/') << s;
    b.lead |= leads(x) << s;
  }
  return b;
}

#else

constexpr bool is_lead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

struct ByteBits {
  std::uint64_t lf = 0, tab = 0, backslash = 0, open = 0, close = 0, less = 0, slash = 0,
                lead = 0;
};

inline ByteBits byte_bits(const unsigned char* p) {
  ByteBits b;
  for (int i = 0; i < 64; ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    switch (p[i]) {
      case '\n': b.lf |= bit; break;
      case '\t': b.tab |= bit; break;
      case '\\': b.backslash |= bit; break;
      case '{': b.open |= bit; break;
      case '}': b.close |= bit; break;
      case '<': b.less |= bit; break;
      case '/': b.slash |= bit; break;
      default: if (is_lead(p[i])) b.lead |= bit; break;
    }
  }
  return b;
}

#endif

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
  const ByteBits b = byte_bits(p);
  const std::uint64_t second_halves = after_odd_runs(b.lead, carry);
  const std::uint64_t backslash = b.backslash & ~second_halves;
  const std::uint64_t open = b.open & ~second_halves;
  const std::uint64_t close = b.close & ~second_halves;
  return WordMarks{b.lf | b.tab | b.less | b.slash | backslash | open, close | open | backslash};
}

void classify(const unsigned char* p, std::size_t words, LeadCarry& carry, std::uint64_t* line,
              std::uint64_t* arg) {
  for (std::size_t w = 0; w < words; ++w) {
    const WordMarks m = classify_word(p + 64 * w, carry);
    line[w] = m.line;
    arg[w] = m.arg;
  }
}

}  // namespace Lexer
