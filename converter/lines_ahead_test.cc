// Lines lexed ahead must be exactly the lines lexed in order: the same texts
// and counts, the same warnings, and the same failure after the same lines,
// whatever the block size, the number of workers, the number of blocks held
// and the pieces the input arrives in.
#include "converter/lines_ahead.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/corpus.h"
#include "cmdline/errors.h"
#include "cmdline/printer.h"
#include "converter/lexer.h"

namespace Lexer {
namespace {

struct Lines {
  std::vector<std::pair<std::int64_t, std::string>> lines;
  std::string warnings;
  std::string error;  // printed form of what ended the run early, if anything

  bool operator==(const Lines&) const = default;
};

// The lines of `reader`; with `in_runs`, bare "\0" lines after an empty
// line are taken in runs, as the converter takes them.
Lines collect(LineReader& reader, bool in_runs) {
  std::ostringstream out, err;
  Razez::set_streams(&out, &err);
  Lines run;
  TextBuffer text;
  std::int64_t count = 0;
  try {
    while (reader.next(text, count)) {
      run.lines.emplace_back(count, text.str());
      if (!in_runs || !text.empty()) continue;
      while (std::uint64_t cleared = reader.take_cleared_lines()) {
        run.lines.insert(run.lines.end(), cleared, {0, ""});
      }
    }
  } catch (const Razez::Exception& e) {
    run.error = e.printed_form();
  }
  Razez::set_streams(nullptr, nullptr);
  run.warnings = err.str();
  return run;
}

Lines in_order(ByteSource& source) {
  InputStream stream(source);
  InOrderLines lines(stream);
  return collect(lines, false);
}

Lines in_order(const std::string& input) {
  StringSource source(input, 1 << 20);
  return in_order(source);
}

Lines ahead(ByteSource& source, LinesAhead::Options options) {
  LinesAhead lines(source, options);
  return collect(lines, true);
}

Lines ahead(const std::string& input, LinesAhead::Options options, std::size_t piece) {
  StringSource source(input, piece);
  return ahead(source, options);
}

// Where the two runs first part, for a readable failure.
std::string first_difference(const Lines& want, const Lines& got) {
  for (std::size_t i = 0; i < want.lines.size() && i < got.lines.size(); ++i) {
    if (want.lines[i] != got.lines[i]) {
      return "line " + std::to_string(i) + ": want (" + std::to_string(want.lines[i].first) +
             ") " + want.lines[i].second + " got (" + std::to_string(got.lines[i].first) + ") " +
             got.lines[i].second;
    }
  }
  if (want.lines.size() != got.lines.size()) {
    return "lines: want " + std::to_string(want.lines.size()) + ", got " +
           std::to_string(got.lines.size());
  }
  if (want.warnings != got.warnings) return "warnings: want " + want.warnings + " got " + got.warnings;
  return "error: want " + want.error + " got " + got.error;
}

struct Config {
  std::size_t block;
  unsigned workers;
  std::size_t max_blocks;
  std::size_t piece;  // bytes the source hands out per read
};

// Small blocks put block ends inside every construct; one block held at a
// time drops blocks before their lines are taken; pieces of one byte make
// every cut happen on a partial read.
constexpr Config kConfigs[] = {
    {1, 1, 16, 1 << 20},  {16, 1, 3, 7},      {100, 3, 16, 1},    {333, 2, 1, 1 << 20},
    {4096, 3, 16, 4096},  {4096, 0, 16, 100}, {65536, 4, 16, 1 << 20},
    {131072, 4, 2, 1000},
};

void expect_same_as_in_order(const std::string& name, const std::string& input) {
  const Lines want = in_order(input);
  for (const Config& c : kConfigs) {
    SCOPED_TRACE(name + ": block " + std::to_string(c.block) + ", workers " +
                 std::to_string(c.workers) + ", held " + std::to_string(c.max_blocks) +
                 ", pieces " + std::to_string(c.piece));
    const Lines got = ahead(input, {c.block, c.workers, c.max_blocks}, c.piece);
    EXPECT_TRUE(got == want) << first_difference(want, got);
  }
}

// Pieces of text whose constructs reach over line ends or change what a line
// is: continued lines, comments and arguments over several lines, look-aheads
// that fail, warnings, lines cleared, long repeats, blank and comment-only lines.
std::string mixed_input(std::uint64_t seed, std::size_t pieces) {
  static const char* const kPieces[] = {
      "plain text\n",
      "continued \\\n  line\n",
      "{- a comment\nover two lines -}after\n",
      "\\e{braces\nacross lines}x\n",
      "\\w{never closed\n",
      "\\X1{warned}\n",
      "\\i2{arg\nover lines}\n",
      "two \\I3{a}\\x4{b} warnings\n",
      "cleared \\0 line\n",
      "\\0\\0\\0\\0\\0",
      "\\a{70000}\n",
      "\\a{3}\\f\\f three\n",
      "\n\n   \n",
      "// only a comment\n",
      "text // and a comment\n",
      "crlf line\r\n",
      "\x82\\\x83{ shift jis\n",
      "#ifdef A\n",
      "less < than\n",
      "\\f{$s $s}\n",
      "\\g{a}={b}\n",
      "tab\tand  spaces  \n",
  };
  constexpr std::size_t kCount = sizeof kPieces / sizeof kPieces[0];
  std::string input;
  std::uint64_t x = seed * 0x9E3779B97F4A7C15ULL + 1;
  for (std::size_t i = 0; i < pieces; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    input += kPieces[x % kCount];
  }
  return input;
}

TEST(LinesAhead, GeneratedResourceFilesComeOutAsInOrder) {
  for (bool glosses : {false, true}) {
    set_glosses(glosses);
    for (std::uint64_t seed : {1, 2}) {
      expect_same_as_in_order("typical, seed " + std::to_string(seed) +
                                  (glosses ? ", glosses" : ""),
                              Corpus::generate("typical", 300'000, seed));
    }
  }
  set_glosses(false);
}

TEST(LinesAhead, ConstructsOverBlockEndsComeOutAsInOrder) {
  for (std::uint64_t seed : {1, 2, 3}) {
    expect_same_as_in_order("mixed, seed " + std::to_string(seed), mixed_input(seed, 400));
  }
}

TEST(LinesAhead, AdversarialInputsComeOutAsInOrder) {
  for (const Corpus::Kind& kind : Corpus::kinds()) {
    if (kind.name == "typical") continue;
    // Every 11 bytes of repeat-a ask for 2 MB of text, which the comparison
    // expands: a few lines of it are enough.
    const std::size_t bytes = kind.name == "repeat-a" ? 55 : 40'000;
    expect_same_as_in_order(std::string(kind.name),
                            Corpus::generate(kind.name, bytes, 1) + "\nlast line\n");
  }
}

// Blocks whose lines a worker keeps only in part: more lines than it keeps
// of one block ("\0" every two bytes), and more text than it keeps (repeats
// under the limit of one line that add up).
TEST(LinesAhead, BlocksKeptInPartComeOutAsInOrder) {
  std::string zeros;
  for (int i = 0; i < 300; ++i) {
    for (int j = 0; j < 499; ++j) zeros += "\\0";
    zeros += "\n";
  }
  std::string repeats;
  for (int i = 0; i < 2000; ++i) repeats += "x\\a{300}y\n";
  expect_same_as_in_order("lines of \\0", zeros + "last line\n");
  expect_same_as_in_order("repeats", repeats + "last line\n");
}

TEST(LinesAhead, EdgesOfTheInput) {
  const std::string kCases[] = {
      "",
      "\n\n\n",
      "no final line feed",
      "a\nb",
      "a\n\\g{gloss without a link}\nb\n" + std::string(5000, 'x') + "\n",
      std::string(20000, 'y') + "\nshort\n",
      "{- never closed\n" + std::string(3000, 'z') + "\n",
  };
  for (const std::string& input : kCases) expect_same_as_in_order(input.substr(0, 30), input);
}

// A source that fails after handing out its bytes, and says it is never ready.
class FailingSource : public StringSource {
 public:
  using StringSource::StringSource;
  std::size_t read(char* dst, std::size_t max) override {
    ++reads;
    const std::size_t n = StringSource::read(dst, max);
    if (n == 0) throw Razez::SysError::from_errno(EIO);
    return n;
  }
  bool ready() override { return ready_; }
  bool ready_ = true;
  int reads = 0;
};

TEST(LinesAhead, AReadErrorComesAfterEveryLineReadBeforeIt) {
  const std::string input = Corpus::generate("typical", 50'000, 3) + "partial line";
  FailingSource in_order_source(input, 1 << 20);
  const Lines want = in_order(in_order_source);
  ASSERT_EQ(want.error, "Sys_error(\"Input/output error\")");
  for (const Config& c : kConfigs) {
    SCOPED_TRACE("block " + std::to_string(c.block));
    FailingSource source(input, c.piece);
    const Lines got = ahead(source, {c.block, c.workers, c.max_blocks});
    EXPECT_TRUE(got == want) << first_difference(want, got);
  }
}

// A writer that waits for our output before it writes more must get it: with
// nothing ready, a line is read no further than it needs.
TEST(LinesAhead, NothingIsReadAheadWhileTheInputIsNotReady) {
  FailingSource source("first\nsecond\nthird\n", 6);
  source.ready_ = false;
  LinesAhead lines(source, {4096, 2, 16});
  TextBuffer text;
  std::int64_t count = 0;
  ASSERT_TRUE(lines.next(text, count));
  EXPECT_EQ(text.str(), "first");
  EXPECT_EQ(source.reads, 1);
}

// A pipe whose writer is sometimes behind: reading ahead now finds bytes,
// now finds none (then the driver reads what it needs itself, and reading
// ahead starts again after it).
class SometimesReadySource : public StringSource {
 public:
  SometimesReadySource(std::string data, std::size_t piece, unsigned every)
      : StringSource(std::move(data), piece), every_(every) {}
  bool ready() override { return ++asked_ % every_ != 0; }

 private:
  unsigned every_;
  unsigned asked_ = 0;
};

TEST(LinesAhead, InputNotAlwaysReadyComesOutAsInOrder) {
  const std::string input = Corpus::generate("typical", 200'000, 4) + mixed_input(4, 300);
  const Lines want = in_order(input);
  for (unsigned every : {2u, 3u, 7u}) {
    for (const Config& c : kConfigs) {
      SCOPED_TRACE("ready but every " + std::to_string(every) + "th time, block " +
                   std::to_string(c.block) + ", workers " + std::to_string(c.workers));
      SometimesReadySource source(input, c.piece, every);
      const Lines got = ahead(source, {c.block, c.workers, c.max_blocks});
      EXPECT_TRUE(got == want) << first_difference(want, got);
    }
  }
}

// A writer that has written the first bytes of its input and waits for our
// output before it writes more: a read past what it wrote would wait for
// ever, as would the writer.
class WriterWaitsSource : public StringSource {
 public:
  WriterWaitsSource(std::string data, std::size_t written, std::size_t piece)
      : StringSource(std::move(data), piece), written_(written) {}
  std::size_t read(char* dst, std::size_t max) override {
    if (handed_out_ >= written_) read_would_wait = true;
    const std::size_t n = StringSource::read(dst, max);
    handed_out_ += n;
    return n;
  }
  bool ready() override { return handed_out_ < written_; }
  bool read_would_wait = false;

 private:
  std::size_t written_;
  std::size_t handed_out_ = 0;
};

// Bytes read ahead but not yet cut into a block are the driver's as soon as
// it needs them: it does not read (and wait for the writer) first.
TEST(LinesAhead, BytesReadAheadAreUsedBeforeReadingMore) {
  WriterWaitsSource source("first\nsecond\nthird\n", 12, 6);
  LinesAhead lines(source, {4096, 2, 16});
  TextBuffer text;
  std::int64_t count = 0;
  ASSERT_TRUE(lines.next(text, count));
  EXPECT_EQ(text.str(), "first");
  EXPECT_FALSE(source.read_would_wait);
}

// A run that stops part way (a failure further on, a full disk) stops the
// workers wherever they are: reading, lexing, waiting for a read or asleep.
TEST(LinesAhead, StopsPartWayWhereverTheWorkersAre) {
  const std::string input = Corpus::generate("typical", 400'000, 7);
  for (int run = 0; run < 300; ++run) {
    StringSource source(input, 1 + run % 3 * 5000);
    LinesAhead lines(source, {2048, 1 + static_cast<unsigned>(run % 4), 8});
    TextBuffer text;
    std::int64_t count = 0;
    for (int i = 0; i < run % 40 * 7 && lines.next(text, count); ++i) {
    }
  }
}

}  // namespace
}  // namespace Lexer
