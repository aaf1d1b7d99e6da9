// Ref<T>: a counted handle to an immutable object in the small-object pool.
//
// Tree nodes, range entries and value objects are copied and dropped
// millions of times in a run. std::shared_ptr counts with atomic
// (lock-prefixed) instructions whenever the C library reports threads, which
// it always does, and keeps a separate control block. A Ref keeps a plain
// count in front of the object, in the same pooled block, and counts with
// ordinary increments.
//
// Rules:
//  1. One thread at a time. The counts are not atomic: a Ref and every copy
//     of it must be used on one thread only, or on threads ordered one after
//     the other (the generator builds each code page on a thread of its own,
//     and nothing is shared between code pages).
//  2. make_ref<T>(args...) builds the object in place, count 1; the last
//     handle to go destroys it and gives its block back to the pool.
//  3. A Ref<T> converts to a Ref<const T> (same object, one more count);
//     identity is the object's address, as get() reports it.
//  4. Destroying an object releases the handles it holds, recursively.
//  5. Each object has a spare word, `mark()`, that one user at a time may
//     set through any handle, even to a const object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "codepages/small_objects.h"

namespace codepages {

template <typename T>
class Ref;

namespace detail {

// The count and the object in one pooled block.
template <typename T>
struct RefBox {
  template <typename... Args>
  explicit RefBox(Args&&... args)
    requires std::is_aggregate_v<T>
      : value{std::forward<Args>(args)...} {}
  template <typename... Args>
  explicit RefBox(Args&&... args)
    requires(!std::is_aggregate_v<T>)
      : value(std::forward<Args>(args)...) {}

  std::uint32_t count = 1;
  std::uint32_t mark = 0;  // See Ref::mark (in what would be padding).
  T value;
};

}  // namespace detail

/// A shared handle to one object, or to nothing.
template <typename T>
class Ref {
  using Plain = std::remove_const_t<T>;
  using Box = detail::RefBox<Plain>;

 public:
  /// A handle to nothing.
  Ref() noexcept = default;
  Ref(std::nullptr_t) noexcept {}  // NOLINT: converts like a null pointer.
  Ref(const Ref& other) noexcept : box_(other.box_) { retain(); }
  Ref(Ref&& other) noexcept : box_(std::exchange(other.box_, nullptr)) {}
  /// A Ref<const T> from a Ref<T>.
  template <typename U>
    requires(std::is_same_v<const U, T> && !std::is_same_v<U, T>)
  Ref(const Ref<U>& other) noexcept : box_(other.box_) {  // NOLINT: like a pointer.
    retain();
  }
  ~Ref() { release(); }

  Ref& operator=(const Ref& other) noexcept {
    Box* old = box_;
    box_ = other.box_;
    retain();
    release(old);
    return *this;
  }
  Ref& operator=(Ref&& other) noexcept {
    if (this != &other) {
      Box* old = std::exchange(box_, std::exchange(other.box_, nullptr));
      release(old);
    }
    return *this;
  }

  /// The object, or nullptr.
  T* get() const noexcept { return box_ ? &box_->value : nullptr; }
  T& operator*() const noexcept { return box_->value; }
  T* operator->() const noexcept { return &box_->value; }
  explicit operator bool() const noexcept { return box_ != nullptr; }
  /// How many handles share the object (0 for a handle to nothing).
  std::uint32_t use_count() const noexcept { return box_ ? box_->count : 0; }

  /// A word kept with the object for one user at a time to note something
  /// about it (the value builder notes where it keeps the object's value).
  /// Starts as 0; changing it does not change the object. Not for nothing.
  std::uint32_t& mark() const noexcept { return box_->mark; }

  /// Drops the object (if any), leaving a handle to nothing.
  void reset() noexcept { release(std::exchange(box_, nullptr)); }

  // For holders that pack a handle into a word with other uses (Value):
  // the address of the object's block, 8-byte aligned, 0 for nothing.

  /// Gives up this handle (leaving a handle to nothing) and returns its raw word.
  [[nodiscard]] std::uintptr_t into_raw() && noexcept {
    return reinterpret_cast<std::uintptr_t>(std::exchange(box_, nullptr));
  }
  /// Takes over a handle given up by into_raw().
  static Ref from_raw(std::uintptr_t raw) noexcept { return Ref(reinterpret_cast<Box*>(raw)); }
  /// The object of a raw word that is not 0.
  static T* object_of_raw(std::uintptr_t raw) noexcept { return &reinterpret_cast<Box*>(raw)->value; }
  /// The count of a raw word that is not 0.
  static std::uint32_t use_count_of_raw(std::uintptr_t raw) noexcept {
    return reinterpret_cast<Box*>(raw)->count;
  }
  /// One more handle for a raw word that is not 0 (the holder keeps two raw words).
  static void retain_raw(std::uintptr_t raw) noexcept { ++reinterpret_cast<Box*>(raw)->count; }
  /// Drops the handle of a raw word that is not 0.
  static void release_raw(std::uintptr_t raw) noexcept { release(reinterpret_cast<Box*>(raw)); }

  friend bool operator==(const Ref& a, const Ref& b) noexcept { return a.box_ == b.box_; }
  friend bool operator==(const Ref& a, std::nullptr_t) noexcept { return a.box_ == nullptr; }

 private:
  template <typename U>
  friend class Ref;
  template <typename U, typename... Args>
  friend Ref<U> make_ref(Args&&... args);

  explicit Ref(Box* box) noexcept : box_(box) {}

  void retain() const noexcept {
    if (box_) ++box_->count;
  }
  void release() noexcept { release(box_); }
  static void release(Box* box) noexcept {
    if (box && --box->count == 0) {
      box->~Box();
      small_deallocate(box, sizeof(Box), alignof(Box));
    }
  }

  Box* box_ = nullptr;
};

/// A new T built from args (braces for aggregates, parentheses otherwise), count 1.
template <typename T, typename... Args>
Ref<T> make_ref(Args&&... args) {
  using Box = typename Ref<T>::Box;
  void* memory = small_allocate(sizeof(Box), alignof(Box));
  try {
    return Ref<T>(::new (memory) Box(std::forward<Args>(args)...));
  } catch (...) {
    small_deallocate(memory, sizeof(Box), alignof(Box));
    throw;
  }
}

}  // namespace codepages
