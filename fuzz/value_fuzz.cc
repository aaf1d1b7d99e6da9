// Fuzzes the value writer and the test reader as a round trip on arbitrary
// value graphs, with shared objects and cycles.
//
// Input: a program that builds a pool of values, one opcode byte and its
// argument bytes at a time (a missing byte reads as 0): integers, strings,
// doubles, double arrays, empty blocks, blocks whose fields are earlier pool
// values (so objects are shared), blocks whose fields are filled at the end
// from the whole pool (so cycles arise), and now and then a value the format
// refuses, and blocks of hundreds of fresh objects (for long back
// references). The root is a block of the last few pool values.
//
// Checked per input:
//   * a value holding something unwritable is refused with one of the
//     writer's own messages, and the value is left as it was;
//   * otherwise the bytes read back into a graph of the same shape: same
//     kinds, tags, fields, bytes and numbers, and the same sharing - an
//     object reached twice is one object after reading, and distinct
//     objects stay distinct (empty blocks have no identity and are exempt);
//   * the header's length, object count and sizes equal what the reader
//     recounts;
//   * encoding the same value again, and encoding what was read, give the
//     same bytes;
//   * without sharing (acyclic values of bounded expanded size only), the
//     object count is 0, no back reference occurs, and the graph read back
//     has the same shape.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "codepages/errors.h"
#include "codepages/output_value.h"
#include "codepages/testing/value_reader.h"
#include "codepages/value.h"

namespace {

namespace Serialized = codepages::Serialized;
using Serialized::Value;

void check(bool ok) {
  if (!ok) std::abort();
}

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool done() const { return pos_ >= size_; }
  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::uint64_t bytes(int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | byte();
    return v;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

bool is_empty_block(const Serialized::Object* o) {
  const auto* b = std::get_if<Serialized::Block>(&o->content);
  return b != nullptr && b->fields.empty();
}

// Compares an original graph with the one read back.
class ShapeCheck {
 public:
  explicit ShapeCheck(bool sharing) : sharing_(sharing) {}

  void same(const Value& a, const Value& b) {
    std::vector<std::pair<const Value*, const Value*>> todo = {{&a, &b}};
    while (!todo.empty()) {
      auto [x, y] = todo.back();
      todo.pop_back();
      check(x->is_integer() == y->is_integer());
      if (x->is_integer()) {
        check(x->as_integer() == y->as_integer());
        continue;
      }
      const Serialized::Object* ox = x->as_object();
      const Serialized::Object* oy = y->as_object();
      check(ox != nullptr && oy != nullptr);
      check(ox->content.index() == oy->content.index());
      if (sharing_ && !is_empty_block(ox)) {
        auto [it, fresh] = seen_.emplace(ox, oy);
        check(it->second == oy);
        if (!fresh) continue;
        check(images_.insert(oy).second);  // distinct objects stay distinct
      }
      if (const auto* bx = std::get_if<Serialized::Block>(&ox->content)) {
        const auto& by = std::get<Serialized::Block>(oy->content);
        check(bx->tag == by.tag && bx->fields.size() == by.fields.size());
        for (std::size_t i = 0; i < bx->fields.size(); ++i) todo.push_back({&bx->fields[i], &by.fields[i]});
      } else if (const auto* sx = std::get_if<std::string>(&ox->content)) {
        check(*sx == std::get<std::string>(oy->content));
      } else if (const auto* dx = std::get_if<Serialized::Double>(&ox->content)) {
        check(std::bit_cast<std::uint64_t>(dx->value) ==
              std::bit_cast<std::uint64_t>(std::get<Serialized::Double>(oy->content).value));
      } else if (const auto* ax = std::get_if<Serialized::DoubleArray>(&ox->content)) {
        const auto& ay = std::get<Serialized::DoubleArray>(oy->content);
        check(ax->values.size() == ay.values.size());
        check(ax->values.empty() ||
              std::memcmp(ax->values.data(), ay.values.data(), ax->values.size() * sizeof(double)) == 0);
      } else {
        check(false);  // no other kind is ever read back
      }
    }
  }

 private:
  bool sharing_;
  std::unordered_map<const Serialized::Object*, const Serialized::Object*> seen_;
  std::unordered_set<const Serialized::Object*> images_;
};

// Whether the value is acyclic with at most `budget` objects when expanded.
bool small_tree(const Value& v, std::uint64_t& budget, std::unordered_set<const void*>& path) {
  if (v.is_integer() || v.as_object() == nullptr) return true;
  if (budget == 0) return false;
  --budget;
  const auto* b = std::get_if<Serialized::Block>(&v.as_object()->content);
  if (b == nullptr) return true;
  if (!path.insert(v.as_object()).second) return false;  // a cycle
  for (const Value& f : b->fields) {
    if (!small_tree(f, budget, path)) return false;
  }
  path.erase(v.as_object());
  return true;
}

const std::unordered_set<std::string>& refusals() {
  static const std::unordered_set<std::string> all = {
      "output_value: integer out of range",
      "output_value: functional value",
      "output_value: abstract value (Abstract)",
      "output_value: abstract value (Custom)",
      "output_value: abstract value (outside heap)",
      "output_value: block too big",
  };
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in(data, size);
  std::vector<Value> pool;
  std::vector<std::pair<std::shared_ptr<Serialized::Object>, std::vector<std::uint8_t>>> cyclic;
  bool unwritable = false;  // a value the writer must refuse is in the pool
  bool custom = false;      // a custom value, which the reader cannot decode
  auto pick = [&](std::uint8_t b) { return pool.empty() ? Value::integer(b) : pool[b % pool.size()]; };

  while (!in.done() && pool.size() < 512) {
    const std::uint8_t op = in.byte();
    switch (op % 13) {
      case 0: {  // a 31-bit integer, edges likely
        const auto raw = static_cast<std::uint32_t>(in.bytes(4));
        const std::int64_t n = static_cast<std::int32_t>(raw << 1) >> 1;
        pool.push_back(Value::integer(n));
        break;
      }
      case 1: {  // a string; lengths around 31, 32, 255 and 256 matter
        std::size_t len = in.byte();
        if (op & 0x80) len += 200;
        std::string s;
        for (std::size_t i = 0; i < len && !in.done(); ++i) s.push_back(static_cast<char>(in.byte()));
        if (op & 0x40) s.resize(len, 'x');
        pool.push_back(Serialized::make_string(std::move(s)));
        break;
      }
      case 2:
      case 3: {  // a block of earlier values
        const std::uint8_t tag = in.byte();
        std::size_t n = in.byte() % 10;
        if (op & 0x80) n = 250 + in.byte() % 12;
        std::vector<Value> fields;
        for (std::size_t i = 0; i < n; ++i) fields.push_back(pick(in.byte()));
        if (tag == 251 && n > 0) unwritable = true;  // opaque; refused unless empty
        pool.push_back(Serialized::make_block(tag, std::move(fields)));
        break;
      }
      case 4: {  // a block whose fields are chosen from the final pool: cycles
        std::uint8_t tag = in.byte();
        if (tag == 251) tag = 0;
        const std::size_t n = 1 + in.byte() % 4;
        auto block = Serialized::make_mutable_block(tag, n);
        std::vector<std::uint8_t> choices;
        for (std::size_t i = 0; i < n; ++i) choices.push_back(in.byte());
        cyclic.emplace_back(block, choices);
        pool.push_back(Value::object(block));
        break;
      }
      case 5: {  // a double from raw bits (NaNs and infinities included)
        pool.push_back(Serialized::make_double(std::bit_cast<double>(in.bytes(8))));
        break;
      }
      case 6: {  // a double array
        std::size_t n = in.byte() % 8;
        if (op & 0x80) n = 250 + in.byte() % 12;
        std::vector<double> values;
        for (std::size_t i = 0; i < n; ++i) values.push_back(static_cast<double>(in.byte()) / 3);
        pool.push_back(Serialized::make_double_array(std::move(values)));
        break;
      }
      case 7: {  // an empty block
        pool.push_back(Serialized::make_block(in.byte(), {}));
        break;
      }
      case 8:  // the same object once more
      case 9: {
        pool.push_back(pick(in.byte()));
        break;
      }
      case 10: {  // a custom value, with or without a serializer
        const bool serializable = in.byte() & 1;
        if (serializable) {
          custom = true;
          pool.push_back(Serialized::make_custom("_c", [] {
            return Serialized::CustomPayload{std::string("\x01\x02\x03", 3), 3, 3};
          }));
        } else {
          unwritable = true;
          pool.push_back(Serialized::make_custom("_n", {}));
        }
        break;
      }
      case 12: {  // a block of many fresh objects, so back references grow long
        const std::size_t n = 1 + 2 * std::size_t{in.byte()};
        std::vector<Value> fields;
        for (std::size_t i = 0; i < n; ++i) {
          fields.push_back((op & 0x80) ? Serialized::make_block(0, {Value::integer(static_cast<std::int64_t>(i))})
                                       : Serialized::make_string(std::string(1, static_cast<char>(i))));
        }
        pool.push_back(Serialized::make_block(0, std::move(fields)));
        break;
      }
      case 11: {  // something the format refuses
        unwritable = true;
        switch (in.byte() % 4) {
          case 0:
            pool.push_back(Serialized::make_function());
            break;
          case 1:
            pool.push_back(Value::object(nullptr));
            break;
          case 2:
            pool.push_back(Value::integer(std::int64_t{1} << 30));
            break;
          default:
            pool.push_back(Value::integer(-(std::int64_t{1} << 30) - 1));
            break;
        }
        break;
      }
    }
  }
  for (auto& [block, choices] : cyclic) {
    auto& fields = Serialized::mutable_fields(*block);
    for (std::size_t i = 0; i < fields.size(); ++i) fields[i] = pick(choices[i]);
  }
  std::vector<Value> last(pool.end() - std::min<std::size_t>(pool.size(), 4), pool.end());
  const Value root = Serialized::make_block(0, last);

  // Only values reachable from the root count for refusals.
  std::string bytes;
  bool refused = false;
  try {
    bytes = Serialized::encode_value(root);
  } catch (const codepages::InvalidArgument& e) {
    check(refusals().count(e.text()) == 1);
    check(unwritable);
    refused = true;
  }

  if (!refused) {
    check(Serialized::encode_value(root) == bytes);
    if (!custom) {
      const codepages::testing::DecodedValue decoded = codepages::testing::read_value(bytes);
      check(decoded.header.magic == Serialized::kMagicNumber);
      check(decoded.header.length == bytes.size() - Serialized::kHeaderSize);
      check(decoded.header.objects == decoded.objects);
      check(decoded.header.size_32 == decoded.size_32);
      check(decoded.header.size_64 == decoded.size_64);
      ShapeCheck(true).same(root, decoded.root);
      check(Serialized::encode_value(decoded.root) == bytes);

      std::uint64_t budget = 4096;
      std::unordered_set<const void*> path;
      if (small_tree(root, budget, path)) {
        const std::string flat = Serialized::encode_value(root, {.no_sharing = true});
        const codepages::testing::DecodedValue expanded = codepages::testing::read_value(flat);
        check(expanded.header.objects == 0);
        check(expanded.back_references == 0);
        check(expanded.header.size_32 == expanded.size_32);
        check(expanded.header.size_64 == expanded.size_64);
        ShapeCheck(false).same(root, expanded.root);
      }
    }
  }
  // The value is unchanged by the writer: writing it once more, refused or
  // not, gives the same outcome.
  try {
    const std::string again = Serialized::encode_value(root);
    check(!refused && again == bytes);
  } catch (const codepages::InvalidArgument&) {
    check(refused);
  }

  for (auto& [block, choices] : cyclic) Serialized::mutable_fields(*block).clear();
  return 0;
}
