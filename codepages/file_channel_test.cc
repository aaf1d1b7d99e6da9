#include "codepages/file_channel.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#if !defined(_WIN32)
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>
#endif

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "codepages/errors.h"
#include "codepages/testing/scratch_folder.h"
#include "common/testing_platform.h"

namespace codepages {
namespace {

class FileChannelTest : public ::testing::Test {
 protected:
  testing::ScratchFolder folder_;
  const std::string dir_ = folder_.path();
};

TEST_F(FileChannelTest, WritesBytesUntranslated) {
  const std::string path = dir_ + "/f";
  FileChannel file(::open(path.c_str(), O_WRONLY | O_CREAT, 0666));
  file.write(std::string("a\r\nb\0c", 6));
  file.sync();
  file.close();
  EXPECT_EQ(testing::read_file(path), std::string("a\r\nb\0c", 6));
}

// Each call on a descriptor that fails reports the system's text alone.
TEST_F(FileChannelTest, FailuresGiveTheSystemTextAlone) {
  TESSARY_POSIX_ONLY("Windows has no full device, and syncs a pipe");
#if !defined(_WIN32)
  {
    FileChannel full(::open("/dev/full", O_WRONLY));
    try {
      full.write("x");
      FAIL() << "written";
    } catch (const SysError& e) {
      EXPECT_EQ(e.text(), "No space left on device");
    }
  }
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  ::close(pipe_ends[0]);
  {
    // A pipe cannot be synced; then it is closed behind the channel's back.
    FileChannel pipe(pipe_ends[1]);
    try {
      pipe.sync();
      FAIL() << "synced";
    } catch (const SysError& e) {
      EXPECT_EQ(e.text(), "Invalid argument");
    }
    ::close(pipe_ends[1]);
    try {
      pipe.close();
      FAIL() << "closed";
    } catch (const SysError& e) {
      EXPECT_EQ(e.text(), "Bad file descriptor");
    }
  }
#endif
}

#if !defined(_WIN32)
extern "C" void ignore_alarm(int) {}
#endif

// A slow reader on a FIFO and a fast interval timer without SA_RESTART: the
// writes come back short or fail with EINTR, and every byte must still
// arrive exactly once and in order.
TEST_F(FileChannelTest, ContinuesShortAndInterruptedWrites) {
  TESSARY_POSIX_ONLY("Windows has no FIFO in a folder and no signals that interrupt a write");
#if !defined(_WIN32)
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string sent;
  for (int i = 0; i < (1 << 21); ++i) sent.push_back(static_cast<char>(i * 7 + i / 251));

  // The reader thread must not take the signals: block them before it starts.
  sigset_t alarm_set;
  sigemptyset(&alarm_set);
  sigaddset(&alarm_set, SIGALRM);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &alarm_set, nullptr), 0);
  std::string received;
  std::thread reader([&] {
    std::ifstream in(fifo, std::ios::binary);
    char buf[4096];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
      received.append(buf, static_cast<std::size_t>(in.gcount()));
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });
  ASSERT_EQ(pthread_sigmask(SIG_UNBLOCK, &alarm_set, nullptr), 0);
  // Opened before the signals start: the open waits for the reader.
  FileChannel file(::open(fifo.c_str(), O_WRONLY));

  struct sigaction action {};
  action.sa_handler = ignore_alarm;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // No SA_RESTART: blocked calls return early.
  struct sigaction previous {};
  ASSERT_EQ(sigaction(SIGALRM, &action, &previous), 0);
  const itimerval every_200us{{0, 200}, {0, 200}};
  ASSERT_EQ(setitimer(ITIMER_REAL, &every_200us, nullptr), 0);

  file.write(sent);
  file.close();

  const itimerval off{};
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &previous, nullptr);
  reader.join();
  EXPECT_EQ(received.size(), sent.size());
  EXPECT_TRUE(received == sent);
#endif
}

}  // namespace
}  // namespace codepages
