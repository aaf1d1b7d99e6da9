#include "codepages/small_objects.h"

#include <sys/mman.h>

namespace codepages {
namespace {

// One slab is one huge page where the system has them (see refill).
constexpr std::size_t kSlabBytes = std::size_t{2} << 20;

// The pool behind the std::pmr interface, for containers and make_small.
class SmallObjectResource final : public std::pmr::memory_resource {
 private:
  void* do_allocate(std::size_t bytes, std::size_t alignment) override {
    return small_allocate(bytes, alignment);
  }
  void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override {
    small_deallocate(p, bytes, alignment);
  }
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
    return this == &other;
  }
};

}  // namespace

void SmallObjectPool::refill() {
  // Aligned to its size and advised as huge: where the system grants huge
  // pages on request, the slab then costs one page fault instead of 512 (page
  // faults were a tenth of a run). Only advice: without it, nothing changes.
  slab_ = static_cast<std::byte*>(::operator new(kSlabBytes, std::align_val_t{kSlabBytes}));
  ::madvise(slab_, kSlabBytes, MADV_HUGEPAGE);
  slab_left_ = kSlabBytes;
}

std::pmr::memory_resource& small_object_memory() {
  static SmallObjectResource& resource = *new SmallObjectResource();
  return resource;
}

}  // namespace codepages
