#include "converter/byte_source.h"

#include <gtest/gtest.h>

#include <string>

#include "common/testing_platform.h"
#include "converter/testing_input.h"

namespace Lexer {
namespace {

// A string source hands out its bytes in pieces of its chunk size, or of
// the room asked for when that is smaller, then 0 for good.
TEST(ByteSource, StringSourceHandsOutPieces) {
  StringSource source("abcdefg", 3);
  std::string room(8, '#');
  ASSERT_EQ(source.read(room.data(), room.size()), 3u);
  EXPECT_EQ(room.substr(0, 3), "abc");
  ASSERT_EQ(source.read(room.data(), 2), 2u);
  EXPECT_EQ(room.substr(0, 2), "de");
  ASSERT_EQ(source.read(room.data(), room.size()), 2u);
  EXPECT_EQ(room.substr(0, 2), "fg");
  EXPECT_EQ(source.read(room.data(), room.size()), 0u);
  EXPECT_EQ(source.read(room.data(), room.size()), 0u);
}

// A descriptor's read hands out what the descriptor holds, then 0 at its end.
TEST(ByteSource, DescriptorReadsToTheEnd) {
  int fds[2];
  ASSERT_EQ(testing_platform::make_pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], "ab\\", 3), 3);
  ::close(fds[1]);
  FdSource source(fds[0]);
  std::string room(300, '#');
  ASSERT_EQ(source.read(room.data(), room.size()), 3u);
  EXPECT_EQ(room.substr(0, 3), "ab\\");
  EXPECT_EQ(source.read(room.data(), room.size()), 0u);
  ::close(fds[0]);
}

}  // namespace
}  // namespace Lexer
