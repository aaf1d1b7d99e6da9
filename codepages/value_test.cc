#include "codepages/value.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>

namespace codepages::Serialized {
namespace {

// A Value packs integers of up to 63 bits into its word and keeps larger ones
// apart; every integer must come back as it went in, through copies and moves.
TEST(Value, IntegersOfEverySizeComeBackUnchanged) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const std::int64_t cases[] = {0,
                                1,
                                -1,
                                63,
                                -(std::int64_t{1} << 30),
                                (std::int64_t{1} << 62) - 1,  // the largest packed
                                -(std::int64_t{1} << 62),     // the smallest packed
                                std::int64_t{1} << 62,        // kept apart from here on
                                -(std::int64_t{1} << 62) - 1,
                                kMax,
                                kMin};
  for (const std::int64_t n : cases) {
    SCOPED_TRACE(n);
    const Value v = Value::integer(n);
    EXPECT_TRUE(v.is_integer());
    EXPECT_EQ(v.as_integer(), n);
    EXPECT_EQ(v.as_object(), nullptr);
    EXPECT_EQ(v.use_count(), 0u);
    Value copy = v;
    EXPECT_EQ(copy.as_integer(), n);
    Value moved = std::move(copy);
    EXPECT_EQ(moved.as_integer(), n);
    EXPECT_EQ(copy.as_integer(), 0) << "a moved-from value is the integer 0";  // NOLINT
    moved = v;
    moved = Value::integer(7);
    EXPECT_EQ(moved.as_integer(), 7);
    EXPECT_EQ(v.as_integer(), n);
  }
}

TEST(Value, ObjectReferencesCountTheirHandles) {
  const Value none = Value::object(nullptr);
  EXPECT_FALSE(none.is_integer()) << "the reference to no object is not the integer 0";
  EXPECT_EQ(none.as_object(), nullptr);
  EXPECT_EQ(none.as_integer(), 0);

  Value s = make_string(std::string(40, 'x'));
  EXPECT_FALSE(s.is_integer());
  EXPECT_EQ(s.use_count(), 1u);
  {
    const Value copy = s;
    EXPECT_EQ(copy.as_object(), s.as_object());
    EXPECT_EQ(s.use_count(), 2u);
    const Ref<const Object> handle = s.shared();
    EXPECT_EQ(handle.get(), s.as_object());
    EXPECT_EQ(s.use_count(), 3u);
  }
  EXPECT_EQ(s.use_count(), 1u);
  s = Value::integer(std::int64_t{1} << 62);  // the string goes, a kept-apart integer comes
  EXPECT_EQ(s.as_integer(), std::int64_t{1} << 62);
}

}  // namespace
}  // namespace codepages::Serialized
