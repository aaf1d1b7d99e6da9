#include "converter/fatal_error.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <new>
#include <sstream>
#include <stdexcept>
#include <string>

#include "cmdline/errors.h"
#include "cmdline/printer.h"

namespace Main {
namespace {

template <typename E>
std::exception_ptr error(E e) {
  return std::make_exception_ptr(std::move(e));
}

TEST(FatalError, PrintedForms) {
  const struct {
    const char* name;
    std::exception_ptr error;
    std::string form;
  } cases[] = {
      {"library error", error(Razez::Error("Error: expected #endif.")),
       "Razez.Error(\"Error: expected #endif.\")"},
      {"text kept unescaped", error(Razez::Error("a \"q\" \\ b\nc")),
       "Razez.Error(\"a \"q\" \\ b\nc\")"},
      {"system error", error(Razez::SysError("No space left on device")),
       "Sys_error(\"No space left on device\")"},
      {"exhausted memory", error(std::bad_alloc()), "Out_of_memory"},
      {"other standard exception", error(std::runtime_error("boom")), "Failure(\"boom\")"},
      {"not an exception class", error(42), "Unknown_exception"},
  };
  for (const auto& c : cases) EXPECT_EQ(printed_form(c.error), c.form) << c.name;
}

TEST(FatalError, PrintedFormIsCutAfter255Bytes) {
  std::string text(300, 'x');
  std::string form = printed_form(error(Razez::Error(text)));
  EXPECT_EQ(form.size(), 255u);
  EXPECT_EQ(form, ("Razez.Error(\"" + text).substr(0, 255));
  // Exactly 255 bytes stay whole.
  std::string fits(255 - std::string("Razez.Error(\"\")").size(), 'y');
  EXPECT_EQ(printed_form(error(Razez::Error(fits))), "Razez.Error(\"" + fits + "\")");
}

class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override { Razez::set_streams(&display_, &display_err_); }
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
