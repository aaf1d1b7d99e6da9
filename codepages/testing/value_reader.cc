/*
 * Decodes the value format into a graph, using a bounds-checked cursor for the bytes and an
 * explicit stack of slots still to be filled. Each item read fills the slot on top of the stack,
 * and a block with fields pushes its own slots. Objects are numbered as they appear, and back
 * references count backwards through that numbering. The object and size totals are recomputed
 * along the way, for the caller to compare with the header. The result keeps writable handles to
 * its blocks so that its destructor can break cycles.
 */
#include "codepages/testing/value_reader.h"

#include <bit>
#include <stdexcept>
#include <string>

namespace codepages::testing {

namespace {

using Serialized::Value;

// A cursor over bytes it does not own. Integers are read with the high byte first, doubles with
// the low byte first.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  bool at_end() const { return pos_ == bytes_.size(); }
  std::size_t pos() const { return pos_; }

  [[noreturn]] void fail(const std::string& what) const {
    throw std::runtime_error("read_value: " + what + " at offset " + std::to_string(pos_));
  }
  std::uint8_t u8() {
    if (pos_ >= bytes_.size()) fail("unexpected end");
    return static_cast<std::uint8_t>(bytes_[pos_++]);
  }
  std::uint16_t u16() {
    // The high byte needs its own statement, because the operands of | have no fixed evaluation
    // order. Bytes 12 34 give 0x1234.
    const std::uint16_t high = u8();
    return static_cast<std::uint16_t>((high << 8) | u8());
  }
  std::uint32_t u32() {
    const std::uint32_t high = u16();
    return (high << 16) | u16();
  }
  std::string take(std::uint64_t n) {
    // Comparing with the bytes left avoids the overflow that pos_ + n could have. pos_ never
    // passes the end, so the subtraction cannot wrap.
    if (n > bytes_.size() - pos_) fail("unexpected end");
    std::string out(bytes_.substr(pos_, n));
    pos_ += n;
    return out;
  }
  double f64le() {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= std::uint64_t{u8()} << (8 * i);
    return std::bit_cast<double>(bits);
  }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

}  // namespace

DecodedValue::~DecodedValue() {
  // Blocks in a cycle hold each other's handles and would never reach a count of zero. A Value
  // copied out of the graph therefore finds its blocks without fields once this object is gone.
  for (auto& block : blocks_) Serialized::mutable_fields(*block).clear();
}

DecodedValue read_value(std::string_view bytes) {
  DecodedValue out;
  Reader in(bytes);
  out.header.magic = in.u32();
  out.header.length = in.u32();
  out.header.objects = in.u32();
  out.header.size_32 = in.u32();
  out.header.size_64 = in.u32();
  // This is checked after all five fields are read, so input shorter than 20 bytes fails as an
  // unexpected end instead.
  if (out.header.magic != 0x8495A6BE) in.fail("bad magic number");
  if (bytes.size() - in.pos() != out.header.length) in.fail("data length differs from header");

  std::vector<std::shared_ptr<const Serialized::Object>> numbered;
  // Gives the object the next number. The order of these calls must follow the order of items in
  // the data, or back references would resolve to the wrong objects.
  auto keep = [&](Value v) {
    numbered.push_back(v.shared());
    ++out.objects;
    return v;
  };
  auto string_item = [&](std::uint64_t len) {
    // One header word plus the bytes with at least one byte of padding. In 32-bit words, length 3
    // takes 1 + 1 and length 4 takes 1 + 2.
    out.size_32 += 1 + (len + 4) / 4;
    out.size_64 += 1 + (len + 8) / 8;
    return keep(Serialized::make_string(in.take(len)));
  };
  auto doubles_item = [&](std::uint64_t n) {
    std::vector<double> values;
    // The vector grows as elements are read, so a count larger than the data ends in a read
    // failure and not in one huge allocation.
    for (std::uint64_t i = 0; i < n; ++i) values.push_back(in.f64le());
    out.size_32 += 1 + 2 * n;
    out.size_64 += 1 + n;
    return keep(Serialized::make_double_array(std::move(values)));
  };
  auto back_reference = [&](std::uint64_t distance) {
    // Distance 1 is the newest object. With five numbered, distance 5 is the first, and 0 or 6
    // fails.
    if (distance == 0 || distance > numbered.size()) in.fail("bad back reference");
    ++out.back_references;
    return Value::object(numbered[numbered.size() - distance]);
  };

  // A stack in place of recursion lets deeply nested data be read without deep calls. The pointers
  // stay valid because a block's field vector is not resized while reading.
  std::vector<Value*> targets{&out.root};
  while (!targets.empty()) {
    Value* target = targets.back();
    targets.pop_back();
    const std::uint8_t code = in.u8();
    std::uint64_t block_size = 0;
    std::uint8_t block_tag = 0;
    bool is_block = false;
    // Small items fit in the code byte. 0xB3 is a block with tag 3 and 3 fields, 0x45 is the
    // integer 5, and 0x23 starts a string of 3 bytes.
    if (code >= 0x80) {
      is_block = true;
      block_tag = code & 0x0F;
      block_size = (code >> 4) & 0x07;
    } else if (code >= 0x40) {
      *target = Value::integer(code - 0x40);
    } else if (code >= 0x20) {
      *target = string_item(code - 0x20);
    } else {
      switch (code) {
        // The signed casts in these integer cases restore the sign, so the byte 0xFF reads as -1.
        case 0x00:
          *target = Value::integer(static_cast<std::int8_t>(in.u8()));
          break;
        case 0x01:
          *target = Value::integer(static_cast<std::int16_t>(in.u16()));
          break;
        case 0x02:
          *target = Value::integer(static_cast<std::int32_t>(in.u32()));
          break;
        case 0x04:
          *target = back_reference(in.u8());
          break;
        case 0x05:
          *target = back_reference(in.u16());
          break;
        case 0x06:
          *target = back_reference(in.u32());
          break;
        case 0x07:
          *target = doubles_item(in.u32());
          break;
        case 0x08: {
          // The tag is in the low 8 bits and the size starts at bit 10; bits 8 and 9 are ignored.
          // 0x1005 means tag 5 with 4 fields.
          const std::uint32_t word = in.u32();
          is_block = true;
          block_tag = static_cast<std::uint8_t>(word & 0xFF);
          block_size = word >> 10;
          break;
        }
        case 0x09:
          *target = string_item(in.u8());
          break;
        case 0x0A:
          *target = string_item(in.u32());
          break;
        case 0x0C:
          *target = keep(Serialized::make_double(in.f64le()));
          out.size_32 += 3;
          out.size_64 += 2;
          break;
        case 0x0E:
          *target = doubles_item(in.u8());
          break;
        default:
          in.fail("unsupported code " + std::to_string(code));
      }
    }
    if (!is_block) continue;
    // A block without fields gets no number and adds nothing to the sizes, so back reference
    // distances skip it.
    if (block_size == 0) {
      *target = Serialized::make_block(block_tag, {});
      continue;
    }
    // The block is numbered before its fields are read, so a field can refer back to the block
    // that contains it.
    auto block = Serialized::make_mutable_block(block_tag, block_size);
    out.blocks_.push_back(block);
    *target = keep(Value::object(block));
    out.size_32 += 1 + block_size;
    out.size_64 += 1 + block_size;
    auto& fields = Serialized::mutable_fields(*block);
    // Pushed in reverse so that the first field is popped first. Everything below it is read
    // before the second field, which is the order the bytes have.
    for (auto it = fields.rbegin(); it != fields.rend(); ++it) targets.push_back(&*it);
  }
  if (!in.at_end()) in.fail("bytes after the value");
  return out;
}

// An integer and a null reference both give a null object here and so take the throwing path. The
// returned reference is valid while the object lives.
const Serialized::Block& as_block(const Serialized::Value& v) {
  const auto* object = v.as_object();
  const auto* block = object ? std::get_if<Serialized::Block>(&object->content) : nullptr;
  if (!block) throw std::runtime_error("as_block: not a block");
  return *block;
}

const std::string& as_string(const Serialized::Value& v) {
  const auto* object = v.as_object();
  const auto* s = object ? std::get_if<std::string>(&object->content) : nullptr;
  if (!s) throw std::runtime_error("as_string: not a string");
  return *s;
}

}  // namespace codepages::testing
