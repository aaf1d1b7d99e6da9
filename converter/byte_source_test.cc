#include "converter/byte_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/testing_platform.h"

namespace Lexer {
namespace {

// A read hands out its bytes and writes its lure right after them, at most
// kLureSize bytes of it and never past `max`; the rest of the room stays as
// it was. The lure looks like more of the run the bytes end in.
TEST(ByteSource, LureStaysWithinItsBound) {
  constexpr std::size_t kRoom = 300;
  const struct {
    const char* what;
    std::size_t chunk;
    std::size_t max;
    std::size_t lured;  // bytes written past the 10 handed out
  } cases[] = {
      {"room for all of it", 10, kRoom, ByteSource::kLureSize},
      {"cut by max", 10, 20, 10},
      {"cut by max inside a piece of the lure", 10, 10 + 40, 40},
  };
  for (const auto& c : cases) {
    StringSource source(std::string(510, 'a'), c.chunk);
    std::string room(kRoom, '#');
    ASSERT_EQ(source.read(room.data(), c.max), 10u) << c.what;
    EXPECT_EQ(room.substr(0, 10), std::string(10, 'a')) << c.what;
    EXPECT_EQ(room.find('#', 10), 10 + c.lured) << c.what;
    EXPECT_EQ(room.find_first_not_of('#', 10 + c.lured), std::string::npos) << c.what;
    EXPECT_EQ(room.substr(10, 4), "1 1 ") << c.what;
  }
}

// Every size of read, the short ones a piece of the input comes in and the
// long ones of a whole block, writes its lure right after the bytes it
// hands out, kLureSize bytes of it, and nothing past that: from a string
// and from a descriptor.
TEST(ByteSource, LureAfterReadsOfEverySize) {
  std::vector<std::size_t> sizes;
  for (std::size_t n = 1; n <= 2 * ByteSource::kLureSize + 3; ++n) sizes.push_back(n);
  for (const std::size_t n : {std::size_t{4093}, std::size_t{65536}}) sizes.push_back(n);
  std::string lure;
  while (lure.size() < ByteSource::kLureSize) lure += "1 ";
  for (const std::size_t n : sizes) {
    const std::string data(n + 1, 'a');  // one byte more: the input goes on
    std::string room(n + ByteSource::kLureSize + 40, '#');
    StringSource string_source(data, n);
    ASSERT_EQ(string_source.read(room.data(), room.size()), n);
    EXPECT_EQ(room.substr(n), lure + std::string(40, '#')) << "a string read of " << n;

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], data.data(), n), static_cast<ssize_t>(n));
    room.assign(room.size(), '#');
    FdSource fd_source(fds[0]);
    ASSERT_EQ(fd_source.read(room.data(), room.size()), n) << "a descriptor read of " << n;
    EXPECT_EQ(room.substr(n), lure + std::string(40, '#')) << "a descriptor read of " << n;
    ::close(fds[0]);
    ::close(fds[1]);
  }
}

// After a "\" the lure is more "\0" pairs, after a "0" too, so a rule that
// reads it sees a run go on where the input may end.
TEST(ByteSource, LureFollowsTheRunTheReadEndsIn) {
  const struct {
    std::string data;
    std::string lure;
  } cases[] = {{"x\\y", "0\\0\\"}, {"x0y", "\\0\\0"}, {"xay", "1 1 "}};
  for (const auto& c : cases) {
    StringSource source(c.data, 2);
    std::string room(64, '#');
    ASSERT_EQ(source.read(room.data(), room.size()), 2u) << c.data;
    EXPECT_EQ(room.substr(2, 4), c.lure) << c.data;
  }
}

// The last read of the input leaves the room after it alone: nothing
// follows there for the lure to imitate.
TEST(ByteSource, LastReadLeavesTheRoomAlone) {
  StringSource source("abc", 10);
  std::string room(64, '#');
  ASSERT_EQ(source.read(room.data(), room.size()), 3u);
  EXPECT_EQ(room.substr(3), std::string(61, '#'));
}

// A descriptor's read lures the same way, within its bound.
TEST(ByteSource, DescriptorReadLures) {
  int fds[2];
  ASSERT_EQ(testing_platform::make_pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], "ab\\", 3), 3);
  ::close(fds[1]);
  FdSource source(fds[0]);
  std::string room(300, '#');
  ASSERT_EQ(source.read(room.data(), room.size()), 3u);
  EXPECT_EQ(room.substr(3, 4), "0\\0\\");
  EXPECT_EQ(room.find('#'), 3 + ByteSource::kLureSize);
  EXPECT_EQ(source.read(room.data(), room.size()), 0u);
  ::close(fds[0]);
}

}  // namespace
}  // namespace Lexer
