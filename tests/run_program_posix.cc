// The harness on POSIX systems: fork, exec, pipes and poll.
#include "tests/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

// child_environment copies this list for the child; the test's own environment is never modified.
extern char** environ;

namespace testing_support {
namespace {

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

std::vector<std::string> child_environment(const RunOptions& options) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    std::string key = entry.substr(0, entry.find('='));
    // Inherited COLUMNS is dropped even if the case says nothing about it. With {"COLUMNS", "30"}
    // the loop below adds it back as COLUMNS=30; with nullopt the key is dropped here and not
    // added again.
    bool replaced = key == "COLUMNS";
    for (const auto& change : options.env) replaced = replaced || change.first == key;
    if (!replaced) env.push_back(entry);
  }
  for (const auto& [key, value] : options.env)
    if (value) env.push_back(key + "=" + *value);
  return env;
}

// Runs in the child between fork and exec; only async-signal-safe calls.
[[noreturn]] void exec_child(const std::string& path, const RunOptions& options, int in_fd,
                             int out_fd, int err_fd, char** argv, char** envp) {
  if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(127);
  if (options.close_stdin) {
    close(0);
  } else if (dup2(in_fd, 0) < 0) {
    _exit(127);
  }
  if (options.close_stdout) {
    close(1);
  } else if (dup2(out_fd, 1) < 0) {
    _exit(127);
  }
  if (dup2(err_fd, 2) < 0) _exit(127);
  // An ignored signal stays ignored across execve, and run_program ignores SIGPIPE in the parent,
  // so the default has to be restored explicitly.
  signal(SIGPIPE, options.ignore_sigpipe ? SIG_IGN : SIG_DFL);
  execve(path.c_str(), argv, envp);
  // Reached only if execve failed. _exit skips the exit handlers and stdio buffers copied from the
  // test process; the caller sees status 127.
  _exit(127);
}

}  // namespace

RunResult run_program(const std::string& path, const RunOptions& options) {
  signal(SIGPIPE, SIG_IGN);  // a child that stops reading must not kill the test

  int in_pipe[2], out_pipe[2], err_pipe[2];
  // Close-on-exec leaves the child only its dup2 copies. If it kept the write end of its own stdin
  // pipe, it would never see end of input.
  if (pipe2(in_pipe, O_CLOEXEC) || pipe2(out_pipe, O_CLOEXEC) || pipe2(err_pipe, O_CLOEXEC))
    fail("pipe");

  int in_fd = in_pipe[0];
  if (options.stdin_path) {
    in_fd = open(options.stdin_path->c_str(), O_RDONLY | O_CLOEXEC);
    if (in_fd < 0) fail("open " + *options.stdin_path);
  }
  int out_fd = out_pipe[1];
  if (options.stdout_path) {
    out_fd = open(options.stdout_path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out_fd < 0) fail("open " + *options.stdout_path);
  }

  std::vector<std::string> args{path};
  args.insert(args.end(), options.args.begin(), options.args.end());
  // Built before the fork because allocating is not async-signal-safe in the child. The pointers
  // refer into args and env, so neither vector may change from here on.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = child_environment(options);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  // The reader goes before the child starts: closed after the fork, it would
  // race the child's first write, which could land in the pipe and succeed.
  if (options.stdout_reader_closes) {
    close(out_pipe[0]);
    out_pipe[0] = -1;
  }

  pid_t pid = fork();
  if (pid < 0) fail("fork");
  if (pid == 0) exec_child(path, options, in_fd, out_fd, err_pipe[1], argv.data(), envp.data());

  // While the parent holds a write end, reads from out_pipe and err_pipe never report end of file
  // and the loop below would not finish.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (options.stdin_path) close(in_fd);
  if (options.stdout_path) close(out_fd);

  RunResult result;
  size_t written = 0;
  int to_child = in_pipe[1];
  // Non-blocking: poll's POLLOUT promises room for some bytes, not for a whole
  // chunk, and a write blocked on a full stdin while the child waits for its
  // stdout to be read would hang both.
  fcntl(to_child, F_SETFL, fcntl(to_child, F_GETFL) | O_NONBLOCK);
  // Closing at once gives a child with no input an immediate end of file; with stdin_path the pipe
  // is not used at all.
  if (options.stdin_path || options.stdin_data.empty()) {
    close(to_child);
    to_child = -1;
  }
  // from_out is already -1 if the reader was closed early, so the loop skips it and result.out
  // stays empty.
  int from_out = out_pipe[0], from_err = err_pipe[0];
  char chunk[65536];
  while (to_child >= 0 || from_out >= 0 || from_err >= 0) {
    pollfd fds[3];
    int n = 0;
    if (to_child >= 0) fds[n++] = {to_child, POLLOUT, 0};
    if (from_out >= 0) fds[n++] = {from_out, POLLIN, 0};
    if (from_err >= 0) fds[n++] = {from_err, POLLIN, 0};
    if (poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      fail("poll");
    }
    for (int i = 0; i < n; ++i) {
      // poll also reports POLLHUP and POLLERR unasked, so a hung-up pipe still reaches the read or
      // write that closes it.
      if (!fds[i].revents) continue;
      int fd = fds[i].fd;
      if (fd == to_child) {
        const size_t piece = options.stdin_piece > 0 ? std::min(options.stdin_piece, sizeof chunk)
                                                     : sizeof chunk;
        ssize_t w = write(fd, options.stdin_data.data() + written,
                          std::min<size_t>(options.stdin_data.size() - written, piece));
        if (w > 0) written += static_cast<size_t>(w);
        // A child may exit without reading its input. The write then fails with EPIPE, and the
        // rest counts as written so that the pipe is closed; EINTR and EAGAIN just wait for the
        // next poll.
        if (w < 0 && errno != EINTR && errno != EAGAIN) written = options.stdin_data.size();
        if (written == options.stdin_data.size()) {
          close(to_child);
          to_child = -1;
        }
      } else {
        ssize_t r = read(fd, chunk, sizeof chunk);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
          close(fd);
          (fd == from_out ? from_out : from_err) = -1;
        } else {
          (fd == from_out ? result.out : result.err).append(chunk, static_cast<size_t>(r));
        }
      }
    }
  }

  int status = 0;
  struct rusage usage {};
  // Waiting comes after both outputs are drained, since a child blocked on a full pipe would never
  // exit.
  while (wait4(pid, &status, 0, &usage) < 0)
    if (errno != EINTR) fail("wait4");
  result.peak_rss_kib = usage.ru_maxrss;
  // Only one of the two applies: a child killed by SIGPIPE leaves exit_status at -1 and sets
  // signal to 13.
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

}  // namespace testing_support
