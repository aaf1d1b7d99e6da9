#include "converter/text_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <random>
#include <string>

#include "converter/testing_text.h"

namespace Lexer {
namespace {

std::string chunks_of(const TextBuffer& buffer) {
  std::string out;
  buffer.for_each_chunk([&](std::string_view chunk) { out.append(chunk); });
  return out;
}

// Random appends of bytes and repeats, checked against a plain string.
TEST(TextBuffer, AgreesWithAPlainString) {
  std::mt19937 rng(11);
  for (int round = 0; round < 200; ++round) {
    TextBuffer buffer;
    std::string model;
    int steps = static_cast<int>(rng() % 12);
    for (int s = 0; s < steps; ++s) {
      switch (rng() % 4) {
        case 0: {
          std::string bytes(rng() % 5, static_cast<char>('a' + rng() % 26));
          buffer.append(bytes);
          model += bytes;
          break;
        }
        case 1:
          buffer.append("!");
          model += '!';
          break;
        default: {
          std::string piece = rng() % 2 ? "\\a" : " ";
          std::uint64_t times = rng() % 3 == 0 ? rng() % 3 : rng() % 5000;
          buffer.append_repeated(piece, times);
          for (std::uint64_t i = 0; i < times; ++i) model += piece;
          break;
        }
      }
    }
    ASSERT_EQ(TextBufferTesting(buffer).size(), model.size()) << "round " << round;
    ASSERT_EQ(buffer.empty(), model.empty()) << "round " << round;
    ASSERT_EQ(TextBufferTesting(buffer).str(), model) << "round " << round;
    ASSERT_EQ(chunks_of(buffer), model) << "round " << round;
    for (std::size_t n : {0, 1, 2, 7, 100, 20000}) {
      ASSERT_EQ(buffer.prefix(n), model.substr(0, n)) << "round " << round << " n " << n;
    }
  }
}

// The driver's use: one buffer cleared and refilled line after line, short
// bytes written straight into the storage,
// growth far past the first storage, and moves that must leave the source
// empty and usable.
TEST(TextBuffer, ReusedMovedAndWrittenStraightAgreeWithAPlainString) {
  std::mt19937 rng(12);
  std::string window(200, '?');
  for (char& c : window) c = static_cast<char>('A' + rng() % 26);
  TextBuffer buffer;
  std::string model;
  for (int round = 0; round < 2000; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    switch (rng() % 8) {
      case 0:
        buffer.clear();
        model.clear();
        break;
      case 1: {  // hand the contents on, as Line does, and carry on with them
        TextBuffer taken(std::move(buffer));
        ASSERT_TRUE(buffer.empty());
        ASSERT_EQ(TextBufferTesting(buffer).str(), "");
        buffer.append("z");  // the moved-from buffer still works
        ASSERT_EQ(TextBufferTesting(buffer).str(), "z");
        buffer = std::move(taken);
        ASSERT_TRUE(taken.empty());
        break;
      }
      case 2: {
        std::size_t times = 1 + rng() % 3000;
        buffer.append_repeated(" ", times);
        model.append(times, ' ');
        break;
      }
      default: {
        std::size_t from = rng() % window.size();
        std::string_view source = std::string_view(window).substr(from, rng() % 40);
        std::size_t n = source.empty() ? 0 : rng() % (source.size() + 1);
        // Written straight into the storage, as the lexer's walk does.
        buffer.reserve(n);
        char* out = buffer.plain_begin() + buffer.plain_size();
        std::memcpy(out, source.data(), n);
        buffer.wrote_up_to(out + n);
        model.append(source.substr(0, n));
        break;
      }
    }
    ASSERT_EQ(TextBufferTesting(buffer).size(), model.size());
    ASSERT_EQ(buffer.prefix(64), model.substr(0, 64));
    if (!model.empty()) {
      ASSERT_EQ(buffer.front(), model[0]);
    }
  }
  EXPECT_EQ(TextBufferTesting(buffer).str(), model);
}

TEST(TextBuffer, RepeatsOfNothingLeaveItEmpty) {
  TextBuffer buffer;
  buffer.append_repeated("\\a", 0);
  buffer.append_repeated("", 5);
  buffer.append("");
  EXPECT_TRUE(buffer.empty());
  EXPECT_EQ(TextBufferTesting(buffer).str(), "");
}

TEST(TextBuffer, HugeRepeatIsHandedOutInBoundedChunks) {
  TextBuffer buffer;
  buffer.append("#");
  buffer.append_repeated("\\a", 1073741823);
  buffer.append_repeated("\\a", 1073741823);  // merges with the run before
  buffer.append("$");
  EXPECT_EQ(TextBufferTesting(buffer).size(), 2u + 4u * 1073741823);
  EXPECT_EQ(buffer.prefix(5), "#\\a\\a");
  std::uint64_t total = 0;
  std::size_t largest = 0;
  char last = 0;
  buffer.for_each_chunk([&](std::string_view chunk) {
    total += chunk.size();
    largest = std::max(largest, chunk.size());
    last = chunk.back();
  });
  EXPECT_EQ(total, TextBufferTesting(buffer).size());
  EXPECT_LE(largest, 1u << 16);
  EXPECT_EQ(last, '$');
}

// Writes straight into the storage that run past what is kept and are then
// taken back, of every length, as the walk's spill makes them: the plain
// bytes are the contents, and a repeat makes the buffer not flat.
TEST(TextBuffer, StraightWritesKeepOnlyTheirBytes) {
  std::string window(300, '?');
  for (std::size_t i = 0; i < window.size(); ++i) window[i] = static_cast<char>('A' + i % 26);
  TextBuffer buffer;
  std::string model;
  for (std::size_t n = 0; n <= 80; ++n) {
    const std::size_t from = (n * 7) % 100;
    // As the walk does: a short run in a fixed-size copy of 64 bytes, then
    // the end set where the run ends.
    buffer.reserve(std::max<std::size_t>(n, 64));
    char* out = buffer.plain_begin() + buffer.plain_size();
    std::memcpy(out, window.data() + from, std::max<std::size_t>(n, 64));
    buffer.wrote_up_to(out + n);
    model.append(window, from, n);
    ASSERT_TRUE(buffer.is_flat()) << "n " << n;
    ASSERT_EQ(buffer.plain(), model) << "n " << n;
  }
  buffer.append_repeated(" ", 1000);
  EXPECT_FALSE(buffer.is_flat());
  model.append(1000, ' ');
  EXPECT_EQ(TextBufferTesting(buffer).str(), model);
}

TEST(TextBuffer, ClearEmptiesEverything) {
  TextBuffer buffer;
  buffer.append("abc");
  buffer.append_repeated("\\a", 1000);
  buffer.clear();
  EXPECT_TRUE(buffer.empty());
  EXPECT_EQ(TextBufferTesting(buffer).str(), "");
  buffer.append("x");
  EXPECT_EQ(TextBufferTesting(buffer).str(), "x");
}

}  // namespace
}  // namespace Lexer
