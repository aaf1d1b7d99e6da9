// IdentityTable<V>: a map from object addresses to values, for the value
// builder and the writer, which look up every object they meet by identity.
//
// Open addressing with linear probing in one array of slots: a lookup hashes
// the address and walks adjacent slots, with no node per entry and no
// pointer to follow. The table doubles when it would be more than 3/4 full,
// which moves the entries: a pointer from find() or claim() stays valid only
// until the next claim(). Entries are never removed. The null address is the
// mark of a free slot and cannot be a key.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace codepages {

template <typename V>
class IdentityTable {
 public:
  /// A table with room for `expected` entries before it first grows.
  explicit IdentityTable(std::size_t expected = 0) {
    rebuild(std::bit_ceil(std::max<std::size_t>(16, expected + expected / 3)));
  }

  /// The value entered for `key`, or nullptr.
  V* find(const void* key) {
    Slot& slot = probe(key);
    return slot.key == nullptr ? nullptr : &slot.value;
  }

  /// The value for `key` and whether it was entered just now (as V{}).
  std::pair<V*, bool> claim(const void* key) {
    Slot* slot = &probe(key);
    if (slot->key != nullptr) return {&slot->value, false};
    if (4 * (size_ + 1) > 3 * slots_.size()) {
      rebuild(2 * slots_.size());
      slot = &probe(key);
    }
    slot->key = key;
    ++size_;
    return {&slot->value, true};
  }

  /// How many keys are entered.
  std::size_t size() const { return size_; }

 private:
  struct Slot {
    const void* key = nullptr;
    V value{};
  };

  // The slot holding key, or the free slot where it would go.
  Slot& probe(const void* key) {
    // Addresses are multiples of 8 and nearby: mix the bits (Fibonacci hashing).
    const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key));
    std::size_t i = static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15u) >> shift_);
    while (slots_[i].key != nullptr && slots_[i].key != key) i = (i + 1) & mask_;
    return slots_[i];
  }

  void rebuild(std::size_t capacity) {
    std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(capacity));
    mask_ = capacity - 1;
    shift_ = 64 - std::countr_zero(capacity);
    for (Slot& s : old) {
      if (s.key != nullptr) probe(s.key) = std::move(s);
    }
  }

  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  int shift_ = 64;
  std::size_t size_ = 0;
};

}  // namespace codepages
