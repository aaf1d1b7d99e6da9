// Fast storage for the generator's many small shared objects.
//
// Building the range maps makes and drops hundreds of thousands of tree
// nodes and range entries, and turning them into values makes tens of
// thousands more objects; through the general-purpose heap, allocation and
// freeing were about half of the generator's work. make_small<T>() makes the
// same std::shared_ptr, but takes the memory from free lists of fixed-size
// blocks carved out of large slabs, so that a block freed by one insertion is
// reused by the next at the cost of a few instructions.
//
// Design:
//  1. Blocks come in size classes of kGranule bytes up to kLargest; larger
//     requests, and alignments above kGranule, go to the ordinary heap.
//  2. Freed blocks go back to their class's free list; slabs are never
//     returned. The resource is never destroyed, so objects that live until
//     the end of the run (the structures built at start-up) stay valid
//     through static destruction.
//  3. One thread: the program runs on a single thread and nothing here locks.
#pragma once

#include <cstddef>
#include <memory>
#include <memory_resource>
#include <type_traits>
#include <utility>

namespace codepages {

/// The process-wide resource behind make_small (never destroyed).
std::pmr::memory_resource& small_object_memory();

/// std::make_shared<T>(args...) with the control block and T in a pooled block.
/// Aggregates (tree nodes, range entries, value objects) are built in place
/// where the compiler can initialise an aggregate from parentheses; elsewhere
/// (clang 14, which builds the fuzz targets) they are built with braces and
/// moved into the block.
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
