/*
 * Checks how an exception pointer becomes the text of a fatal error, and how that text reaches a
 * stream. The error helper wraps sample exceptions, the two table tests compare printed_form with
 * literal expected strings, and the last two tests run report_fatal_error into a string stream.
 * The tests share no state, so they can run in any order.
 */
#include "common/fatal_report.h"

#include <gtest/gtest.h>

#include <new>
#include <sstream>
#include <stdexcept>
#include <string>

#include "common/named_error.h"

namespace Common {
namespace {

// Errors as the programs define them: one with a text, one without.
class TextError : public NamedError {
 public:
  explicit TextError(std::string text) : NamedError(std::move(text)) {}
  const char* name() const noexcept override { return "Sys_error"; }
};
class BareError : public NamedError {
 public:
  // The false flag, not the empty string, drops the parentheses: TextError("") still prints
  // Sys_error("").
  BareError() : NamedError("", false) {}
  const char* name() const noexcept override { return "Not_found"; }
};

// The pointer holds an object of the type E passed in, so a TextError stays catchable as a
// NamedError.
template <typename E>
std::exception_ptr error(E e) {
  return std::make_exception_ptr(std::move(e));
}

TEST(FatalReport, PrintedForms) {
  const struct {
    const char* name;
    std::exception_ptr error;
    std::string form;
  } cases[] = {
      {"named error", error(TextError("No space left on device")),
       "Sys_error(\"No space left on device\")"},
      {"text kept unescaped", error(TextError("a \"q\" \\ b\nc")), "Sys_error(\"a \"q\" \\ b\nc\")"},
      {"empty text still shown", error(TextError("")), "Sys_error(\"\")"},
      {"named error without a text", error(BareError()), "Not_found"},
      {"exhausted memory", error(std::bad_alloc()), "Out_of_memory"},
      {"other standard exception", error(std::runtime_error("boom")), "Failure(\"boom\")"},
      {"not an exception class", error(42), "Unknown_exception"},
  };
  for (const auto& c : cases) EXPECT_EQ(printed_form(c.error), c.form) << c.name;
}

// The cut applies to the whole form, name and quotes included, whatever
// kind of error made it.
TEST(FatalReport, PrintedFormsAreCutAfter255Bytes) {
  // The frame is 13 bytes, so 242 letters make a form of exactly 255, and 243 make 256, where the
  // cut takes the closing parenthesis. In the two long cases the cut falls inside the text: after
  // the 11 bytes of Sys_error(" or the 9 of Failure(", letters fill the rest up to 255.
  const std::string frame = "Sys_error(\"\")";
  const struct {
    const char* name;
    std::exception_ptr error;
    std::string form;
  } cases[] = {
      {"exactly 255 stays whole", error(TextError(std::string(255 - frame.size(), 'y'))),
       "Sys_error(\"" + std::string(255 - frame.size(), 'y') + "\")"},
      {"256 loses its last byte", error(TextError(std::string(256 - frame.size(), 'z'))),
       ("Sys_error(\"" + std::string(256 - frame.size(), 'z') + "\")").substr(0, 255)},
      {"long text", error(TextError(std::string(300, 'x'))),
       "Sys_error(\"" + std::string(255 - 11, 'x')},
      {"long standard exception", error(std::runtime_error(std::string(300, 'w'))),
       "Failure(\"" + std::string(255 - 9, 'w')},
  };
  for (const auto& c : cases) {
    const std::string form = printed_form(c.error);
    EXPECT_LE(form.size(), kMaxPrintedForm) << c.name;
    EXPECT_EQ(form, c.form) << c.name;
  }
}

TEST(FatalReport, WritesOneLineAndReturnsTheFatalStatus) {
  std::ostringstream err;
  EXPECT_EQ(report_fatal_error(error(TextError("cp932.dat: Is a directory")), err), 2);
  EXPECT_EQ(err.str(), "Fatal error: exception Sys_error(\"cp932.dat: Is a directory\")\n");
}

// The line written without memory must be the one the report would write.
TEST(FatalReport, TheOutOfMemoryLineIsTheReportOfBadAlloc) {
  std::ostringstream err;
  (void)report_fatal_error(error(std::bad_alloc()), err);
  EXPECT_EQ(err.str(), kOutOfMemoryLine);
}

}  // namespace
}  // namespace Common
