/*
 * Checks parse_integer against a table that pairs each text with its value, or with nothing where
 * the text must be refused.
 */
#include "cmdline/integer.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string_view>

namespace Razez {
namespace {

// A view carries its own length, so a row can hold a zero byte followed by nothing else and still
// differ from plain "1".
struct IntegerCase {
  std::string_view text;
  std::optional<long long> value;
};

TEST(ParseIntegerTest, Table) {
  // The limits are not symmetric: the digits of kMin without their sign are one more than kMax,
  // yet "-9223372036854775808" must still parse.
  constexpr long long kMax = std::numeric_limits<long long>::max();
  constexpr long long kMin = std::numeric_limits<long long>::min();
  const IntegerCase cases[] = {
      {"0", 0},
      {"40", 40},
      {"007", 7},
      {"-5", -5},
      {"-0", 0},
      {"1_000", 1000},
      {"1__0", 10},
      {"0x1F", 31},
      {"0X1f", 31},
      {"0xff_ff", 0xffff},
      {"0o17", 15},
      {"0O17", 15},
      {"0b101", 5},
      {"0B1_1", 3},
      {"-0x10", -16},
      {"9223372036854775807", kMax},
      {"-9223372036854775808", kMin},
      {"0x7fffffffffffffff", kMax},
      // Not integers.
      {"", std::nullopt},
      {"-", std::nullopt},
      {"abc", std::nullopt},
      {"80x", std::nullopt},
      {" 80", std::nullopt},
      {"80 ", std::nullopt},
      {"+80", std::nullopt},
      {"--1", std::nullopt},
      {"_1", std::nullopt},
      {"1_", std::nullopt},
      {"0x", std::nullopt},
      {"0x_1", std::nullopt},
      {"0xg", std::nullopt},
      {"0o8", std::nullopt},
      {"0b2", std::nullopt},
      {"1.5", std::nullopt},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"0x10000000000000000", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {std::string_view("1\0", 2), std::nullopt},
  };
  for (const IntegerCase& c : cases) {
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every wrong row, each
    // named by its text.
    EXPECT_EQ(parse_integer(c.text), c.value) << "text: \"" << c.text << "\"";
  }
}

}  // namespace
}  // namespace Razez
