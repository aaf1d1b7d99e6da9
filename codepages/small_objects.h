// Fast storage for the generator's many small objects.
//
// Building the range maps makes and drops hundreds of thousands of tree
// nodes and range entries, and turning them into values makes tens of
// thousands more objects; through the general-purpose heap, allocation and
// freeing were about half of the generator's work. The pool hands out
// fixed-size blocks from free lists carved out of large slabs, so that a
// block freed by one insertion is reused by the next at the cost of a few
// instructions. `small_allocate`/`small_deallocate` are its direct entry
// points (used by Ref, see ref.h); `small_object_memory()` is the same pool
// as a std::pmr resource, and make_small<T>() a std::shared_ptr made in it.
//
// Design:
//  1. Blocks come in size classes of kSmallGranule bytes up to
//     kSmallLargest; larger requests, and alignments above the granule, go
//     to the ordinary heap.
//  2. Freed blocks go back to their class's free list; slabs are never
//     returned. The pool is never destroyed (it has no destructor at all),
//     so objects that live until the end of the run (the structures built at
//     start-up) stay valid through static destruction.
//  3. One pool per thread, and nothing here locks: a thread allocates from
//     and frees into its own pool. A block may be freed on another thread
//     than the one that made it (once the two are ordered, as by a join):
//     it then joins that thread's free list. A thread's slabs outlive it.
//  4. Slabs are 2 MiB, aligned to 2 MiB and advised as huge pages.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <memory_resource>
#include <new>
#include <type_traits>
#include <utility>

namespace codepages {

/// Size classes are multiples of this; also the largest pooled alignment.
inline constexpr std::size_t kSmallGranule = 8;
/// The largest pooled request in bytes.
inline constexpr std::size_t kSmallLargest = 256;

/// The free lists and the current slab (see the file comment).
class SmallObjectPool {
 public:
  /// Whether a request of this size and alignment is served by the pool.
  static constexpr bool pooled(std::size_t bytes, std::size_t alignment) {
    return bytes <= kSmallLargest && alignment <= kSmallGranule;
  }

  /// A block of at least `bytes` (pooled sizes only).
  void* allocate(std::size_t bytes) {
    const std::size_t c = size_class(bytes);
    if (FreeBlock* block = free_[c]) {
      free_[c] = block->next;
      return block;
    }
    const std::size_t size = c * kSmallGranule;
    if (slab_left_ < size) refill();
    void* block = slab_;
    slab_ += size;
    slab_left_ -= size;
    return block;
  }

  /// Gives back a block from allocate(bytes) with the same `bytes`.
  void deallocate(void* p, std::size_t bytes) {
    const std::size_t c = size_class(bytes);
    free_[c] = ::new (p) FreeBlock{free_[c]};
  }

 private:
  struct FreeBlock {
    FreeBlock* next;
  };
  static constexpr std::size_t size_class(std::size_t bytes) {
    return (bytes + kSmallGranule - 1) / kSmallGranule;
  }
  void refill();  // A new slab; the rest of the old one is left unused.

  std::array<FreeBlock*, kSmallLargest / kSmallGranule + 1> free_{};
  std::byte* slab_ = nullptr;
  std::size_t slab_left_ = 0;
};

/// The calling thread's pool: constant-initialised, trivially destructible.
constinit inline thread_local SmallObjectPool small_object_pool;

/// `bytes` of storage aligned for any object of at most that size.
inline void* small_allocate(std::size_t bytes, std::size_t alignment) {
  if (!SmallObjectPool::pooled(bytes, alignment)) {
    return ::operator new(bytes, std::align_val_t{alignment});
  }
  return small_object_pool.allocate(bytes);
}

/// Frees storage from small_allocate(bytes, alignment).
inline void small_deallocate(void* p, std::size_t bytes, std::size_t alignment) {
  if (!SmallObjectPool::pooled(bytes, alignment)) {
    ::operator delete(p, std::align_val_t{alignment});
    return;
  }
  small_object_pool.deallocate(p, bytes);
}

/// A stateless allocator over small_allocate, for containers of pooled storage.
template <typename T>
struct SmallAllocator {
  using value_type = T;
  SmallAllocator() noexcept = default;
  template <typename U>
  SmallAllocator(const SmallAllocator<U>&) noexcept {}  // NOLINT: rebinding.
  T* allocate(std::size_t n) {
    if (n > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(small_allocate(n * sizeof(T), alignof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { small_deallocate(p, n * sizeof(T), alignof(T)); }
  template <typename U>
  bool operator==(const SmallAllocator<U>&) const noexcept {
    return true;
  }
};

/// The pool as a std::pmr resource (never destroyed).
std::pmr::memory_resource& small_object_memory();

/// std::make_shared<T>(args...) with the control block and T in a pooled block.
/// Aggregates are built in place where the compiler can initialise an
/// aggregate from parentheses; elsewhere (clang 14, which builds the fuzz
/// targets) they are built with braces and moved into the block.
template <typename T, typename... Args>
std::shared_ptr<T> make_small(Args&&... args) {
  std::pmr::polymorphic_allocator<T> alloc(&small_object_memory());
#if !defined(__cpp_aggregate_paren_init)
  using Plain = std::remove_cv_t<T>;
  if constexpr (std::is_aggregate_v<Plain>) {
    return std::allocate_shared<T>(alloc, Plain{std::forward<Args>(args)...});
  } else {
    return std::allocate_shared<T>(alloc, std::forward<Args>(args)...);
  }
#else
  return std::allocate_shared<T>(alloc, std::forward<Args>(args)...);
#endif
}

}  // namespace codepages
