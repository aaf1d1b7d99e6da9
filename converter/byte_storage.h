// Owned storage for a byte buffer that grows.
//
// A buffer that doubles as it fills, for a line or a look-ahead of a hundred
// megabytes, would otherwise copy everything it holds at each step into
// fresh pages. Grown with realloc instead, a large buffer keeps its pages
// and is only remapped to a larger place by the system, so growing costs
// no copy and each page is first touched once. Small buffers grow the same
// way, at the price of a copy, as with any allocation.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>


namespace Lexer {

/// A block of bytes from the C heap, moved and freed with its owner.
class ByteStorage {
 public:
  ByteStorage() = default;
  ByteStorage(ByteStorage&& other) noexcept : data_(std::exchange(other.data_, nullptr)) {}
  ByteStorage& operator=(ByteStorage&& other) noexcept {
    if (this != &other) {
      std::free(data_);
      data_ = std::exchange(other.data_, nullptr);
    }
    return *this;
  }
  ByteStorage(const ByteStorage&) = delete;
  ByteStorage& operator=(const ByteStorage&) = delete;
  ~ByteStorage() { std::free(data_); }

  char* get() const { return data_; }
  char& operator[](std::size_t i) const { return data_[i]; }

  /// Makes the block `capacity` bytes, keeping the first ones (as many as
  /// both sizes hold). On failure throws std::bad_alloc and the block stays.
  void resize(std::size_t capacity) {
    void* grown = std::realloc(data_, capacity > 0 ? capacity : 1);
    if (grown == nullptr) throw std::bad_alloc();
    data_ = static_cast<char*>(grown);
  }

 private:
  char* data_ = nullptr;
};

}  // namespace Lexer
