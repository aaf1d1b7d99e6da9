/*
 * Checks that report_fatal_error writes out pending output, prints one line for the error and
 * returns 2, even when that output cannot be written.
 */
#include "converter/fatal_error.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>

#include "cmdline/errors.h"
#include "cmdline/printer.h"

namespace Main {
namespace {

template <typename E>
std::exception_ptr error(E e) {
  return std::make_exception_ptr(std::move(e));
}

class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override { Razez::set_streams(&display_, &display_err_); }
  // Detaches the library from the fixture's streams before they are destroyed.
  void TearDown() override { Razez::set_streams(nullptr, nullptr); }
  std::ostringstream display_, display_err_, err_;
};

TEST_F(ReportTest, FlushesTheOutputThenWritesOneLine) {
  std::string out;
  Convert::OutputBuffer output(&out);
  output.write("<0000> a\n");
  int status = report_fatal_error(error(Razez::Error("Error: expected #endif.")), output, err_);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(out, "<0000> a\n");
  EXPECT_EQ(err_.str(), "Fatal error: exception Razez.Error(\"Error: expected #endif.\")\n");
}

TEST_F(ReportTest, ALostOutputDoesNotHideTheError) {
  // Opening /dev/full succeeds but writing to it fails with "no space left", so the buffered line
  // is lost when report_fatal_error flushes; the original error must still be the one reported.
  int fd = open("/dev/full", O_WRONLY);
  Convert::OutputBuffer output(fd);
  output.write("<0000> a\n");
  int status = report_fatal_error(error(Razez::Error("Error: unexpected #else.")), output, err_);
  close(fd);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(err_.str(), "Fatal error: exception Razez.Error(\"Error: unexpected #else.\")\n");
}

}  // namespace
}  // namespace Main
