/*
 * Checks the value writer against byte strings written out by hand, then against a reader that
 * decodes what was written. The literal bytes pin the format itself, while the reader confirms
 * header counts, contents and which parts are one shared object. Most cases sit on either side of
 * a limit where the encoder changes to a longer form. The later tests cover values a million
 * levels deep, refusals that must leave the channel untouched, and repeated writes. Tests that
 * build a cycle or a long chain must clear its links before they end.
 */
#include "codepages/output_value.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codepages/errors.h"
#include "codepages/testing/value_reader.h"

namespace codepages::Serialized {
namespace {

using codepages::testing::as_block;
using codepages::testing::as_string;
using codepages::testing::read_value;

// Upper-case byte pairs with single spaces between them, so k bytes give 3k - 1 characters; the
// string test turns that length back into a byte count. The loop variable is unsigned because a
// negative char, such as 0x84 where char is signed, would index before the digits.
std::string hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// Drops the fixed 20-byte header, so expectations on the data need not repeat lengths and counts.
std::string data_of(const std::string& encoding) { return encoding.substr(kHeaderSize); }

// Integers are stored inline: they take no object number and add no words, so the block is the one
// object this contributes to the header's counts.
Value ints(std::initializer_list<std::int64_t> values, std::uint8_t tag = 0) {
  std::vector<Value> fields;
  for (auto n : values) fields.push_back(Value::integer(n));
  return make_block(tag, std::move(fields));
}

// A block of n integer fields.
Value block_of(std::uint8_t tag, std::size_t n) {
  // The value 1 takes a single byte, 41, which keeps even the 256-field case short.
  return make_block(tag, std::vector<Value>(n, Value::integer(1)));
}

// Collects what reaches the channel, to show that refusals write nothing.
class RecordingChannel : public OutputChannel {
 public:
  // Calls are counted apart from bytes, since a write of zero bytes would leave the text unchanged
  // and go unnoticed.
  void write(std::string_view bytes) override {
    ++writes_;
    bytes_ += bytes;
  }
  int writes_ = 0;
  std::string bytes_;
};

// B0 is 0x80 + 0 + 16*3. The block takes number 0 and the string number 1, so the counter stands
// at 2 when the string comes again and the distance is 2 - 1 = 1. Both sizes are 6: 4 words for
// the block and 2 for the string, with nothing for the integer or the back reference.
TEST(OutputValue, TheSevenByteExampleWithItsHeader) {
  const Value ab = make_string("ab");
  const Value v = make_block(0, {Value::integer(1), ab, ab});
  EXPECT_EQ(hex(encode_value(v)),
            "84 95 A6 BE 00 00 00 07 00 00 00 02 00 00 00 06 00 00 00 06 "
            "B0 41 22 61 62 04 01");
}

TEST(OutputValue, IntegerEncodings) {
  struct Case {
    std::int64_t n;
    const char* data;
  };
  // Neighbours around each change of form. The two-byte form is signed, which is why 32768 and
  // 65535 already need four bytes, and -129 appears as FF 7F in two's complement. The last two
  // rows are the extremes of the 31-bit range.
  const Case cases[] = {
      {0, "40"},
      {63, "7F"},
      {64, "00 40"},
      {127, "00 7F"},
      {128, "01 00 80"},
      {-1, "00 FF"},
      {-128, "00 80"},
      {-129, "01 FF 7F"},
      {32767, "01 7F FF"},
      {-32768, "01 80 00"},
      {32768, "02 00 00 80 00"},
      {-32769, "02 FF FF 7F FF"},
      {65535, "02 00 00 FF FF"},
      {(1 << 30) - 1, "02 3F FF FF FF"},
      {-(1 << 30), "02 C0 00 00 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    const std::string bytes = encode_value(Value::integer(c.n));
    EXPECT_EQ(hex(data_of(bytes)), c.data);
    const auto decoded = read_value(bytes);
    EXPECT_EQ(decoded.header.objects, 0u);
    EXPECT_EQ(decoded.header.size_32, 0u);
    EXPECT_EQ(decoded.header.size_64, 0u);
    EXPECT_EQ(decoded.root.as_integer(), c.n);
  }
}

TEST(OutputValue, StringEncodingsAndSizes) {
  struct Case {
    std::size_t len;
    const char* prefix;
    std::uint32_t size_32, size_64;
  };
  // Lengths 3 and 4 straddle a 32-bit word, 7 and 8 a 64-bit one: the added terminator and padding
  // mean a string that exactly fills its words needs one more. For 8 bytes that is 1 + 12/4 = 4
  // and 1 + 16/8 = 3. The pairs 31/32 and 255/256 change the prefix form.
  const Case cases[] = {
      {0, "20", 2, 2},        {1, "21", 2, 2},
      {3, "23", 2, 2},        {4, "24", 3, 2},
      {7, "27", 3, 2},        {8, "28", 4, 3},
      {31, "3F", 9, 5},       {32, "09 20", 10, 6},
      {255, "09 FF", 65, 33}, {256, "0A 00 00 01 00", 66, 34},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.len);
    const std::string s(c.len, 'x');
    const std::string bytes = encode_value(make_string(s));
    const std::string prefix = c.prefix;
    EXPECT_EQ(hex(data_of(bytes)).substr(0, prefix.size()), prefix);
    // Converts the prefix text to a byte count: "0A 00 00 01 00" has 14 characters, and (14 + 1) /
    // 3 = 5.
    EXPECT_EQ(data_of(bytes).size(), (prefix.size() + 1) / 3 + c.len);
    const auto decoded = read_value(bytes);
    EXPECT_EQ(decoded.header.objects, 1u) << "every string is numbered, even the empty one";
    EXPECT_EQ(decoded.header.size_32, c.size_32);
    EXPECT_EQ(decoded.header.size_64, c.size_64);
    EXPECT_EQ(as_string(decoded.root), s);
  }
}

TEST(OutputValue, StringsKeepEveryByte) {
  std::string all;
  // The counter is an int because an eight-bit one would wrap before reaching 256 and the loop
  // would not end.
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const auto decoded = read_value(encode_value(make_string(all)));
  EXPECT_EQ(as_string(decoded.root), all);
}

TEST(OutputValue, BlockHeaders) {
  struct Case {
    std::uint8_t tag;
    std::size_t size;
    const char* prefix;
  };
  // The one-byte form needs both tag <= 15 and size <= 7, so FF (0x80 + 15 + 16*7) is its last
  // value, and size 8 or tag 16 alone forces the long form. There the word is size*1024 + tag: for
  // tag 16 and size 1 it is 1040, or 0x410.
  const Case cases[] = {
      {0, 1, "90"},
      {0, 3, "B0"},
      {0, 7, "F0"},
      {15, 7, "FF"},
      {5, 2, "A5"},
      {0, 8, "08 00 00 20 00"},
      {0, 256, "08 00 04 00 00"},
      {16, 1, "08 00 00 04 10"},
      {255, 2, "08 00 00 08 FF"},
      {252, 1, "08 00 00 04 FC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.tag) + "/" + std::to_string(c.size));
    const std::string bytes = encode_value(block_of(c.tag, c.size));
    const std::string prefix = c.prefix;
    EXPECT_EQ(hex(data_of(bytes)).substr(0, prefix.size()), prefix);
    const auto decoded = read_value(bytes);
    EXPECT_EQ(decoded.header.objects, 1u);
    EXPECT_EQ(decoded.header.size_32, 1 + c.size);
    EXPECT_EQ(decoded.header.size_64, 1 + c.size);
    EXPECT_EQ(as_block(decoded.root).tag, c.tag);
    EXPECT_EQ(as_block(decoded.root).fields.size(), c.size);
  }
}

TEST(OutputValue, EmptyBlocksAreNeitherNumberedNorShared) {
  const Value empty = make_block(0, {});
  const Value high = make_block(16, {});
  const Value v = make_block(0, {empty, empty, high, make_string("")});
  const std::string bytes = encode_value(v);
  // C0 opens a block of four fields. The same empty block twice gives 80 80 instead of a back
  // reference, because empty blocks are handled before the number table is consulted. Tag 16 does
  // not fit the short form even at size 0, hence the five bytes from 08, and 20 is the empty
  // string.
  EXPECT_EQ(hex(data_of(bytes)), "C0 80 80 08 00 00 00 10 20");
  const auto decoded = read_value(bytes);
  EXPECT_EQ(decoded.header.objects, 2u) << "the outer block and the string";
  EXPECT_EQ(decoded.header.size_32, 5u + 2u);
  EXPECT_EQ(decoded.back_references, 0u);
  // An empty block alone: no objects, no words.
  EXPECT_EQ(hex(encode_value(make_block(3, {}))),
            "84 95 A6 BE 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 83");
}

TEST(OutputValue, BackReferenceDistances) {
  // A block (number 0) of n distinct strings (numbers 1..n), then the first
  // string again: the counter stands at n + 1, the string is number 1.
  struct Case {
    std::size_t n;
    const char* tail;
  };
  // With n strings the distance is (n + 1) - 1 = n, so n itself selects the form: 255 is the last
  // for one byte and 65535 the last for two.
  const Case cases[] = {{1, "04 01"},      {2, "04 02"},        {255, "04 FF"},
                        {256, "05 01 00"}, {65535, "05 FF FF"}, {65536, "06 00 01 00 00"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    std::vector<Value> fields;
    // Empty strings cost one byte yet still take a number, which makes distances above 65535 cheap
    // to reach; empty blocks would not advance the counter.
    for (std::size_t i = 0; i < c.n; ++i) fields.push_back(make_string(""));
    // Copying the Value keeps its reference to the same object, and that identity is what triggers
    // the back reference. Another make_string("") here would be written as 20.
    fields.push_back(fields.front());
    const std::string bytes = encode_value(make_block(0, fields));
    const std::string tail = c.tail;
    const std::string h = hex(data_of(bytes));
    EXPECT_EQ(h.substr(h.size() - tail.size()), tail);
    const auto decoded = read_value(bytes);
    EXPECT_EQ(decoded.back_references, 1u);
    EXPECT_EQ(decoded.header.objects, c.n + 1);
    const auto& back = as_block(decoded.root).fields;
    EXPECT_EQ(back.front().as_object(), back.back().as_object());
  }
}

TEST(OutputValue, EqualButDistinctStringsAreBothWrittenInFull) {
  // Sharing goes by object address, not by content, so equal text in two objects is not merged.
  const Value v = make_block(0, {make_string("ab"), make_string("ab")});
  EXPECT_EQ(hex(data_of(encode_value(v))), "A0 22 61 62 22 61 62");
  const auto decoded = read_value(encode_value(v));
  EXPECT_EQ(decoded.back_references, 0u);
  EXPECT_EQ(decoded.header.objects, 3u);
}

TEST(OutputValue, SharedBlocksAreWrittenOnce) {
  const Value inner = ints({7, 8});
  const Value v = make_block(0, {inner, ints({9}), inner});
  // Numbers: outer 0, inner 1, [9] 2; the repeat is at distance 3 - 1 = 2.
  EXPECT_EQ(hex(data_of(encode_value(v))), "B0 A0 47 48 90 49 04 02");
  const auto decoded = read_value(encode_value(v));
  // Outer block 1 + 3, inner 1 + 2, and [9] 1 + 1; the repeated inner block adds nothing.
  EXPECT_EQ(decoded.header.size_32, 4u + 3u + 2u);
  const auto& fields = as_block(decoded.root).fields;
  EXPECT_EQ(fields[0].as_object(), fields[2].as_object());
}

TEST(OutputValue, ACycleBecomesABackReferenceToTheEnclosingBlock) {
  auto cell = make_mutable_block(0, 2);
  mutable_fields(*cell)[0] = Value::integer(5);
  mutable_fields(*cell)[1] = Value::object(cell);
  const Value v = Value::object(cell);
  const std::string bytes = encode_value(v);
  // The block gets number 0 before its fields are visited, so on reaching itself the counter is 1
  // and the distance 1. Numbering it after its fields would leave the traversal without an end.
  EXPECT_EQ(hex(data_of(bytes)), "A0 45 04 01");
  {
    const auto decoded = read_value(bytes);
    const auto& fields = as_block(decoded.root).fields;
    EXPECT_EQ(fields[1].as_object(), decoded.root.as_object());
  }
  mutable_fields(*cell).clear();  // Break the cycle so the block is freed.
}

TEST(OutputValue, DoublesAreLittleEndian) {
  // 1.0 has the bits 0x3FF0000000000000, written lowest byte first.
  EXPECT_EQ(hex(data_of(encode_value(make_double(1.0)))), "0C 00 00 00 00 00 00 F0 3F");
  const auto one = read_value(encode_value(make_double(-2.5)));
  EXPECT_EQ(one.header.size_32, 3u);
  EXPECT_EQ(one.header.size_64, 2u);
  EXPECT_EQ(hex(data_of(encode_value(make_double_array({1.0, 2.0})))),
            "0E 02 00 00 00 00 00 00 F0 3F 00 00 00 00 00 00 00 40");
  EXPECT_EQ(hex(data_of(encode_value(make_double_array({})))), "0E 00");
  const std::string long_array = encode_value(make_double_array(std::vector<double>(256, 0.0)));
  // The element count stays big-endian, 00 00 01 00 for 256, although the elements after it are
  // little-endian.
  EXPECT_EQ(hex(data_of(long_array).substr(0, 5)), "07 00 00 01 00");
  const auto decoded = read_value(long_array);
  EXPECT_EQ(decoded.header.size_32, 1u + 512u);
  EXPECT_EQ(decoded.header.size_64, 1u + 256u);
}

TEST(OutputValue, CustomValuesWriteIdentifierAndPayload) {
  // The payload sizes 5 and 9 are declared apart from its three bytes and are not multiples of a
  // word, so rounding up shows: 2 + (5 + 3)/4 = 4 and 2 + (9 + 7)/8 = 4.
  const Value v = make_custom("_x", [] { return CustomPayload{"\x01\x02\x03", 5, 9}; });
  const std::string bytes = encode_value(v);
  EXPECT_EQ(hex(data_of(bytes)), "12 5F 78 00 01 02 03");
  EXPECT_EQ(hex(bytes.substr(8, 12)), "00 00 00 01 00 00 00 04 00 00 00 04");
}

TEST(OutputValue, NoSharingWritesEveryObjectInFullAndNumbersNothing) {
  const Value s = make_string("ab");
  const Value v = make_block(0, {s, s});
  const std::string bytes = encode_value(v, Options{.no_sharing = true});
  // The text starts after magic and length. The string's 2 words count twice, giving 3 + 2 + 2 =
  // 7, where sharing would give 5. Values used with this option must be acyclic, since back
  // references are what stop a cycle.
  EXPECT_EQ(hex(bytes.substr(8)), "00 00 00 00 00 00 00 07 00 00 00 07 A0 22 61 62 22 61 62");
}

TEST(OutputValue, LongChainsThroughLastFieldsNeedNoRecursion) {
  constexpr int kLength = 1'000'000;
  std::vector<std::shared_ptr<Object>> cells;
  Value list = Value::integer(0);
  for (int i = 0; i < kLength; ++i) {
    auto cell = make_mutable_block(0, 2);
    // The remainder keeps every integer in the one-byte form, so each cell takes exactly two bytes
    // and the final 0 one more.
    mutable_fields(*cell)[0] = Value::integer(i % 64);
    mutable_fields(*cell)[1] = list;
    list = Value::object(cell);
    // This second reference to each cell lets the links be cut later while the cells are still
    // held, so no release sets off the next.
    cells.push_back(cell);
  }
  const std::string bytes = encode_value(list);
  EXPECT_EQ(bytes.size(), kHeaderSize + 2u * kLength + 1);
  {
    const auto decoded = read_value(bytes);
    EXPECT_EQ(decoded.header.objects, static_cast<std::uint32_t>(kLength));
    EXPECT_EQ(decoded.header.size_32, 3u * kLength);
    EXPECT_EQ(encode_value(decoded.root), bytes);
  }
  // Unlink from the head so that freeing does not recurse down the chain.
  list = Value();
  for (auto it = cells.rbegin(); it != cells.rend(); ++it) mutable_fields(**it).clear();
}

TEST(OutputValue, DeepNestingThroughFirstFieldsNeedsNoRecursion) {
  constexpr int kDepth = 1'000'000;
  std::vector<std::shared_ptr<Object>> cells;
  Value nest = Value::integer(0);
  for (int i = 0; i < kDepth; ++i) {
    auto cell = make_mutable_block(1, 2);
    // The nested block comes first, so the integer after it waits on the pending stack at every
    // level. That stack grows to about a million entries, whereas in the chain test it stays at
    // two or fewer. The bytes are a million A1, one 40, then a million 41.
    mutable_fields(*cell)[0] = nest;
    mutable_fields(*cell)[1] = Value::integer(1);
    nest = Value::object(cell);
    cells.push_back(cell);
  }
  const std::string bytes = encode_value(nest);
  EXPECT_EQ(bytes.size(), kHeaderSize + 2u * kDepth + 1);
  EXPECT_EQ(hex(data_of(bytes).substr(0, 2)), "A1 A1");
  nest = Value();
  for (auto it = cells.rbegin(); it != cells.rend(); ++it) mutable_fields(**it).clear();
}

TEST(OutputValue, RefusesWhatTheFormatCannotHoldAndWritesNothing) {
  struct Case {
    const char* name;
    Value value;
    const char* message;
  };
  const Value ok = make_string("written before the fault is found");
  const Case cases[] = {
      {"integer above 31 bits", Value::integer(std::int64_t{1} << 30),
       "output_value: integer out of range"},
      {"integer below 31 bits", Value::integer(-(std::int64_t{1} << 30) - 1),
       "output_value: integer out of range"},
      {"function", make_function(), "output_value: functional value"},
      {"opaque block", ints({1}, 251), "output_value: abstract value (Abstract)"},
      {"custom without serializer", make_custom("_c", nullptr),
       "output_value: abstract value (Custom)"},
      {"reference to no object", Value::object(nullptr),
       "output_value: abstract value (outside heap)"},
      {"fault deep inside", make_block(0, {ok, make_block(0, {ok, make_function()})}),
       "output_value: functional value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingChannel channel;
    try {
      output_value(channel, c.value);
      // Reached when the value was accepted; the failure is recorded and the channel is still
      // checked below.
      ADD_FAILURE() << "no error";
    } catch (const InvalidArgument& e) {
      EXPECT_EQ(e.text(), c.message);
    }
    EXPECT_EQ(channel.writes_, 0);
    EXPECT_EQ(channel.bytes_, "");
  }
  // An empty block with the opaque tag has no contents to hide: it is written.
  EXPECT_EQ(hex(data_of(encode_value(make_block(251, {})))), "08 00 00 00 FB");
}

TEST(OutputValue, WritesEverythingInOneCallAndAgainIdentically) {
  const Value shared = make_string("shared");
  const Value v = make_block(0, {shared, ints({1, 2, 300}), shared, block_of(20, 9)});
  RecordingChannel channel;
  output_value(channel, v);
  EXPECT_EQ(channel.writes_, 1);
  EXPECT_EQ(channel.bytes_, encode_value(v));
  output_value(channel, v);
  EXPECT_EQ(channel.writes_, 2);
  // Both writes have equal length, so the second starts at the midpoint. Its equality also shows
  // that encoding left the value unchanged.
  EXPECT_EQ(channel.bytes_.substr(channel.bytes_.size() / 2), encode_value(v));
}

TEST(OutputValue, ReadBackAndWrittenAgainGivesTheSameBytes) {
  const Value s = make_string(std::string(300, 'q'));
  const Value inner = make_block(3, {s, Value::integer(-5), make_double(0.5)});
  const Value v = make_block(0, {inner, inner, s, make_block(0, {}), make_double_array({1, 2}),
                                 Value::integer(70000), block_of(200, 10)});
  const std::string bytes = encode_value(v);
  const auto decoded = read_value(bytes);
  EXPECT_EQ(decoded.objects, decoded.header.objects);
  EXPECT_EQ(decoded.size_32, decoded.header.size_32);
  EXPECT_EQ(decoded.size_64, decoded.header.size_64);
  // The numbers are outer 0, inner 1, long string 2, double 3. The repeat of inner is then at
  // distance 4 - 1 = 3 and the string, first met inside inner, at 4 - 2 = 2.
  EXPECT_EQ(decoded.back_references, 2u);
  // Holds only if the reader restores sharing as well as contents, since a duplicated object would
  // be written in full the second time.
  EXPECT_EQ(encode_value(decoded.root), bytes);
  const auto& fields = as_block(decoded.root).fields;
  EXPECT_EQ(fields[0].as_object(), fields[1].as_object());
  EXPECT_EQ(as_block(fields[0]).fields[0].as_object(), fields[2].as_object());
}

}  // namespace
}  // namespace codepages::Serialized
