// Serialized: the in-memory values that the value writer turns into bytes.
//
// A Value is either an integer (no identity, written wherever it occurs) or a
// reference to an Object. Objects have identity: two Values denote the same
// object when they hold the same pointer, not when the objects merely hold
// equal contents. The writer stores an object reached twice once and refers
// back to it afterwards.
//
// Object kinds:
//   Block        a tag 0..255 and fields; a block without fields has no
//                identity of its own and is written in full every time
//   std::string  a byte string (any bytes)
//   Double       one IEEE 754 binary64 number
//   DoubleArray  a sequence of doubles
//   Custom       a kind with its own identifier and serializer
//   Function     a reference to program code, which the writer refuses
// A Value that refers to no object at all (a null reference) stands for
// memory outside the value heap; the writer refuses it as well.
//
// Objects are built complete and then shared read-only. The one exception is
// a cycle, which needs a block that refers to itself: build it through
// `make_mutable_block` and fill the fields afterwards; the creator must break
// the cycle again (clear a field) for the memory to be freed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace codepages::Serialized {

struct Object;

/// An integer or a reference to an object.
class Value {
 public:
  /// The integer 0.
  Value() = default;
  /// An integer (the writer accepts only 31-bit ones).
  static Value integer(std::int64_t n) {
    Value v;
    v.integer_ = n;
    return v;
  }
  /// A reference to an object (nullptr makes the reference to no object).
  static Value object(std::shared_ptr<const Object> object) {
    Value v;
    v.object_ = std::move(object);
    v.is_object_ = true;
    return v;
  }

  /// Whether this is an integer.
  bool is_integer() const { return !is_object_; }
  /// The integer; 0 for an object reference.
  std::int64_t as_integer() const { return integer_; }
  /// The object referred to, or nullptr for an integer or a null reference.
  const Object* as_object() const { return object_.get(); }
  /// The shared handle of the object (empty for an integer).
  const std::shared_ptr<const Object>& shared() const { return object_; }

 private:
  std::int64_t integer_ = 0;
  std::shared_ptr<const Object> object_;
  bool is_object_ = false;
};

/// A block: a tag and an ordered sequence of fields.
struct Block {
  std::uint8_t tag = 0;       ///< 0..255.
  std::vector<Value> fields;  ///< The fields, in order.
};

/// One binary64 number.
struct Double {
  double value = 0;  ///< The number.
};

/// A sequence of binary64 numbers.
struct DoubleArray {
  std::vector<double> values;  ///< The elements, in order.
};

/// What a custom value's serializer produces.
struct CustomPayload {
  std::string bytes;          ///< The payload, written as is.
  std::uint64_t size_32 = 0;  ///< Bytes a 32-bit reader needs for the payload.
  std::uint64_t size_64 = 0;  ///< Bytes a 64-bit reader needs for the payload.
};

/// A value of a kind that brings its own identifier and serializer.
struct Custom {
  std::string identifier;                    ///< Written with a terminating 0 byte.
  std::function<CustomPayload()> serialize;  ///< Empty: the kind cannot be written.
};

/// A reference to program code.
struct Function {};

/// Any object with identity.
struct Object {
  std::variant<Block, std::string, Double, DoubleArray, Custom, Function> content;  ///< The kind.
};

/// A new block object with the given tag and fields.
Value make_block(std::uint8_t tag, std::vector<Value> fields);
/// A new byte string object.
Value make_string(std::string bytes);
/// A new double object.
Value make_double(double value);
/// A new double array object.
Value make_double_array(std::vector<double> values);
/// A new custom object.
Value make_custom(std::string identifier, std::function<CustomPayload()> serialize);
/// A new function reference.
Value make_function();

/// A block whose fields may still be set (for cycles); see the file comment.
std::shared_ptr<Object> make_mutable_block(std::uint8_t tag, std::size_t size);
/// The fields of a block made by make_mutable_block.
std::vector<Value>& mutable_fields(Object& block);

}  // namespace codepages::Serialized
