/*
 * Makes and drops make_small objects of mixed sizes at random, each filled with a byte pattern
 * from its own seed, so that a block handed out twice would disturb a pattern that is checked
 * later. A second test checks that shared and weak pointers to such an object follow the usual
 * ownership rules.
 */
#include "codepages/small_objects.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace codepages {
namespace {

// An object of N bytes that knows what it should hold.
template <std::size_t N>
struct Filled {
  // Byte i is seed + i modulo 256: seed 250 gives 250 to 255, then 0, 1 and so on. The sum is
  // wider than a byte, so intact() has to narrow it in the same way before comparing.
  explicit Filled(unsigned char seed) {
    for (std::size_t i = 0; i < N; ++i) bytes[i] = static_cast<unsigned char>(seed + i);
  }
  bool intact(unsigned char seed) const {
    for (std::size_t i = 0; i < N; ++i) {
      if (bytes[i] != static_cast<unsigned char>(seed + i)) return false;
    }
    return true;
  }
  std::array<unsigned char, N> bytes;
};

// Live objects of several size classes, one past the pooled sizes and one
// over-aligned, freed and made again in random order: none may overlap
// another, so every one keeps its bytes.
TEST(SmallObjects, ReusedBlocksNeverOverlapLiveObjects) {
  struct Live {
    std::shared_ptr<void> object;
    // The closure keeps its own shared_ptr, so the object is freed only when both members of Live
    // are gone.
    std::function<bool()> intact;
  };
  std::mt19937 rng(7);
  std::vector<Live> live;
  auto make = [&](int kind, unsigned char seed) -> Live {
    switch (kind) {
      case 0: {
        auto p = make_small<Filled<9>>(seed);
        return {p, [p, seed] { return p->intact(seed); }};
      }
      case 1: {
        auto p = make_small<Filled<41>>(seed);
        return {p, [p, seed] { return p->intact(seed); }};
      }
      case 2: {
        auto p = make_small<Filled<203>>(seed);
        return {p, [p, seed] { return p->intact(seed); }};
      }
      case 3: {
        auto p = make_small<Filled<4000>>(seed);  // beyond the pooled sizes
        return {p, [p, seed] { return p->intact(seed); }};
      }
      default: {
        // An alignment of 64 is above the pool's granule of 8, so this kind takes the ordinary
        // heap whatever its size.
        struct alignas(64) Wide {
          Filled<64> f;
        };
        auto p = make_small<Wide>(Wide{Filled<64>(seed)});
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p.get()) % 64, 0u);
        return {p, [p, seed] { return p->f.intact(seed); }};
      }
    }
  };
  for (int round = 0; round < 20000; ++round) {
    // One round in three drops an object and the others add one, so about 6,700 are still live
    // after 20,000 rounds.
    if (!live.empty() && rng() % 3 == 0) {
      std::size_t victim = rng() % live.size();
      ASSERT_TRUE(live[victim].intact()) << "round " << round;
      live[victim] = std::move(live.back());
      live.pop_back();
    } else {
      live.push_back(make(static_cast<int>(rng() % 5), static_cast<unsigned char>(rng())));
    }
  }
  for (const Live& l : live) EXPECT_TRUE(l.intact());
}

TEST(SmallObjects, SharedOwnershipWorksAsWithMakeShared) {
  std::weak_ptr<const std::string> watch;
  {
    std::shared_ptr<const std::string> a = make_small<const std::string>(300, 'x');
    std::shared_ptr<const std::string> b = a;
    watch = a;
    a.reset();
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(*b, std::string(300, 'x'));
  }
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace codepages
