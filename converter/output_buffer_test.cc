#include "converter/output_buffer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "cmdline/errors.h"
#include "common/testing_platform.h"

namespace Convert {
namespace {

TEST(OutputBuffer, HoldsBytesUntilFullOrFlushed) {
  std::string sink;
  OutputBuffer out(&sink, 4);
  out.write("ab");
  EXPECT_EQ(sink, "");
  out.write("cdefghij");  // fills twice; the rest waits
  EXPECT_EQ(sink, "abcdefgh");
  out.flush();
  EXPECT_EQ(sink, "abcdefghij");
  out.flush();
  EXPECT_EQ(sink, "abcdefghij");
}

// Writes of every size up to several buffers, at every fill of the buffer:
// what has been written out after each is what a buffer taking one byte at
// a time writes (a byte that finds it full writes it out first), though
// many buffers' worth go out without being copied through it.
TEST(OutputBuffer, LargeWritesLeaveAsIfByteByByte) {
  for (std::size_t capacity : {1, 4, 7}) {
    for (std::size_t fill = 0; fill <= capacity; ++fill) {
      for (std::size_t size = 0; size <= 3 * capacity + 2; ++size) {
        std::string bytes;
        for (std::size_t i = 0; i < fill + size; ++i) bytes += static_cast<char>('a' + i % 26);
        std::size_t written = 0;
        std::size_t held = 0;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
          if (held == capacity) {
            written += held;
            held = 0;
          }
          ++held;
        }
        std::string sink;
        OutputBuffer out(&sink, capacity);
        out.write(std::string_view(bytes).substr(0, fill));
        out.write(std::string_view(bytes).substr(fill));
        EXPECT_EQ(sink, bytes.substr(0, written))
            << "capacity " << capacity << ", fill " << fill << ", size " << size;
        out.flush();
        EXPECT_EQ(sink, bytes) << "capacity " << capacity << ", fill " << fill << ", size " << size;
      }
    }
  }
}

TEST(OutputBuffer, WritesThroughAPipe) {
  int fds[2];
  ASSERT_EQ(testing_platform::make_pipe(fds), 0);
  {
    OutputBuffer out(fds[1], 3);
    out.write("hello, ");
    out.write("world");
    out.flush();
  }
  close(fds[1]);
  char buf[64];
  ssize_t n = read(fds[0], buf, sizeof buf);
  close(fds[0]);
  EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n)), "hello, world");
}

// Each way the output can be lost is an error with the system's text, and
// the lost bytes are not reported a second time by a later flush.
TEST(OutputBuffer, WriteFailuresAreSystemErrors) {
  const struct {
    const char* name;
    int (*open_fd)();
    const char* text;
    bool posix_only;  // Windows has no such device
  } cases[] = {
      {"full device", [] { return open("/dev/full", O_WRONLY); }, "No space left on device", true},
      {"closed descriptor", [] { return 1000; }, "Bad file descriptor", false},
      {"read-only descriptor", [] { return open("/dev/null", O_RDONLY); }, "Bad file descriptor",
       true},
  };
  for (const auto& c : cases) {
    if (testing_platform::kWindows && c.posix_only) continue;
    int fd = c.open_fd();
    OutputBuffer out(fd, 8);
    out.write("1234");
    try {
      out.flush();
      ADD_FAILURE() << c.name << ": no error";
    } catch (const Razez::SysError& e) {
      EXPECT_EQ(e.printed_form(), std::string("Sys_error(\"") + c.text + "\")") << c.name;
    }
    EXPECT_NO_THROW(out.flush()) << c.name;
    if (fd != 1000) close(fd);
  }
}

TEST(OutputBuffer, FullBufferFailsOnTheWriteThatOverflows) {
  TESSARY_POSIX_ONLY("Windows has no full device");
  int fd = open("/dev/full", O_WRONLY);
  OutputBuffer out(fd, 4);
  out.write("1234");
  EXPECT_THROW(out.write("5"), Razez::SysError);
  close(fd);
}

// A non-blocking pipe whose reader falls behind: the writer waits for room
// instead of failing with EAGAIN, and every byte arrives once, in order.
TEST(OutputBuffer, WaitsOnANonBlockingDescriptor) {
  TESSARY_POSIX_ONLY("Windows pipes have no non-blocking mode for a descriptor");
#if !defined(_WIN32)
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  std::string data;
  for (int i = 0; i < 1 << 20; ++i) data += static_cast<char>('a' + i % 26);
  std::string received;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) received.append(buf, static_cast<std::size_t>(n));
  });
  std::string error;
  try {
    OutputBuffer out(fds[1], 300000);
    out.write(data);
    out.write(data);
    out.flush();
  } catch (const Razez::SysError& e) {
    error = e.printed_form();
  }
  close(fds[1]);
  reader.join();
  close(fds[0]);
  EXPECT_EQ(error, "");
  EXPECT_TRUE(received == data + data) << "received " << received.size() << " bytes";
#endif
}

}  // namespace
}  // namespace Convert
