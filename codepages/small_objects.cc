#include "codepages/small_objects.h"

namespace codepages {
namespace {

constexpr std::size_t kSlabBytes = std::size_t{1} << 20;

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
  slab_ = static_cast<std::byte*>(::operator new(kSlabBytes, std::align_val_t{kSmallGranule}));
  slab_left_ = kSlabBytes;
}

std::pmr::memory_resource& small_object_memory() {
  static SmallObjectResource& resource = *new SmallObjectResource();
  return resource;
}

}  // namespace codepages
