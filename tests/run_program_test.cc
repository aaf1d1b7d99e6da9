// The harness itself: a wrong capture would make every end-to-end test lie.
#include "tests/run_program.h"

#include <gtest/gtest.h>

namespace testing_support {
namespace {

TEST(RunProgram, CapturesOutputErrorAndStatus) {
  RunOptions options;
  // Uses all three channels at once, with different contents, so that swapped or merged streams
  // would show.
  options.args = {"-c", "cat; printf err >&2; exit 3"};
  options.stdin_data = "hello";
  RunResult r = run_program("/bin/sh", options);
  EXPECT_EQ(r.out, "hello");
  EXPECT_EQ(r.err, "err");
  EXPECT_EQ(r.exit_status, 3);
}

TEST(RunProgram, DropsColumnsUnlessAsked) {
  // Gives the test process a value to drop. The shell prints "unset" only if the variable is
  // absent, not if it is empty.
  setenv("COLUMNS", "33", 1);
  RunOptions plain;
  plain.args = {"-c", "printf %s \"${COLUMNS-unset}\""};
  EXPECT_EQ(run_program("/bin/sh", plain).out, "unset");
  RunOptions with = plain;
  with.env = {{"COLUMNS", "40"}};
  EXPECT_EQ(run_program("/bin/sh", with).out, "40");
  unsetenv("COLUMNS");
}

TEST(RunProgram, FeedsLargeInputWithoutDeadlock) {
  RunOptions options;
  options.args = {"-c", "cat"};
  // 5,242,880 bytes are more than the pipes hold, so cat blocks unless its output is read while
  // input is still being written.
  options.stdin_data.assign(5 << 20, 'x');
  EXPECT_EQ(run_program("/bin/sh", options).out.size(), options.stdin_data.size());
}

TEST(RunProgram, ReportsTerminatingSignal) {
  RunOptions options;
  // $$ is the shell's own process, and 15 is SIGTERM.
  options.args = {"-c", "kill -TERM $$"};
  RunResult r = run_program("/bin/sh", options);
  EXPECT_EQ(r.exit_status, -1);
  EXPECT_EQ(r.signal, 15);
}

}  // namespace
}  // namespace testing_support
