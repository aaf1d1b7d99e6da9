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
#include <initializer_list>
#include <new>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "codepages/ref.h"
#include "codepages/small_objects.h"

namespace codepages::Serialized {

struct Object;

/// An integer or a reference to an object, in one 8-byte word.
///
/// The reference is a Ref (ref.h): values, like the objects they refer to,
/// belong to one thread. The word holds 2n + 1 for an integer n of up to 63
/// bits; otherwise the raw word of a Ref: to the object (0 for the reference
/// to no object), or, with 2 added, to an integer of 64 bits kept in the
/// pool. Blocks of many fields stay small that way.
class Value {
 public:
  /// The integer 0.
  Value() noexcept = default;
  /// An integer (the writer accepts only 31-bit ones).
  static Value integer(std::int64_t n) {
    Value v;
    if (n >= kLeastInline && n <= kGreatestInline) {
      v.word_ = (static_cast<std::uintptr_t>(n) << 1) | kInlineInteger;
    } else {
      v.word_ = std::move(make_ref<const std::int64_t>(n)).into_raw() | kBoxedInteger;
    }
    return v;
  }
  /// A reference to an object (nullptr makes the reference to no object).
  static Value object(Ref<const Object> object) noexcept {
    Value v;
    v.word_ = std::move(object).into_raw();
    return v;
  }

  Value(const Value& other) noexcept : word_(other.word_) { retain(); }
  Value(Value&& other) noexcept : word_(std::exchange(other.word_, kZero)) {}
  Value& operator=(const Value& other) noexcept {
    const std::uintptr_t old = word_;
    word_ = other.word_;
    retain();
    release(old);
    return *this;
  }
  Value& operator=(Value&& other) noexcept {
    if (this != &other) release(std::exchange(word_, std::exchange(other.word_, kZero)));
    return *this;
  }
  ~Value() { release(word_); }

  /// Whether this is an integer.
  bool is_integer() const { return (word_ & (kInlineInteger | kBoxedInteger)) != 0; }
  /// The integer; 0 for an object reference.
  std::int64_t as_integer() const {
    if (word_ & kInlineInteger) return static_cast<std::int64_t>(word_) >> 1;
    if (word_ & kBoxedInteger) return *Ref<const std::int64_t>::object_of_raw(word_ - kBoxedInteger);
    return 0;
  }
  /// The object referred to, or nullptr for an integer or a null reference.
  const Object* as_object() const {
    return is_integer() || word_ == 0 ? nullptr : Ref<const Object>::object_of_raw(word_);
  }
  /// A handle to the object (a handle to nothing for an integer).
  Ref<const Object> shared() const {
    if (is_integer() || word_ == 0) return nullptr;
    Ref<const Object>::retain_raw(word_);
    return Ref<const Object>::from_raw(word_);
  }
  /// How many handles refer to the object, this one included (0 for an
  /// integer or the reference to no object).
  std::uint32_t use_count() const {
    return is_integer() || word_ == 0 ? 0 : Ref<const Object>::use_count_of_raw(word_);
  }

 private:
  static constexpr std::uintptr_t kInlineInteger = 1;
  static constexpr std::uintptr_t kBoxedInteger = 2;
  static constexpr std::uintptr_t kZero = kInlineInteger;  // The integer 0.
  static constexpr std::int64_t kLeastInline = -(std::int64_t{1} << 62);
  static constexpr std::int64_t kGreatestInline = (std::int64_t{1} << 62) - 1;

  void retain() const noexcept {
    if (word_ & kInlineInteger || word_ == 0) return;
    if (word_ & kBoxedInteger) {
      Ref<const std::int64_t>::retain_raw(word_ - kBoxedInteger);
    } else {
      Ref<const Object>::retain_raw(word_);
    }
  }
  static void release(std::uintptr_t word) noexcept {
    if (word & kInlineInteger || word == 0) return;
    if (word & kBoxedInteger) {
      Ref<const std::int64_t>::release_raw(word - kBoxedInteger);
    } else {
      Ref<const Object>::release_raw(word);
    }
  }

  std::uintptr_t word_ = kZero;
};

/// The fields of a block; their storage comes from the small-object pool.
using Fields = std::vector<Value, SmallAllocator<Value>>;

/// A block: a tag and an ordered sequence of fields.
struct Block {
  std::uint8_t tag = 0;  ///< 0..255.
  Fields fields;         ///< The fields, in order.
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
  /// What the kind brings.
  struct Parts {
    std::string identifier;                    ///< Written with a terminating 0 byte.
    std::function<CustomPayload()> serialize;  ///< Empty: the kind cannot be written.
  };
  /// Kept apart from the object: larger than any other kind, and rare, so
  /// that objects of the common kinds stay small.
  Ref<const Parts> parts;
};

/// A reference to program code.
struct Function {};

/// Any object with identity.
struct Object {
  std::variant<Block, std::string, Double, DoubleArray, Custom, Function> content;  ///< The kind.
};

/// A new block object with the given tag and fields.
Value make_block(std::uint8_t tag, Fields fields);
/// A new block object with the given tag and fields.
Value make_block(std::uint8_t tag, std::initializer_list<Value> fields);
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
Ref<Object> make_mutable_block(std::uint8_t tag, std::size_t size);
/// The fields of a block made by make_mutable_block.
Fields& mutable_fields(Object& block);

}  // namespace codepages::Serialized
