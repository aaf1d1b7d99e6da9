// Conversions for tests: each run end to end through the driver into an
// output buffer whose bytes are checked as they leave it, against the lines
// the rules make of the input, written as the driver numbers text lines.
//
// A case gives its input and the lines it must give, as (continuation
// count, text); numbered() writes them with their markers. check_table()
// runs every case with each feed, under one hang guard, so a conversion
// that loops forever is named.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cmdline/errors.h"
#include "converter/convert.h"
#include "converter/input_stream.h"
#include "converter/output_buffer.h"
#include "converter/testing_hang_guard.h"
#include "converter/testing_input.h"

namespace Convert {

using Lexer::hang_guard;
using Lexer::WatchedSource;

using Lines = std::vector<std::pair<std::int64_t, std::string>>;

// The output lines of `lines`: a line written while no earlier count is
// pending starts an entry, "<%04d> text"; one written while lines are still
// owed is "<> text", using up one of them and adding its own count.
inline std::string numbered(const Lines& lines) {
  std::string out;
  std::int64_t pending = 0;
  int entry = 0;
  for (const auto& [count, text] : lines) {
    if (pending <= 0) {
      char marker[32];
      std::snprintf(marker, sizeof marker, "<%04d> ", entry++);
      out += marker;
      pending = count;
    } else {
      out += "<> ";
      pending += count - 1;
    }
    out += text;
    out += '\n';
  }
  return out;
}

// `n` lines that a bare "\0" each makes: no text, a count of 0.
inline Lines cleared(std::size_t n) { return Lines(n, {0, ""}); }

inline Lines operator+(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline std::string times(std::string_view piece, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}
inline std::string repeat_a(std::size_t n) { return times("\\a", n); }

// What a conversion must write, as pieces each repeated some times: a
// gigabyte of "\a" is one piece, never held whole.
struct Piece {
  std::string text;
  std::uint64_t times = 1;
};
using Expected = std::vector<Piece>;

// Compares the output with the expected pieces as it leaves the buffer.
class OutputCheck {
 public:
  explicit OutputCheck(const Expected& expected) : expected_(expected) { start_piece(); }

  void add(std::string_view bytes) {
    while (!bytes.empty() && !differs_) {
      if (piece_ == expected_.size()) {
        differ(bytes);
        return;
      }
      // Compare against the piece laid out `tile_` bytes at a time.
      const std::size_t in_tile = static_cast<std::size_t>(in_piece_ % text().size());
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(
          {bytes.size(), tile_.size() - in_tile, piece_size() - in_piece_}));
      if (std::memcmp(bytes.data(), tile_.data() + in_tile, n) != 0) {
        std::size_t k = 0;
        while (bytes[k] == tile_[in_tile + k]) ++k;
        seen_ += k;
        in_piece_ += k;
        differ(bytes.substr(k));
        return;
      }
      bytes.remove_prefix(n);
      seen_ += n;
      in_piece_ += n;
      if (in_piece_ == piece_size()) {
        ++piece_;
        start_piece();
      }
    }
  }
  // Empty when the output was the expected one; else where it first differed.
  std::string verdict() const {
    if (!differs_ && piece_ == expected_.size()) return "";
    std::string v = "output differs at byte " + std::to_string(seen_) + ": ";
    if (!differs_) return v + "it ends there";
    v += "got \"" + got_ + "\"";
    if (piece_ < expected_.size()) {
      const std::size_t in_tile = static_cast<std::size_t>(in_piece_ % text().size());
      v += ", want \"" + tile_.substr(in_tile, 40) + "\"";
    }
    return v;
  }

 private:
  const std::string& text() const { return expected_[piece_].text; }
  std::uint64_t piece_size() const { return text().size() * expected_[piece_].times; }
  void start_piece() {
    in_piece_ = 0;
    while (piece_ < expected_.size() && piece_size() == 0) ++piece_;
    if (piece_ < expected_.size()) tile_ = times(text(), 1 + 4096 / text().size());
  }
  void differ(std::string_view rest) {
    differs_ = true;
    got_ = std::string(rest.substr(0, 40));
  }

  const Expected& expected_;
  std::size_t piece_ = 0;
  std::uint64_t in_piece_ = 0;  // bytes of the piece seen
  std::string tile_;            // the piece's text repeated, 4 KiB or more
  std::uint64_t seen_ = 0;
  bool differs_ = false;
  std::string got_;  // the output from where it differs
};

// How the input arrives: at most `chunk` bytes per read.
struct Feed {
  const char* name;
  std::size_t chunk;
};
inline constexpr std::size_t kWhole = Lexer::InputStream::kBlockSize;
inline constexpr Feed kFeeds[] = {{"whole", kWhole}, {"pieces of 61", 61}, {"pieces of 7", 7},
                           {"byte by byte", 1}};

struct Conversion {
  std::string verdict;  // empty: the output was the expected one
  std::string failure;
  std::vector<std::uint64_t> moves;
};

// What a conversion is given besides its input: the defined symbols and the
// output buffer's size.
struct Setup {
  std::vector<std::string> symbols;
  std::size_t output = kSmallestOutput;
};

inline Conversion convert_checked(const std::string& input, const Expected& expected, std::size_t chunk,
                           const std::string& what, const Setup& setup = {}) {
  hang_guard().start(what);
  OutputCheck check(expected);
  Conversion run;
  {
    OutputBuffer output([&check](std::string_view bytes) { check.add(bytes); }, setup.output);
    WatchedSource source(input, chunk);
    Lexer::InputStream stream(source);
    try {
      convert(setup.symbols, {}, stream, output);
    } catch (const Razez::Failure& f) {
      run.failure = f.text();
    }
    output.flush();
    run.moves = source.moves();
  }
  run.verdict = check.verdict();
  hang_guard().finish();
  return run;
}

struct Case {
  std::string name;
  std::string input;
  Expected output;
  std::string failure = "";  // the failure that ends the conversion, if any
};

inline Case lines_case(std::string name, std::string input, const Lines& lines,
                std::string failure = "") {
  return {std::move(name), std::move(input), {{numbered(lines)}}, std::move(failure)};
}

inline void check_table(const std::vector<Case>& cases, const Setup& setup = {},
                 const std::vector<Feed>& feeds = {std::begin(kFeeds), std::end(kFeeds)}) {
  for (const Case& c : cases) {
    for (const Feed& feed : feeds) {
      const std::string what = c.name + ", " + feed.name;
      const Conversion run = convert_checked(c.input, c.output, feed.chunk, what, setup);
      EXPECT_EQ(run.failure, c.failure) << what;
      EXPECT_EQ(run.verdict, "") << what;
    }
  }
}

}  // namespace Convert
