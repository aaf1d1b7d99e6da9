/*
 * Checks how many handles share an object and when the last one frees it. Each case of the first
 * test gets a counter of live objects, makes and drops its handles inside its own function, and
 * has to bring the counter back to 0 before the next case runs. The second test frees an object
 * that holds handles itself. The last fills an IdentityTable, keyed by object address, beyond its
 * expected size and looks the entries up again.
 */
#include "codepages/ref.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "codepages/identity_table.h"

namespace codepages {
namespace {

// Counts the objects alive, to see exactly when the last handle frees one.
struct Tracked {
  explicit Tracked(int* alive, int id = 0) : alive(alive), id(id) { ++*alive; }
  Tracked(const Tracked&) = delete;
  Tracked& operator=(const Tracked&) = delete;
  ~Tracked() { --*alive; }
  int* alive;
  int id;
};

TEST(Ref, CountsHandlesAndFreesWithTheLast) {
  int alive = 0;
  struct Case {
    const char* name;
    void (*run)(int* alive);
  };
  const Case cases[] = {
      {"copy and drop",
       [](int* alive) {
         Ref<Tracked> a = make_ref<Tracked>(alive);
         EXPECT_EQ(a.use_count(), 1u);
         {
           Ref<Tracked> b = a;
           EXPECT_EQ(a.use_count(), 2u);
           EXPECT_EQ(b.get(), a.get());
         }
         EXPECT_EQ(a.use_count(), 1u);
         EXPECT_EQ(*alive, 1);
       }},
      {"move leaves nothing behind",
       [](int* alive) {
         Ref<Tracked> a = make_ref<Tracked>(alive);
         Ref<Tracked> b = std::move(a);
         EXPECT_FALSE(a);  // NOLINT: moved-from state is specified.
         EXPECT_EQ(a.use_count(), 0u);
         EXPECT_EQ(b.use_count(), 1u);
       }},
      {"assignment drops the old object",
       [](int* alive) {
         Ref<Tracked> a = make_ref<Tracked>(alive, 1);
         Ref<Tracked> b = make_ref<Tracked>(alive, 2);
         EXPECT_EQ(*alive, 2);
         // The count of object 2 goes from 1 to 2, and object 1 loses its only handle, so alive
         // drops from 2 to 1.
         a = b;
         EXPECT_EQ(*alive, 1);
         EXPECT_EQ(a->id, 2);
         EXPECT_EQ(b.use_count(), 2u);
         // Both sides hold the same object here: b gives up its old count (2 to 1) and takes over
         // a's handle without adding one.
         b = std::move(a);
         EXPECT_EQ(b.use_count(), 1u);
       }},
      {"self-assignment keeps the object",
       [](int* alive) {
         Ref<Tracked> a = make_ref<Tracked>(alive);
         Ref<Tracked>& same = a;
         // Copy assignment adds the new count before it drops the old one, so the count goes 1, 2,
         // 1; in the other order it would reach 0 and free the object.
         a = same;
         EXPECT_EQ(a.use_count(), 1u);
         a = std::move(same);
         EXPECT_EQ(a.use_count(), 1u);
         EXPECT_EQ(*alive, 1);
       }},
      {"reset and null",
       [](int* alive) {
         Ref<Tracked> a = make_ref<Tracked>(alive);
         a.reset();
         EXPECT_EQ(*alive, 0);
         EXPECT_TRUE(a == nullptr);
         a.reset();
         Ref<Tracked> none = nullptr;
         EXPECT_EQ(none.get(), nullptr);
       }},
      {"const view shares the count",
       [](int* alive) {
         Ref<Tracked> a = make_ref<Tracked>(alive);
         Ref<const Tracked> c = a;
         EXPECT_EQ(c.use_count(), 2u);
         EXPECT_EQ(c.get(), a.get());
         a.reset();
         EXPECT_EQ(*alive, 1) << "the const handle still holds it";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.run(&alive);
    EXPECT_EQ(alive, 0) << "every object freed with its last handle";
  }
}

// Objects that hold handles free what only they held, and nothing shared.
TEST(Ref, FreeingAnObjectReleasesTheHandlesItHolds) {
  struct Pair {
    Ref<const std::string> a;
    Ref<const std::string> b;
  };
  Ref<const std::string> shared = make_ref<const std::string>(40, 's');
  Ref<const Pair> p = make_ref<const Pair>(shared, make_ref<const std::string>(40, 'o'));
  EXPECT_EQ(shared.use_count(), 2u);
  // Destroying the pair takes shared from 2 to 1, while the second string, moved in from a
  // temporary, loses its only handle.
  p.reset();
  EXPECT_EQ(shared.use_count(), 1u);
  EXPECT_EQ(*shared, std::string(40, 's'));
}

TEST(IdentityTable, KeepsEveryEntryThroughGrowth) {
  for (std::size_t expected : {std::size_t{0}, std::size_t{1000}}) {
    SCOPED_TRACE(expected);
    IdentityTable<std::uint64_t> table(expected);
    // The element addresses are the keys, so the vector gets its full size at once and is not
    // resized while the table is in use.
    std::vector<std::uint64_t> objects(5000);
    std::mt19937 rng(3);
    for (std::size_t i = 0; i < objects.size(); ++i) {
      auto [value, fresh] = table.claim(&objects[i]);
      ASSERT_TRUE(fresh);
      *value = i;
      // Claiming again finds the same entry, never a new one.
      const std::size_t j = rng() % (i + 1);
      // j lies between 0 and i, so it may name the entry claimed just above, whose value therefore
      // has to be stored first.
      auto [again, again_fresh] = table.claim(&objects[j]);
      EXPECT_FALSE(again_fresh);
      EXPECT_EQ(*again, j);
    }
    EXPECT_EQ(table.size(), objects.size());
    for (std::size_t i = 0; i < objects.size(); ++i) {
      const std::uint64_t* found = table.find(&objects[i]);
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(*found, i);
    }
    const std::uint64_t outside = 0;
    EXPECT_EQ(table.find(&outside), nullptr);
  }
}

}  // namespace
}  // namespace codepages
