// Encoding, as a grammar. Multi-byte numbers are big-endian (u8, u16, u32;
// i8, i16, i32 two's complement) except the bytes of doubles, which are
// little-endian binary64 (f64le).
//
//   file     := header data
//   header   := u32 0x8495A6BE   magic
//               u32 len          length of data in bytes
//               u32 objects      objects numbered while encoding
//               u32 size32       words a 32-bit reader needs
//               u32 size64       words a 64-bit reader needs
//   data     := item             the one value, depth first
//   item     := 0x40+n                       integer 0 <= n <= 63
//             | 0x00 i8                      other integer in -128..127
//             | 0x01 i16                     other integer in -32768..32767
//             | 0x02 i32                     any other 31-bit integer
//             | (0x80 + tag + 16*size) item{size}     block, tag <= 15, size <= 7
//             | 0x08 u32(size*1024 + tag) item{size}  any other block
//             | (0x20 + len) byte{len}       string of 0..31 bytes
//             | 0x09 u8 len byte{len}        string of 32..255 bytes
//             | 0x0A u32 len byte{len}       longer string
//             | 0x04 u8 d | 0x05 u16 d | 0x06 u32 d   back reference, d >= 1
//             | 0x0C f64le                   double
//             | 0x0E u8 n f64le{n}           double array of 0..255 elements
//             | 0x07 u32 n f64le{n}          longer double array
//             | 0x12 identifier 0x00 payload custom value
//
// Numbering: every object except an empty block gets the next number
// (0, 1, ...) when its encoding begins: a block before its fields, any other
// object right after its bytes. Reaching a numbered object again writes a
// back reference whose distance is the counter minus its number (1 for the
// most recently numbered object), in the shortest form that holds it.
// Empty blocks are never numbered and never referred back to.
//
// Sizes: a block of s fields adds 1 + s to both sizes; a string of len
// bytes 1 + (len + 4) / 4 and 1 + (len + 8) / 8; a double 3 and 2; a double
// array of n elements 1 + 2n and 1 + n; a custom value with payload sizes
// s32 and s64 2 + (s32 + 3) / 4 and 2 + (s64 + 7) / 8. Integers, empty
// blocks and back references add nothing.
//
// Traversal: an explicit stack of pending values, fields pushed in reverse,
// so neither long chains nor deep nesting grow the C++ call stack.
#include "codepages/output_value.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <vector>

#include "codepages/errors.h"

namespace codepages::Serialized {

namespace {

constexpr std::int64_t kMinInteger = -(std::int64_t{1} << 30);
constexpr std::int64_t kMaxInteger = (std::int64_t{1} << 30) - 1;
constexpr std::uint64_t kMaxBlockSize = (std::uint64_t{1} << 22) - 1;
constexpr std::uint64_t kMaxU32 = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint8_t kAbstractTag = 251;

constexpr std::uint8_t kCodeInt8 = 0x00;
constexpr std::uint8_t kCodeInt16 = 0x01;
constexpr std::uint8_t kCodeInt32 = 0x02;
constexpr std::uint8_t kCodeShared8 = 0x04;
constexpr std::uint8_t kCodeShared16 = 0x05;
constexpr std::uint8_t kCodeShared32 = 0x06;
constexpr std::uint8_t kCodeDoubleArray32 = 0x07;
constexpr std::uint8_t kCodeBlock32 = 0x08;
constexpr std::uint8_t kCodeString8 = 0x09;
constexpr std::uint8_t kCodeString32 = 0x0A;
constexpr std::uint8_t kCodeDouble = 0x0C;
constexpr std::uint8_t kCodeDoubleArray8 = 0x0E;
constexpr std::uint8_t kCodeCustom = 0x12;
constexpr std::uint8_t kPrefixSmallInt = 0x40;
constexpr std::uint8_t kPrefixSmallString = 0x20;
constexpr std::uint8_t kPrefixSmallBlock = 0x80;

[[noreturn]] void refuse(const char* what) {
  throw InvalidArgument(std::string("output_value: ") + what);
}

class Encoder {
 public:
  explicit Encoder(const Options& options) : options_(options) {
    data_.assign(kHeaderSize, '\0');  // Filled in by finish().
  }
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  void encode(const Value& root) {
    pending_.push_back(&root);
    while (!pending_.empty()) {
      const Value& v = *pending_.back();
      pending_.pop_back();
      encode_one(v);
    }
  }

  // The header followed by the data, ready to be written in one piece.
  std::string finish() {
    const std::uint64_t length = data_.size() - kHeaderSize;
    if (length > kMaxU32 || objects_ > kMaxU32 || size_32_ > kMaxU32 || size_64_ > kMaxU32) {
      refuse("object too big");
    }
    std::string header;
    put_u32(header, kMagicNumber);
    put_u32(header, static_cast<std::uint32_t>(length));
    put_u32(header, static_cast<std::uint32_t>(objects_));
    put_u32(header, static_cast<std::uint32_t>(size_32_));
    put_u32(header, static_cast<std::uint32_t>(size_64_));
    data_.replace(0, kHeaderSize, header);
    return std::move(data_);
  }

 private:
  static void put_u8(std::string& out, std::uint8_t b) { out.push_back(static_cast<char>(b)); }
  static void put_u16(std::string& out, std::uint16_t n) {
    put_u8(out, static_cast<std::uint8_t>(n >> 8));
    put_u8(out, static_cast<std::uint8_t>(n));
  }
  static void put_u32(std::string& out, std::uint32_t n) {
    put_u16(out, static_cast<std::uint16_t>(n >> 16));
    put_u16(out, static_cast<std::uint16_t>(n));
  }
  void put_double(double d) {
    const auto bits = std::bit_cast<std::uint64_t>(d);
    for (int i = 0; i < 8; ++i) put_u8(data_, static_cast<std::uint8_t>(bits >> (8 * i)));
  }

  void encode_one(const Value& v) {
    if (v.is_integer()) {
      put_integer(v.as_integer());
      return;
    }
    const Object* object = v.as_object();
    if (object == nullptr) refuse("abstract value (outside heap)");
    if (const auto* block = std::get_if<Block>(&object->content); block && block->fields.empty()) {
      put_block_header(block->tag, 0);
      return;
    }
    if (!options_.no_sharing) {
      if (auto it = numbers_.find(object); it != numbers_.end()) {
        put_back_reference(objects_ - it->second);
        return;
      }
    }
    std::visit([&](const auto& content) { encode_object(object, content); }, object->content);
  }

  void put_integer(std::int64_t n) {
    if (n < kMinInteger || n > kMaxInteger) refuse("integer out of range");
    if (n >= 0 && n <= 63) {
      put_u8(data_, static_cast<std::uint8_t>(kPrefixSmallInt + n));
    } else if (n >= -128 && n <= 127) {
      put_u8(data_, kCodeInt8);
      put_u8(data_, static_cast<std::uint8_t>(n));
    } else if (n >= -32768 && n <= 32767) {
      put_u8(data_, kCodeInt16);
      put_u16(data_, static_cast<std::uint16_t>(n));
    } else {
      put_u8(data_, kCodeInt32);
      put_u32(data_, static_cast<std::uint32_t>(n));
    }
  }

  void put_block_header(std::uint8_t tag, std::uint64_t size) {
    if (size > kMaxBlockSize) refuse("block too big");
    if (tag <= 15 && size <= 7) {
      put_u8(data_, static_cast<std::uint8_t>(kPrefixSmallBlock + tag + 16 * size));
    } else {
      put_u8(data_, kCodeBlock32);
      put_u32(data_, static_cast<std::uint32_t>(size * 1024 + tag));
    }
  }

  void put_back_reference(std::uint64_t distance) {
    if (distance <= 0xFF) {
      put_u8(data_, kCodeShared8);
      put_u8(data_, static_cast<std::uint8_t>(distance));
    } else if (distance <= 0xFFFF) {
      put_u8(data_, kCodeShared16);
      put_u16(data_, static_cast<std::uint16_t>(distance));
    } else {
      put_u8(data_, kCodeShared32);
      put_u32(data_, static_cast<std::uint32_t>(distance));
    }
  }

  void number(const Object* object) {
    if (!options_.no_sharing) numbers_.emplace(object, objects_++);
  }

  void grow(std::uint64_t words_32, std::uint64_t words_64) {
    size_32_ += words_32;
    size_64_ += words_64;
  }

  void encode_object(const Object* object, const Block& block) {
    if (block.tag == kAbstractTag) refuse("abstract value (Abstract)");
    const std::uint64_t size = block.fields.size();
    put_block_header(block.tag, size);
    grow(1 + size, 1 + size);
    number(object);  // Before the fields, so a field can refer back to its block.
    for (auto it = block.fields.rbegin(); it != block.fields.rend(); ++it) pending_.push_back(&*it);
  }

  void encode_object(const Object* object, const std::string& bytes) {
    const std::uint64_t len = bytes.size();
    if (len <= 31) {
      put_u8(data_, static_cast<std::uint8_t>(kPrefixSmallString + len));
    } else if (len <= 0xFF) {
      put_u8(data_, kCodeString8);
      put_u8(data_, static_cast<std::uint8_t>(len));
    } else {
      if (len > kMaxU32) refuse("object too big");
      put_u8(data_, kCodeString32);
      put_u32(data_, static_cast<std::uint32_t>(len));
    }
    data_ += bytes;
    grow(1 + (len + 4) / 4, 1 + (len + 8) / 8);
    number(object);
  }

  void encode_object(const Object* object, const Double& d) {
    put_u8(data_, kCodeDouble);
    put_double(d.value);
    grow(3, 2);
    number(object);
  }

  void encode_object(const Object* object, const DoubleArray& array) {
    const std::uint64_t n = array.values.size();
    if (n <= 0xFF) {
      put_u8(data_, kCodeDoubleArray8);
      put_u8(data_, static_cast<std::uint8_t>(n));
    } else {
      if (n > kMaxU32) refuse("object too big");
      put_u8(data_, kCodeDoubleArray32);
      put_u32(data_, static_cast<std::uint32_t>(n));
    }
    for (double d : array.values) put_double(d);
    grow(1 + 2 * n, 1 + n);
    number(object);
  }

  void encode_object(const Object* object, const Custom& custom) {
    if (!custom.serialize) refuse("abstract value (Custom)");
    const CustomPayload payload = custom.serialize();
    put_u8(data_, kCodeCustom);
    data_ += custom.identifier;
    put_u8(data_, 0);
    data_ += payload.bytes;
    grow(2 + (payload.size_32 + 3) / 4, 2 + (payload.size_64 + 7) / 8);
    number(object);
  }

  void encode_object(const Object*, const Function&) { refuse("functional value"); }

  const Options options_;
  std::string data_;
  std::uint64_t objects_ = 0;
  std::uint64_t size_32_ = 0;
  std::uint64_t size_64_ = 0;
  std::unordered_map<const Object*, std::uint64_t> numbers_;
  std::vector<const Value*> pending_;
};

}  // namespace

std::string encode_value(const Value& value, const Options& options) {
  Encoder encoder(options);
  encoder.encode(value);
  return encoder.finish();
}

void output_value(OutputChannel& out, const Value& value, const Options& options) {
  const std::string bytes = encode_value(value, options);
  out.write(bytes);
}

}  // namespace codepages::Serialized
