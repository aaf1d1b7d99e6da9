// The harness itself: a wrong capture would make every end-to-end test lie.
#include "tests/run_program.h"

#include <gtest/gtest.h>

#include "common/testing_platform.h"

namespace testing_support {
namespace {

// On Windows the harness is checked by the exact outputs of the end-to-end
// tests and by cmd below.
constexpr const char* kNoShell = "these checks drive /bin/sh";

TEST(RunProgram, CapturesOutputErrorAndStatus) {
  TESSARY_POSIX_ONLY(kNoShell);
  RunOptions options;
  options.args = {"-c", "cat; printf err >&2; exit 3"};
  options.stdin_data = "hello";
  RunResult r = run_program("/bin/sh", options);
  EXPECT_EQ(r.out, "hello");
  EXPECT_EQ(r.err, "err");
  EXPECT_EQ(r.exit_status, 3);
}

TEST(RunProgram, DropsColumnsUnlessAsked) {
  TESSARY_POSIX_ONLY(kNoShell);
  testing_platform::set_env("COLUMNS", "33");
  RunOptions plain;
  plain.args = {"-c", "printf %s \"${COLUMNS-unset}\""};
  EXPECT_EQ(run_program("/bin/sh", plain).out, "unset");
  RunOptions with = plain;
  with.env = {{"COLUMNS", "40"}};
  EXPECT_EQ(run_program("/bin/sh", with).out, "40");
  testing_platform::set_env("COLUMNS", nullptr);
}

TEST(RunProgram, FeedsLargeInputWithoutDeadlock) {
  TESSARY_POSIX_ONLY(kNoShell);
  RunOptions options;
  options.args = {"-c", "cat"};
  options.stdin_data.assign(5 << 20, 'x');
  EXPECT_EQ(run_program("/bin/sh", options).out.size(), options.stdin_data.size());
}

TEST(RunProgram, ReportsTerminatingSignal) {
  TESSARY_POSIX_ONLY(kNoShell);
  RunOptions options;
  options.args = {"-c", "kill -TERM $$"};
  RunResult r = run_program("/bin/sh", options);
  EXPECT_EQ(r.exit_status, -1);
  EXPECT_EQ(r.signal, 15);
}

// Windows' own shell: its standard error and status come back.
TEST(RunProgram, CapturesErrorAndStatusOfCmd) {
  if (!testing_platform::kWindows) GTEST_SKIP() << "cmd is the shell of Windows";
  RunOptions options;
  options.args = {"/d", "/c", "echo err 1>&2& exit 3"};
  const char* root = std::getenv("SystemRoot");
  RunResult r = run_program(std::string(root != nullptr ? root : "C:\\windows") +
                                "\\system32\\cmd.exe",
                            options);
  EXPECT_EQ(r.err, "err \r\n");
  EXPECT_EQ(r.exit_status, 3);
}

}  // namespace
}  // namespace testing_support
