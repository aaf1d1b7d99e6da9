// Runs a shell command and prints its wall-clock time and the CPU time (user
// and system) of the shell and every process it waited for, in seconds, to
// the microsecond: "WALL CPU". The command's own output goes where the
// caller sends it; its exit status is not looked at.
//
//   time_command 'cat f | lexbridge > /dev/null'
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: time_command 'SHELL COMMAND'\n", stderr);
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child < 0) return 1;
  if (child == 0) {
    ::execl("/bin/sh", "sh", "-c", argv[1], static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (::wait4(child, &status, 0, &usage) != child) return 1;
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  std::printf("%.6f %.6f\n", wall.count(), seconds(usage.ru_utime) + seconds(usage.ru_stime));
  return 0;
}
