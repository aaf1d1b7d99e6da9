#include "converter/cursor.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "converter/byte_source.h"
#include "converter/input_stream.h"
#include "converter/testing_input.h"
#include "converter/testing_input_stream.h"

namespace Lexer {
namespace {

// A string source that counts the bytes it has handed out.
class CountingSource : public ByteSource {
 public:
  CountingSource(std::string data, std::size_t chunk) : source_(std::move(data), chunk) {}
  std::size_t read(char* dst, std::size_t max) override {
    const std::size_t n = source_.read(dst, max);
    handed_out_ += n;
    return n;
  }
  std::size_t handed_out() const { return handed_out_; }

 private:
  StringSource source_;
  std::size_t handed_out_ = 0;
};

std::string numbered_bytes(std::size_t n) {
  std::string data;
  for (std::size_t i = 0; i < n; ++i) data += static_cast<char>('a' + i % 26);
  return data;
}

// The promise makes the look-ahead readable wherever the window ends, and
// the bytes past the end of input read as zeros.
TEST(Cursor, PromiseAtTheWindowsEnd) {
  const std::string data = numbered_bytes(200);
  for (const std::size_t chunk : {std::size_t{1}, std::size_t{5}, std::size_t{63},
                                  std::size_t{64}, std::size_t{65}, InputStream::kBlockSize}) {
    InputStream in = InputStreamTesting::over_string(data, chunk);
    InputStreamTesting t(in);
    Cursor c(in);
    for (std::size_t pos = 0; pos <= data.size(); pos += 7) {
      c.promise();
      for (std::size_t k = 0; k < kLookAhead; ++k) {
        const int want = pos + k < data.size() ? static_cast<unsigned char>(data[pos + k]) : 0;
        ASSERT_EQ(c.at(k), want) << "chunk " << chunk << ", position " << pos << ", offset " << k;
      }
      ASSERT_GE(c.left(), std::min(kLookAhead, data.size() - pos));
      if (pos + 7 <= data.size()) c.consume(7);
    }
  }
}

// A run of blanks or digits is followed across refills, and the promise
// holds at its end.
TEST(Cursor, SpanAcrossARefill) {
  for (const std::size_t run :
       {std::size_t{1}, std::size_t{16}, std::size_t{17}, std::size_t{300}, std::size_t{70000}}) {
    const std::string blanks =
        std::string("x") + std::string(run, ' ') + "\t7" + std::string(run, '9') + "y";
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, InputStream::kBlockSize}) {
      InputStream in = InputStreamTesting::over_string(blanks, chunk);
      InputStreamTesting t(in);
      Cursor c(in);
      c.promise();
      ASSERT_EQ(c.span_blanks(0), 0u);
      ASSERT_EQ(c.span_blanks(1), run + 1) << "run " << run << ", chunk " << chunk;
      ASSERT_EQ(c.at(run + 2), '7');
      c.consume(run + 2);
      ASSERT_EQ(c.span_digits(0), run + 1) << "run " << run << ", chunk " << chunk;
      ASSERT_EQ(c.at(run + 1), 'y');
      for (std::size_t k = run + 2; k < run + 1 + kLookAhead; ++k) ASSERT_EQ(c.at(k), 0);
    }
  }
}

// A search that finds no byte up to the end of input is remembered: a later
// one from further on answers from the memory, also once the window has let
// go of the bytes behind the position and its indexes have moved; one from
// before the stretch searched still finds what lies there.
TEST(Cursor, FindRemembered) {
  const std::string data =
      std::string("{") + numbered_bytes(5000) + "}\n" + numbered_bytes(3 << 20);
  CountingSource source(data, 4096);
  InputStream in(source);
  InputStreamTesting t(in);
  Cursor c(in);
  c.promise();
  EXPECT_EQ(c.find('\n', 1), 5002u);
  EXPECT_EQ(c.find('}', 5002), std::nullopt);
  EXPECT_EQ(c.find('}', 5001), 5001u);
  EXPECT_EQ(c.find('}', 5002), std::nullopt);
  EXPECT_EQ(source.handed_out(), data.size());
  const std::size_t held = t.storage();
  c.consume(40);
  EXPECT_EQ(c.find('\n', 1), 5002u - 40);
  EXPECT_EQ(c.find('}', 5002 - 40), std::nullopt);
  EXPECT_EQ(c.find('}', 1), 5001u - 40);
  std::size_t pos = 40;
  c.consume(6000);
  pos += 6000;
  for (const std::size_t step : {std::size_t{40}, std::size_t{2} << 20}) {
    c.consume(step);
    pos += step;
    c.release();
    c.promise();
    EXPECT_EQ(c.at(0), static_cast<unsigned char>(data[pos])) << "at " << pos;
    EXPECT_EQ(c.find('}', 1), std::nullopt) << "at " << pos;
    EXPECT_EQ(c.find('\n', 3000), std::nullopt) << "at " << pos;
  }
  EXPECT_LT(t.storage(), held);  // the window did let go
  EXPECT_EQ(source.handed_out(), data.size());
}

}  // namespace
}  // namespace Lexer
