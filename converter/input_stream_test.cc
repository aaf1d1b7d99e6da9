#include "converter/input_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cmdline/errors.h"
#include "common/testing_platform.h"
#include "converter/testing_input_stream.h"

namespace Lexer {
namespace {

// True when no byte is left at the position (reads to find out).
bool at_end(InputStream& in) {
  InputStreamTesting t(in);
  return t.window().empty() && !t.fill();
}

// Walks at random over `in`, which reads `data`, checking it against the
// plain string: peeks, consumption and searches must agree wherever the
// refills fall.
void walk_and_check(InputStream& in, const std::string& data, std::mt19937& rng,
                    const std::string& label) {
  InputStreamTesting t(in);
  std::size_t pos = 0;
  while (pos < data.size()) {
    std::size_t from = rng() % 40;
    char byte = "}\nx"[rng() % 3];
    std::size_t hit = data.find(byte, pos + from);
    std::optional<std::size_t> found = t.find(byte, from);
    if (hit == std::string::npos) {
      ASSERT_FALSE(found.has_value()) << label << " pos " << pos;
    } else {
      ASSERT_EQ(found, hit - pos) << label << " pos " << pos;
    }
    std::size_t i = rng() % 10;
    ASSERT_EQ(t.peek(i), pos + i < data.size() ? static_cast<unsigned char>(data[pos + i]) : -1)
        << label;
    ASSERT_EQ(t.position(), pos);
    std::size_t step = std::min<std::size_t>(1 + rng() % 30, data.size() - pos);
    ASSERT_TRUE(t.ensure(step));
    ASSERT_EQ(t.window().substr(0, step), std::string_view(data).substr(pos, step)) << label;
    t.advance(step);
    pos += step;
  }
  EXPECT_TRUE(at_end(in));
  EXPECT_EQ(t.peek(0), -1);
  EXPECT_FALSE(t.find('}', 0).has_value());
}

TEST(InputStream, AgreesWithTheStringItReads) {
  std::mt19937 rng(7);
  std::string data;
  for (int i = 0; i < 20000; ++i) data += "ab}\n"[rng() % 4];
  for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{4096},
                            InputStream::kBlockSize}) {
    InputStream in = InputStreamTesting::over_string(data, chunk);
    InputStreamTesting t(in);
    walk_and_check(in, data, rng, "chunk " + std::to_string(chunk));
  }
}

TEST(InputStream, SearchFromBeforeAnEarlierSearch) {
  InputStream in = InputStreamTesting::over_string("ab}cd}", 2);
  InputStreamTesting t(in);
  EXPECT_EQ(t.find('}', 3), 5u);  // remembers: none in 3..4, one at 5
  EXPECT_EQ(t.find('}', 0), 2u);  // an earlier start must still see offset 2
  EXPECT_EQ(t.find('}', 1), 2u);
  EXPECT_EQ(t.find('}', 4), 5u);
  EXPECT_EQ(t.find('}', 6), std::nullopt);
  EXPECT_EQ(t.find('}', 0), 2u);
}

TEST(InputStream, EmptyInput) {
  InputStream in = InputStreamTesting::over_string("");
  InputStreamTesting t(in);
  EXPECT_TRUE(at_end(in));
  EXPECT_EQ(t.peek(0), -1);
  EXPECT_FALSE(t.ensure(1));
  EXPECT_FALSE(t.find('x', 0).has_value());
}

// Streaming through a large input keeps the storage at its first size:
// consumed bytes are dropped, not accumulated.
TEST(InputStream, ConsumedBytesAreDropped) {
  std::string data(10 << 20, 'x');
  InputStream in = InputStreamTesting::over_string(data, 65536);
  InputStreamTesting t(in);
  std::size_t first = t.storage();
  while (!at_end(in)) t.advance(std::min<std::size_t>(t.window().size(), 100));
  EXPECT_EQ(t.storage(), first);
  EXPECT_EQ(t.position(), data.size());
}

// A look-ahead keeps everything from the position to what it looked at.
TEST(InputStream, LookAheadKeepsTheBytesItNeeds) {
  std::string data = "<" + std::string(3 << 20, 'y') + "}" + "tail";
  InputStream in = InputStreamTesting::over_string(data, 65536);
  InputStreamTesting t(in);
  ASSERT_EQ(t.find('}', 0), data.size() - 5);
  EXPECT_EQ(t.window().substr(0, 3), "<yy");
  EXPECT_GE(t.window().size(), data.size() - 4);
  t.advance(data.size() - 4);
  EXPECT_TRUE(t.ensure(4));
  EXPECT_EQ(t.window(), "tail");
}

class TempFile {
 public:
  explicit TempFile(const std::string& contents) {
    char name[] = "/tmp/input_stream_testXXXXXX";
    fd_ = mkstemp(name);
    path_ = name;
    EXPECT_EQ(write(fd_, contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
    lseek(fd_, 0, SEEK_SET);
  }
  ~TempFile() {
    close(fd_);
    unlink(path_.c_str());
  }
  int fd() const { return fd_; }

 private:
  int fd_;
  std::string path_;
};

// After each read the read pad holds a decoy that looks like more of the run
// the bytes end in, from a source of any kind; once the input has ended it
// holds zeros.
TEST(InputStream, ReadPadHoldsADecoyUntilTheEnd) {
  const struct {
    std::string data;
    std::string decoy;  // the pad's first bytes after the first read of 3
  } cases[] = {{"ab\\cd", "0\\0\\"}, {"ab0cd", "\\0\\0"}, {"abcde", "1 1 "}};
  for (const auto& c : cases) {
    InputStream in = InputStreamTesting::over_string(c.data, 3);
    InputStreamTesting t(in);
    ASSERT_TRUE(t.fill()) << c.data;
    ASSERT_EQ(t.window(), c.data.substr(0, 3)) << c.data;
    std::string whole;
    while (whole.size() < InputStream::kPadding) whole += c.decoy;
    EXPECT_EQ(t.pad(), whole.substr(0, InputStream::kPadding)) << c.data;
    while (t.fill()) {
    }
    EXPECT_EQ(t.pad(), std::string(InputStream::kPadding, '\0')) << c.data;
  }
  // A descriptor's bytes are decoyed the same way.
  int fds[2];
  ASSERT_EQ(testing_platform::make_pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], "ab\\", 3), 3);
  ::close(fds[1]);
  InputStream in(fds[0]);
  InputStreamTesting t(in);
  ASSERT_TRUE(t.fill());
  EXPECT_EQ(t.pad().substr(0, 4), "0\\0\\");
  EXPECT_FALSE(t.fill());
  EXPECT_EQ(t.pad(), std::string(InputStream::kPadding, '\0'));
  ::close(fds[0]);
}

// Every size of read, the short ones a piece of the input comes in and the
// long ones of a whole block, leaves the decoy in the whole read pad after
// its bytes, from a string and from a descriptor.
TEST(InputStream, DecoyAfterReadsOfEverySize) {
  std::vector<std::size_t> sizes;
  for (std::size_t n = 1; n <= 2 * InputStream::kPadding + 3; ++n) sizes.push_back(n);
  for (const std::size_t n : {std::size_t{4093}, std::size_t{65536}}) sizes.push_back(n);
  std::string decoy;
  while (decoy.size() < InputStream::kPadding) decoy += "1 ";
  for (const std::size_t n : sizes) {
    const std::string data(n + 1, 'a');  // one byte more: the input goes on
    InputStream strings = InputStreamTesting::over_string(data, n);
    InputStreamTesting s(strings);
    ASSERT_TRUE(s.fill());
    ASSERT_EQ(s.window().size(), n);
    EXPECT_EQ(s.pad(), decoy) << "a string read of " << n;

    int fds[2];
    ASSERT_EQ(testing_platform::make_pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], data.data(), n), static_cast<int>(n));
    InputStream descriptor(fds[0]);
    InputStreamTesting d(descriptor);
    ASSERT_TRUE(d.fill());
    ASSERT_EQ(d.window().size(), n) << "a descriptor read of " << n;
    EXPECT_EQ(d.pad(), decoy) << "a descriptor read of " << n;
    ::close(fds[0]);
    ::close(fds[1]);
  }
}

TEST(InputStream, ReadsAFileDescriptor) {
  std::string data;
  for (int i = 0; i < 300000; ++i) data += static_cast<char>(i * 31);
  TempFile file(data);
  InputStream in(file.fd());
  InputStreamTesting t(in);
  std::string read;
  while (!at_end(in)) {
    read.append(t.window());
    t.advance(t.window().size());
  }
  EXPECT_EQ(read, data);
}

#if defined(F_GETPIPE_SZ)
// A pipe is enlarged when the stream opens over it (where the system allows
// that size), and every byte written through it still arrives in order.
TEST(InputStream, EnlargesAPipeAndReadsAllOfIt) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const int before = fcntl(fds[0], F_GETPIPE_SZ);
  std::string data;
  for (int i = 0; i < 3000000; ++i) data += static_cast<char>(i * 7 + i / 5000);
  std::string read;
  {
    InputStream in(fds[0]);
    InputStreamTesting t(in);
    EXPECT_GE(fcntl(fds[0], F_GETPIPE_SZ), std::min<int>(before * 2, FdSource::kPipeSize));
    std::thread writer([&] {
      for (std::size_t at = 0; at < data.size();) {
        ssize_t n = write(fds[1], data.data() + at, std::min<std::size_t>(data.size() - at, 70000));
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
      }
      close(fds[1]);
    });
    while (!at_end(in)) {
      read.append(t.window());
      t.advance(t.window().size());
    }
    writer.join();
  }
  close(fds[0]);
  EXPECT_EQ(read, data);
}
#endif

TEST(InputStream, ReadErrorIsASystemError) {
  TESSARY_POSIX_ONLY("Windows opens no folder as a descriptor to read");
#if !defined(_WIN32)
  int fd = open("/", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  InputStream in(fd);
  InputStreamTesting t(in);
  try {
    at_end(in);
    ADD_FAILURE() << "reading a directory succeeded";
  } catch (const Razez::SysError& e) {
    EXPECT_EQ(e.printed_form(), "Sys_error(\"Is a directory\")");
  }
  close(fd);
#endif
}

#if !defined(_WIN32)
// Reads everything from a pipe whose writer is slow to start.
std::string read_pipe_written_late(bool non_blocking, bool interrupt) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  if (non_blocking) fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  // The writer must not take the interrupting signal: it keeps it blocked.
  sigset_t alarm, old;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  pthread_sigmask(SIG_BLOCK, &alarm, &old);
  std::thread writer([fd = fds[1]] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(write(fd, "late ", 5), 5);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    close(fd);
  });
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  struct sigaction action {}, previous {};
  itimerval timer{}, no_timer{};
  if (interrupt) {
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocked read returns EINTR
    sigaction(SIGALRM, &action, &previous);
    timer.it_interval.tv_usec = 2000;
    timer.it_value.tv_usec = 2000;
    setitimer(ITIMER_REAL, &timer, nullptr);
  }
  std::string read;
  try {
    InputStream in(fds[0]);
    InputStreamTesting t(in);
    while (!at_end(in)) {
      read.append(t.window());
      t.advance(t.window().size());
    }
  } catch (const Razez::SysError& e) {
    read = e.printed_form();
  }
  if (interrupt) {
    setitimer(ITIMER_REAL, &no_timer, nullptr);
    sigaction(SIGALRM, &previous, nullptr);
  }
  writer.join();
  close(fds[0]);
  return read;
}
#endif

TEST(InputStream, WaitsOnANonBlockingDescriptor) {
  TESSARY_POSIX_ONLY("Windows pipes have no non-blocking mode for a descriptor");
#if !defined(_WIN32)
  EXPECT_EQ(read_pipe_written_late(true, false), "late late late ");
#endif
}

TEST(InputStream, RetriesInterruptedReads) {
  TESSARY_POSIX_ONLY("Windows has no signals that interrupt a read");
#if !defined(_WIN32)
  EXPECT_EQ(read_pipe_written_late(false, true), "late late late ");
#endif
}

}  // namespace
}  // namespace Lexer
