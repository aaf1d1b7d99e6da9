// The walk where the window moves late: runs that reach the very end of
// the input, and searches that read far ahead, each after more than half a
// window of consumed input, so that the read that moves the window comes
// inside the run or the search (testing_input.h).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "converter/testing_hang_guard.h"
#include "converter/testing_input.h"
#include "converter/testing_lexer.h"

namespace Lexer {
namespace {

struct Feed {
  const char* name;
  std::size_t chunk;
};
constexpr Feed kFeeds[] = {{"whole", InputStream::kBlockSize},
                           {"pieces of 4093", 4093},
                           {"pieces of 61", 61},
                           {"pieces of 7", 7}};

// Walks `input` fed `chunk` bytes per read and checks its events, and that
// the window moved at a read from input offset `from` up to `to`.
void expect_walk(const std::string& what, const std::string& input, std::size_t chunk,
                 const std::string& expected, std::uint64_t from, std::uint64_t to) {
  hang_guard().start(what);
  WatchedSource source(input, chunk);
  InputStream stream(source);
  const std::string got = record(stream);
  hang_guard().finish();
  EXPECT_TRUE(got == expected) << what << ":\n  got  " << got.substr(0, 300) << "\n  want "
                               << expected.substr(0, 300);
  EXPECT_TRUE(source.moved_within(from, to))
      << what << ": the window did not move there, so the case no longer shows what it is for";
}

// Runs of blanks and digits that each rule spanning them reads on through,
// reaching the end of the input: at the read that moves the window and
// finds the end, or just after it.
TEST(LexerWindow, RunsThatReachTheEndOfInputLate) {
  const auto blanks = [](std::size_t n) {
    std::string run;
    for (std::size_t k = 0; k < n; ++k) run += k % 3 == 1 ? '\t' : ' ';
    return run;
  };
  for (const std::size_t n : {16, 17, 40, 150}) {
    const std::string r = blanks(n);
    const std::string s(n, ' ');  // the run as the text writes it
    const std::string d = std::string(n - 1, '0') + "7";
    const struct {
      const char* name;
      std::string input;
      std::string events;
    } cases[] = {
        {"a tab and blanks", "x\t" + r, lines({{0, "x " + s}})},
        {"\\e and blanks", "\\e" + r, lines({{0, "\\e" + s}})},
        {"\\f and blanks", "\\f" + r, lines({{1, "\\f" + s}})},
        {"\\i and blanks", "\\i" + r, lines({{0, "\\i" + s}})},
        {"\\i, a digit and blanks", "\\i1" + r, lines({{0, "\\i1" + s}})},
        {"\\i and digits", "\\i" + d, lines({{0, "\\i" + d}})},
        {"\\s, blanks and digits", "\\s" + r + d, lines({{0, "\\s" + s + d}})},
        {"\\a and blanks", "\\a" + r, lines({{1, "\\a" + s}})},
        {"\\a{ and blanks", "\\a{" + r, lines({{1, "\\a{" + s}})},
        {"\\a{ and digits", "\\a{" + d, lines({{1, "\\a{" + d}})},
        {"\\a{, blanks, digits and blanks", "\\a{" + r + d + r, lines({{1, "\\a{" + s + d + s}})},
        {"\\g and blanks", "\\g" + r, lines({{0, "\\g" + s}})},
        {"a gloss and blanks", "\\g{w}" + r, fails({})},
        {"a gloss, = and blanks", "\\g{w}=" + r, fails({})},
        {"a gloss, -> and blanks", "\\g{w}" + r + "->" + r, fails({})},
        {"\\ and blanks", "x\\" + r, lines({{0, "x\\" + s}})},
    };
    for (const Feed& feed : kFeeds) {
      const std::uint64_t moves = first_move(feed.chunk);
      for (const std::uint64_t past : {0, 1, 17}) {
        for (const auto& c : cases) {
          const std::uint64_t size = moves + past;
          const std::string input = comment_line(size - c.input.size()) + c.input;
          const std::string what = std::string(c.name) + ", a run of " + std::to_string(n) +
                                   ", " + feed.name + ", the input ending " +
                                   std::to_string(past) + " bytes past the move";
          expect_walk(what, input, feed.chunk, c.events, size - c.input.size(), size + 1);
        }
      }
    }
  }
}

// "\e{", "\w{" and "//" whose "}" or line feed lies beyond the window: the
// search reads on, and its own read moves the window, dropping the bytes
// before the search's start. The target then lies just before, at and just
// after as many bytes past that read as were dropped; or nowhere.
TEST(LexerWindow, FarSearchesThatMoveTheWindow) {
  const struct {
    const char* name;
    std::string open;     // before the stretch searched
    std::size_t stop;     // where in `open` the search's rule stops
    char target;
    std::string shown;    // what the text is when the target is found
  } searches[] = {
      {"\\e{", "\\e{", 0, '}', "\\em{"},
      {"\\w {", "\\w {", 0, '}', "\\wait{"},
      {"//", "x//", 1, '\n', "x"},
  };
  for (const Feed& feed : kFeeds) {
    const std::uint64_t moves = first_move(feed.chunk);
    // The search starts a little before the moving read; the move drops
    // the whole words before the rule's stop.
    const std::size_t start = moves - 300;
    for (const auto& search : searches) {
      const std::size_t dropped = (start + search.stop) / 64 * 64;
      for (const int off : {-1, 0, 1, 2}) {
        const bool none = off == 2;
        const std::size_t target = moves + dropped + off;  // its input offset
        const std::string body(target - start - search.open.size(), 'y');
        std::string input = comment_line(start) + search.open + body;
        std::string events;
        if (search.target == '\n') {
          input += none ? "" : "\nb\n";
          events = none ? lines({{0, search.open + body}}) : lines({{0, "x"}, {0, "b"}});
        } else {
          input += std::string(none ? "" : "}") + "\nb\n";
          events = none ? lines({{0, search.open + body}, {0, "b"}})
                        : lines({{0, search.shown + body + "}"}, {0, "b"}});
        }
        const std::string what = std::string(search.name) + ", " + feed.name + ", " +
                                 (none ? std::string("no target")
                                       : "the target " + std::to_string(off) +
                                             " bytes from as far past the move as it dropped");
        expect_walk(what, input, feed.chunk, events, start, start + body.size());
      }
    }
  }
}

}  // namespace
}  // namespace Lexer
