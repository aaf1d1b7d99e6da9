// Micro-benchmarks of the converter's hot paths on generated resource text:
// the lexer's first stage alone (the stop bytes' masks), the lexer (its
// whole walk over an in-memory stream, into a visitor that counts the lines),
// and the whole conversion into an in-memory output buffer. Throughput is in input bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "bench/corpus.h"
#include "converter/classify.h"
#include "converter/convert.h"
#include "converter/input_stream.h"
#include "converter/lexer.h"
#include "converter/output_buffer.h"
#include "converter/testing_input_stream.h"
#include "converter/testing_lexer.h"

namespace {

constexpr std::size_t kCorpusBytes = 8 << 20;

const std::string& corpus(const std::string& kind) {
  static std::string typical = Corpus::generate("typical", kCorpusBytes);
  static std::string other;
  static std::string other_kind;
  if (kind == "typical") return typical;
  if (kind != other_kind) {
    other = Corpus::generate(kind, kCorpusBytes);
    other_kind = kind;
  }
  return other;
}

// Every line of `text`, lexed and counted.
void lex_all(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    state.PauseTiming();
    Lexer::InputStream input = Lexer::InputStreamTesting::over_string(text);
    Lexer::Recorder counter;
    counter.record_texts = false;
    state.ResumeTiming();
    Lexer::walk(input, {}, counter.room(), counter);
    benchmark::DoNotOptimize(counter.lines());
    benchmark::DoNotOptimize(counter.bytes());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The lexer's first stage alone: the stop bytes of the whole text, 64 at a
// time, into masks of the size the input stream keeps.
void BM_Classify(benchmark::State& state) {
  const std::string& text = corpus("typical");
  constexpr std::size_t kWords = 1 << 14;
  std::vector<std::uint64_t> line(kWords), arg(kWords);
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t words = text.size() / 64;
  for (auto _ : state) {
    Lexer::LeadCarry carry;
    for (std::size_t w = 0; w < words; w += kWords) {
      Lexer::classify(bytes + 64 * w, std::min(kWords, words - w), carry, line.data(), arg.data());
      benchmark::DoNotOptimize(line.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * words * 64));
}
BENCHMARK(BM_Classify)->Unit(benchmark::kMillisecond);

void BM_LexerLine(benchmark::State& state) { lex_all(state, corpus("typical")); }
BENCHMARK(BM_LexerLine)->Unit(benchmark::kMillisecond);

void BM_LexerLineAdversarial(benchmark::State& state, const char* kind) {
  lex_all(state, corpus(kind));
}
BENCHMARK_CAPTURE(BM_LexerLineAdversarial, long_line, "long-line")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LexerLineAdversarial, blanks, "blanks")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LexerLineAdversarial, backslashes, "backslashes")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LexerLineAdversarial, lead_bytes, "lead-bytes")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LexerLineAdversarial, zeros, "zeros")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LexerLineAdversarial, open_e, "open-e")->Unit(benchmark::kMillisecond);

// The whole conversion of `text`: lexer, directives, numbering and the
// output buffer.
void convert_all(benchmark::State& state, const std::string& text) {
  std::string out;
  out.reserve(text.size() * 2);
  const std::vector<std::string> symbols = {"demo"};
  for (auto _ : state) {
    state.PauseTiming();
    Lexer::InputStream input = Lexer::InputStreamTesting::over_string(text);
    out.clear();
    state.ResumeTiming();
    Convert::OutputBuffer output(&out);
    Convert::convert(symbols, {}, input, output);
    output.flush();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_Convert(benchmark::State& state) { convert_all(state, corpus("typical")); }
BENCHMARK(BM_Convert)->Unit(benchmark::kMillisecond);

// Lines of a bare "\0" are taken in runs by the conversion, not by the lexer
// alone: their cost is the conversion's.
void BM_ConvertAdversarial(benchmark::State& state, const char* kind) {
  convert_all(state, corpus(kind));
}
BENCHMARK_CAPTURE(BM_ConvertAdversarial, zeros, "zeros")->Unit(benchmark::kMillisecond);

// Where the conversion's time goes: texts of 40-byte lines that each hold
// one kind of stop, a few times over. Compared with the plain lines, the
// time per line shows what each stop costs.
void BM_ConvertStops(benchmark::State& state, const char* line) {
  std::string text;
  while (text.size() < kCorpusBytes) text += line;
  convert_all(state, text);
  state.counters["lines"] = benchmark::Counter(
      static_cast<double>(state.iterations() * (text.size() / std::string_view(line).size())),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(BM_ConvertStops, plain, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\n")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvertStops, shift_jis,
                  "\x82\xa0\x82\xa2\x95\x5c\x82\xa4\x82\xa6\x82\xa8\x8a\xbf\x8e\x9a\x82\xa0"
                  "\x82\xa2\x82\xa4\x82\xa6\x82\xa8\x8a\xbf\x8e\x9a\x82\xa0\x82\xa2\x82\xa4\x82\n")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvertStops, n_x4, "xxxxxxx\\Nxxxxxxx\\Nxxxxxxx\\Nxxxxxxx\\Nxx\n")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvertStops, less_x3, "xxxxxxxxx<xxxxxxxxx<xxxxxxxxx<xxxxxxxx\n")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvertStops, tab_x3, "xxxxxxxxx\txxxxxxxxx\txxxxxxxxx\txxxxxxxx\n")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvertStops, e_x3, "xxx\\e{abc}xxx\\e{abc}xxx\\e{abc}xxxxxxx\n")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvertStops, i_x3, "xx\\i 12 {ab}xx\\i 12 {ab}xx\\i 12 {ab}x\n")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvertStops, comment_x3, "xxx{- ab -}xxx{- ab -}xxx{- ab -}xxxxx\n")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvertStops, line_comment, "xxxxxxxxxxxxxxxxxxxxxxxxxx // comment\n")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvertStops, gloss_x2, "x\\g{ab} = {cd}x\\g{ab} = {cd}xxxxxxxxx\n")
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
