#include "codepages/small_objects.h"

#include <array>
#include <new>
#include <vector>

namespace codepages {
namespace {

constexpr std::size_t kGranule = 16;
constexpr std::size_t kLargest = 256;
constexpr std::size_t kSlabBytes = std::size_t{1} << 20;

class SmallObjectResource final : public std::pmr::memory_resource {
 public:
  SmallObjectResource() = default;
  SmallObjectResource(const SmallObjectResource&) = delete;
  SmallObjectResource& operator=(const SmallObjectResource&) = delete;

 private:
  // A freed block, linked into its class's list.
  struct FreeBlock {
    FreeBlock* next;
  };

  static bool pooled(std::size_t bytes, std::size_t alignment) {
    return bytes <= kLargest && alignment <= kGranule;
  }
  static std::size_t size_class(std::size_t bytes) { return (bytes + kGranule - 1) / kGranule; }

  void* do_allocate(std::size_t bytes, std::size_t alignment) override {
    if (!pooled(bytes, alignment)) return ::operator new(bytes, std::align_val_t{alignment});
    const std::size_t c = size_class(bytes);
    if (FreeBlock* block = free_[c]) {
      free_[c] = block->next;
      return block;
    }
    const std::size_t size = c * kGranule;
    if (slab_left_ < size) {
      slab_ = static_cast<std::byte*>(::operator new(kSlabBytes, std::align_val_t{kGranule}));
      slab_left_ = kSlabBytes;
    }
    void* block = slab_;
    slab_ += size;
    slab_left_ -= size;
    return block;
  }

  void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override {
    if (!pooled(bytes, alignment)) {
      ::operator delete(p, std::align_val_t{alignment});
      return;
    }
    const std::size_t c = size_class(bytes);
    free_[c] = ::new (p) FreeBlock{free_[c]};
  }

  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
    return this == &other;
  }

  std::array<FreeBlock*, kLargest / kGranule + 1> free_{};
  std::byte* slab_ = nullptr;
  std::size_t slab_left_ = 0;
};

}  // namespace

std::pmr::memory_resource& small_object_memory() {
  static SmallObjectResource& resource = *new SmallObjectResource();
  return resource;
}

}  // namespace codepages
