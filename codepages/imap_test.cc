/*
 * Tests a persistent map that stores values under 64-bit keys as an AVL tree of disjoint key
 * ranges, with keys ordered as unsigned numbers. Small helpers turn a tree into text (its shape,
 * node heights or entries), so a test can state the expected structure as a string, and one helper
 * walks a tree to report broken rules. Fixed cases cover joining, splitting, cutting and node
 * sharing by comparing those strings or raw addresses. The last test drives random operations on a
 * map and a plain per-key model side by side, feeding each result into the next step.
 */
#include "codepages/imap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace codepages::IMap {
namespace {

using IntMap = Map<int>;

// Keys print as signed numbers, so the greatest key reads "-1" and sorts last in the expected
// strings: "0=0 -1=0" is ascending.
std::string key_text(Key k) { return std::to_string(k); }

std::string range_text(Key lo, Key hi) {
  return lo == hi ? key_text(lo) : key_text(lo) + ".." + key_text(hi);
}

// "(left range right)" with "." for the empty tree; ranges only, no values.
template <typename V>
std::string shape(const Map<V>& m) {
  if (m.empty()) return ".";
  const auto& n = *m.node();
  return "(" + shape(n.left) + " " + range_text(n.root->lo, n.root->hi) + " " + shape(n.right) +
         ")";
}

// The heights of the nodes in order, as "h1 h2 ...".
template <typename V>
std::string heights(const Map<V>& m) {
  // An empty subtree adds nothing, and the separators below are written only beside a non-empty
  // side, so a root with two leaves gives "1 2 1" with no stray spaces.
  if (m.empty()) return "";
  const auto& n = *m.node();
  std::string l = heights(n.left);
  std::string r = heights(n.right);
  return (l.empty() ? "" : l + " ") + std::to_string(n.height) + (r.empty() ? "" : " " + r);
}

// "lo..hi=v lo=v ..." in order.
std::string entries(const IntMap& m) {
  std::string out;
  iter_range<int>(
      [&](Key lo, Key hi, int v) {
        if (!out.empty()) out += " ";
        out += range_text(lo, hi) + "=" + std::to_string(v);
      },
      m);
  return out;
}

// The map's invariants; returns "" when they hold, else what is wrong.
template <typename V>
std::string check_invariants(const Map<V>& m) {
  // Later findings overwrite earlier ones, so with several broken rules the text names the last
  // one met, not the first.
  std::string fault;
  // Recomputes each height from the leaves up and compares it with the stored one. It is a
  // std::function because the lambda has to call itself. It does not judge balance: a chain of
  // three nodes with correct stored heights passes.
  std::function<int(const Map<V>&)> check_heights = [&](const Map<V>& t) -> int {
    if (t.empty()) return 0;
    const auto& n = *t.node();
    const int h = 1 + std::max(check_heights(n.left), check_heights(n.right));
    if (h != n.height) fault = "bad height at " + key_text(n.root->lo);
    return h;
  };
  check_heights(m);
  // Points into the entry visited just before. The raw pointer stays valid because m keeps its
  // entries alive for the whole walk.
  const Range<V>* previous = nullptr;
  AvlTree::iter(
      [&](const Entry<V>& e) {
        if (gt(e->lo, e->hi)) fault = "lo above hi at " + key_text(e->lo);
        if (previous != nullptr) {
          if (!lt(previous->hi, e->lo)) fault = "overlap or disorder at " + key_text(e->lo);
          // Touching ranges with equal values must have been merged: 1..2=0 followed by 3=0 is a
          // fault, while 1..2=0 followed by 4=0 is fine because key 3 lies between them.
          if (detail::succ(previous->hi) == e->lo && previous->value == e->value) {
            fault = "unjoined neighbours at " + key_text(e->lo);
          }
        }
        previous = e.get();
      },
      m);
  return fault;
}

// Inserts strictly from left to right. The order matters: it decides the tree's shape, and a later
// pair for the same key replaces the earlier value.
IntMap build(const std::vector<std::pair<Key, int>>& inserts) {
  IntMap m;
  for (auto [k, v] : inserts) m = add<int>(k, v, m);
  return m;
}

// All node addresses of a tree.
template <typename V>
std::set<const void*> nodes(const Map<V>& m) {
  // Addresses serve as node identity, which tells shared nodes from equal copies. The set does not
  // keep the nodes alive, so it is meaningful only while the map it came from exists.
  std::set<const void*> out;
  std::function<void(const Map<V>&)> walk = [&](const Map<V>& t) {
    if (t.empty()) return;
    out.insert(t.node());
    walk(t.node()->left);
    walk(t.node()->right);
  };
  walk(m);
  return out;
}

TEST(IMapKeys, CompareAsUnsignedNumbers) {
  struct Case {
    Key a, b;
    int sign;
  };
  // Negative keys stand for the upper half of the unsigned range: -1 is 2^64-1 and so above 0, and
  // -5 is 2^64-5 and so above 5. The last row crosses the sign boundary, where 2^63-1 is directly
  // below 2^63.
  const Case cases[] = {{0, 0, 0},
                        {0, 1, -1},
                        {1, 0, 1},
                        {-1, 0, 1},
                        {0, -1, -1},
                        {-1, -1, 0},
                        {-2, -1, -1},
                        {5, -5, -1},
                        {kLeastKey, kGreatestKey, -1},
                        {INT64_MAX, INT64_MIN, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + " vs " + std::to_string(c.b));
    const int s = compare_uint(c.a, c.b);
    // Reduces the result to -1, 0 or 1, so the test relies on the sign of the comparison and not
    // on its magnitude.
    EXPECT_EQ((s > 0) - (s < 0), c.sign);
    EXPECT_EQ(lt(c.a, c.b), c.sign < 0);
    EXPECT_EQ(le(c.a, c.b), c.sign <= 0);
    EXPECT_EQ(gt(c.a, c.b), c.sign > 0);
    EXPECT_EQ(ge(c.a, c.b), c.sign >= 0);
    EXPECT_EQ(max(c.a, c.b), c.sign < 0 ? c.b : c.a);
    EXPECT_EQ(min(c.a, c.b), c.sign > 0 ? c.b : c.a);
  }
  // The same pair under both orders: 0 is above -1 when signed, but below it as an unsigned key.
  EXPECT_TRUE(signed_gt(0, -1));
  EXPECT_FALSE(gt(0, -1));
}

TEST(IMapAdd, IntoTheEmptyMapMakesOneNodeOfHeightOne) {
  const IntMap m = add<int>(5, 50, IntMap());
  ASSERT_FALSE(m.empty());
  EXPECT_EQ(m.node()->height, 1);
  EXPECT_TRUE(m.node()->left.empty());
  EXPECT_TRUE(m.node()->right.empty());
  EXPECT_EQ(m.node()->root->lo, 5);
  EXPECT_EQ(m.node()->root->hi, 5);
  EXPECT_EQ(m.node()->root->value, 50);
  EXPECT_EQ(shape(singleton<int>(5, 50)), shape(m));
}

// Shapes after a sequence of insertions, values distinct unless stated.
TEST(IMapAdd, TreeShapes) {
  struct Case {
    const char* name;
    std::vector<std::pair<Key, int>> inserts;
    const char* shape;
    const char* heights;
  };
  // In the "1, 3, 2" case, 2 goes in to the left of 3 and leaves 1 with a right side of height 2
  // and an empty left. The expected tree is what a single rotation gives, with 3 on top and the
  // height still 3; a double rotation would put 2 at the root. Replacing the value at 3 then turns
  // the chain back to 1 on top. In the "extending" cases the second key is first stored with value
  // 1, and that entry must vanish when the key is rewritten with 0 and joins its neighbour.
  const Case cases[] = {
      {"ascending 1..7",
       {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}},
       "(((. 1 .) 2 (. 3 .)) 4 ((. 5 .) 6 (. 7 .)))",
       "1 2 1 3 1 2 1"},
      {"descending 7..1",
       {{7, 7}, {6, 6}, {5, 5}, {4, 4}, {3, 3}, {2, 2}, {1, 1}},
       "(((. 1 .) 2 (. 3 .)) 4 ((. 5 .) 6 (. 7 .)))",
       "1 2 1 3 1 2 1"},
      {"1, 3, 2 makes a chain of height 3",
       {{1, 1}, {3, 3}, {2, 2}},
       "((. 1 (. 2 .)) 3 .)",
       "2 1 3"},
      {"replacing the root's value rejoins with make",
       {{1, 1}, {3, 3}, {2, 2}, {3, 30}},
       "(. 1 ((. 2 .) 3 .))",
       "3 1 2"},
      {"replacing the root's value with its neighbour's merges",
       {{1, 1}, {3, 3}, {2, 2}, {3, 2}},
       "((. 1 .) 2..3 .)",
       "1 2"},
      {"extending downwards over a key the left branch holds",
       {{2, 0}, {1, 1}, {1, 0}},
       "(. 1..2 .)",
       "1"},
      {"extending upwards over a key the right branch holds",
       {{1, 0}, {2, 1}, {2, 0}},
       "(. 1..2 .)",
       "1"},
      {"extending downwards over a key that joins further down",
       {{3, 0}, {1, 0}, {2, 1}, {2, 0}},
       "(. 1..3 .)",
       "1"},
      {"3, 1, 2 mirrors into a chain", {{3, 3}, {1, 1}, {2, 2}}, "(. 1 ((. 2 .) 3 .))", "3 1 2"},
      {"equal neighbours join",
       {{1, 0}, {2, 0}, {3, 0}, {5, 0}, {6, 0}},
       "(. 1..3 (. 5..6 .))",
       "2 1"},
      {"a gap filled with the same value joins everything",
       {{1, 0}, {2, 0}, {3, 0}, {5, 0}, {6, 0}, {4, 0}},
       "(. 1..6 .)",
       "1"},
      {"a different value in the middle of a range splits it",
       {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {3, 9}},
       "((. 1..2 .) 3 (. 4..5 .))",
       "1 2 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const IntMap m = build(c.inserts);
    EXPECT_EQ(shape(m), c.shape);
    EXPECT_EQ(heights(m), c.heights);
    EXPECT_EQ(check_invariants(m), "");
  }
}

// Adding 3 to 1..5 leaves the pieces 1..2 and 4..5. Both must point at the original string object,
// so the test compares addresses instead of text.
TEST(IMapAdd, SplitRemaindersShareTheOldValueObject) {
  using Str = std::shared_ptr<const std::string>;
  const Str old_value = std::make_shared<const std::string>("w");
  Map<Str> m = add_range<Str>(1, 5, old_value, Map<Str>());
  m = add<Str>(3, std::make_shared<const std::string>("v"), m);
  std::vector<const std::string*> values;
  iter_range<Str>([&](Key, Key, const Str& v) { values.push_back(v.get()); }, m);
  // Stops the test on a wrong count, since the indexing below needs three elements.
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[0], old_value.get());
  EXPECT_EQ(values[2], old_value.get());
  EXPECT_EQ(*values[1], "v");
}

// The two strings are distinct objects with equal text. That 5 and 6 join shows that the default
// equality looks at the strings and not at the pointers; the address then tells which object was
// kept.
TEST(IMapAdd, ExtendingARangeWritesTheNewValueObject) {
  // Structurally equal but distinct: the extended entry takes the new object.
  using Str = std::shared_ptr<const std::string>;
  const Str first = std::make_shared<const std::string>("a");
  const Str second = std::make_shared<const std::string>("a");
  Map<Str> m = add<Str>(5, first, Map<Str>());
  const Map<Str> up = add<Str>(6, second, m);
  // A single node must be confirmed first, as the next line reads the joined entry from the root.
  ASSERT_EQ(shape(up), "(. 5..6 .)");
  EXPECT_EQ(up.node()->root->value.get(), second.get());
  const Map<Str> down = add<Str>(4, second, m);
  ASSERT_EQ(shape(down), "(. 4..5 .)");
  EXPECT_EQ(down.node()->root->value.get(), second.get());
  // Re-adding inside the range with an equal value changes nothing at all.
  EXPECT_EQ(add<Str>(5, second, m).node(), m.node());
}

TEST(IMapAdd, EqualValueInsideTheRootsRangeReturnsTheSameTree) {
  const IntMap m = build({{1, 0}, {2, 0}, {3, 0}, {10, 1}});
  // Precondition of the check below: 1..3 sits at the root, so key 2 is found there with no path
  // above it to rebuild.
  ASSERT_EQ(m.node()->root->lo, 1);
  EXPECT_EQ(add<int>(2, 0, m).node(), m.node());
}

// Adding 5=5 descends 4, 6, 5. Node 5 comes back unchanged, but 6 and 4 are still made anew around
// it, unlike the case where the root itself holds the key. The new nodes point at the old entries,
// so the root entry keeps its address.
TEST(IMapAdd, EqualValueDeeperDownRebuildsOnlyThePath) {
  const IntMap m = build({{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}});
  const IntMap again = add<int>(5, 5, m);
  EXPECT_EQ(shape(again), shape(m));
  EXPECT_EQ(entries(again), entries(m));
  EXPECT_NE(again.node(), m.node()) << "root 4 is on the path";
  const auto& six = again.node()->right;
  EXPECT_NE(six.node(), m.node()->right.node()) << "node 6 is on the path";
  EXPECT_EQ(six.node()->left.node(), m.node()->right.node()->left.node()) << "node 5 reused";
  EXPECT_EQ(again.node()->left.node(), m.node()->left.node()) << "subtree 2 reused";
  EXPECT_EQ(again.node()->root.get(), m.node()->root.get()) << "root entry reused";
}

TEST(IMapAdd, OldMapIsIntactAndSharesEveryNodeOffThePath) {
  const IntMap m1 = build({{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}});
  const std::string before = entries(m1);
  std::set<const void*> entries_of_m1;
  AvlTree::iter([&](const Entry<int>& e) { entries_of_m1.insert(e.get()); }, m1);

  const IntMap m2 = add<int>(8, 8, m1);
  EXPECT_EQ(entries(m1), before);
  EXPECT_EQ(shape(m1), "(((. 1 .) 2 (. 3 .)) 4 ((. 5 .) 6 (. 7 .)))");
  EXPECT_EQ(entries(m2), before + " 8=8");

  // The path to 8 runs through 4, 6 and 7; every other node is shared.
  std::set<const void*> path = {m1.node(), m1.node()->right.node(),
                                m1.node()->right.node()->right.node()};
  const std::set<const void*> in_m2 = nodes(m2);
  // Expects 0 for a node on the path and 1 for any other. m1 is still alive here, so a new node in
  // m2 cannot have been given the address of one of its nodes.
  for (const void* n : nodes(m1)) {
    EXPECT_EQ(in_m2.count(n), 1 - path.count(n)) << "node " << n;
  }
  AvlTree::iter(
      [&](const Entry<int>& e) {
        // Entries are shared even where the nodes are not: the nodes for 4, 6 and 7 are new, yet
        // they hold the old entries, so 8 is the one new entry.
        EXPECT_EQ(entries_of_m1.count(e.get()), e->lo == 8 ? 0u : 1u) << "entry " << e->lo;
      },
      m2);
}

// In 64-bit arithmetic 2^64-1 plus one wraps to 0, so a plain successor test would see -1 and 0 as
// neighbours. Joining them would make a range whose low end is above its high end. Both ends must
// still join inwards: -2 with -1, and 1 with 0.
TEST(IMapAdd, GreatestAndLeastKeysNeverJoinAcrossTheWrap) {
  IntMap m = build({{-1, 0}, {0, 0}});
  EXPECT_EQ(entries(m), "0=0 -1=0") << "0 is the least key, -1 the greatest";
  EXPECT_EQ(check_invariants(m), "");
  m = add<int>(-2, 0, m);
  EXPECT_EQ(entries(m), "0=0 -2..-1=0");
  m = add<int>(1, 0, m);
  EXPECT_EQ(entries(m), "0..1=0 -2..-1=0");
  // Adding at the greatest key when only key 0 holds the value: no join with 0.
  EXPECT_EQ(entries(build({{0, 3}, {-1, 3}})), "0=3 -1=3");
  // The same two keys in the other order, so this time 0 is the key being added and the join is
  // refused on its lower side.
  EXPECT_EQ(entries(build({{-1, 3}, {0, 3}})), "0=3 -1=3");
}

TEST(IMapAdd, CustomEqualityDecidesJoins) {
  // Treats values as equal when their difference is even. 10 and 12 therefore join and 12 is kept;
  // 13 is then compared with 12, differs by one and stays separate.
  const auto same_parity = [](int a, int b) { return (a - b) % 2 == 0; };
  IntMap m = add<int>(same_parity, 1, 10, IntMap());
  m = add<int>(same_parity, 2, 12, m);
  EXPECT_EQ(entries(m), "1..2=12") << "the extended entry takes the new value";
  m = add<int>(same_parity, 3, 13, m);
  EXPECT_EQ(entries(m), "1..2=12 3=13");
}

TEST(IMapFind, FindsValuesAndFailsForMissingKeys) {
  const IntMap m = build({{1, 0}, {2, 0}, {5, 1}, {-1, 2}});
  EXPECT_EQ(find<int>(2, m), 0);
  EXPECT_EQ(find<int>(5, m), 1);
  EXPECT_EQ(find<int>(-1, m), 2);
  EXPECT_THROW((void)find<int>(3, m), NotFound);
  EXPECT_THROW((void)find<int>(0, IntMap()), NotFound);
  EXPECT_TRUE(mem<int>(1, m));
  EXPECT_FALSE(mem<int>(3, m));
  // -2 is directly below the stored key -1, so this catches a lookup that is off by one at the top
  // of the key space.
  EXPECT_FALSE(mem<int>(-2, m));
}

TEST(IMapRanges, AddRangeAndRemoveRangeRejectReversedBounds) {
  const IntMap m = build({{4, 4}});
  const struct {
    std::string form;
    std::function<void()> call;
  } cases[] = {
      {"Invalid_argument(\"IMap.add_range\")", [&] { (void)add_range<int>(5, 3, 0, m); }},
      {"Invalid_argument(\"IMap.remove_range\")", [&] { (void)remove_range<int>(5, 3, m); }},
  };
  for (const auto& c : cases) {
    // Catches by hand instead of using EXPECT_THROW because the printed form of the error is
    // compared as well.
    try {
      c.call();
      ADD_FAILURE() << c.form << ": no error";
    } catch (const InvalidArgument& e) {
      EXPECT_EQ(e.printed_form(), c.form);
    }
  }
  // -1 is above 3 in key order, so 3..-1 is a valid range.
  EXPECT_EQ(entries(add_range<int>(3, -1, 7, IntMap())), "3..-1=7");
  // The same bounds swapped: -1 is the greatest key, so a range from -1 to 3 is reversed.
  EXPECT_THROW((void)add_range<int>(-1, 3, 7, IntMap()), InvalidArgument);
  EXPECT_EQ(entries(m), "4=4");
}

TEST(IMapRanges, RangeOperations) {
  // Joins into two entries, 1..5=0 and 8..9=1, with 6 and 7 left free as a gap for the cases
  // below.
  const IntMap base = build({{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {8, 1}, {9, 1}});
  struct Case {
    const char* name;
    IntMap result;
    const char* entries;
  };
  // All results are computed while this array is built, before the first check runs. remove_range
  // over 4..8 trims both entries, leaving 1..3 and 9. Adding 6..7 with value 0 reaches 1..5 but
  // not 8..9, which holds 1. With only 1 and 8 stored, 6..7 joins 8 alone, since 2..5 is a gap.
  // Cutting after the greatest or before the least key must give the empty map and not wrap round
  // to the other end.
  const Case cases[] = {
      {"remove middle", remove<int>(2, build({{1, 0}, {2, 0}, {3, 0}})), "1=0 3=0"},
      {"remove low end", remove<int>(1, base), "2..5=0 8..9=1"},
      {"remove high end", remove<int>(5, base), "1..4=0 8..9=1"},
      {"remove a missing key", remove<int>(6, base), "1..5=0 8..9=1"},
      {"remove a whole entry", remove<int>(8, remove<int>(9, base)), "1..5=0"},
      {"remove_range across entries", remove_range<int>(4, 8, base), "1..3=0 9=1"},
      {"from inside", from<int>(3, base), "3..5=0 8..9=1"},
      {"from a gap", from<int>(6, base), "8..9=1"},
      {"after", after<int>(8, base), "9=1"},
      {"after the greatest key", after<int>(-1, base), ""},
      {"until inside", until<int>(8, base), "1..5=0 8=1"},
      {"before", before<int>(3, base), "1..2=0"},
      {"before the least key", before<int>(0, base), ""},
      {"add_range joins its left neighbour", add_range<int>(6, 7, 0, base), "1..7=0 8..9=1"},
      {"add_range joins its right neighbour", add_range<int>(6, 7, 1, base), "1..5=0 6..9=1"},
      {"add_range joins both neighbours", add_range<int>(6, 7, 0, build({{1, 0}, {8, 0}})),
       "1=0 6..8=0"},
      {"add_range fills a gap between equal neighbours",
       add_range<int>(2, 7, 0, build({{1, 0}, {8, 0}})), "1..8=0"},
      {"add_range over entries", add_range<int>(2, 8, 5, base), "1=0 2..8=5 9=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(entries(c.result), c.entries);
    EXPECT_EQ(check_invariants(c.result), "");
  }
  EXPECT_EQ(entries(base), "1..5=0 8..9=1") << "base unchanged";
}

TEST(IMapWalks, IterAndFoldVisitEverySingleKeyAscending) {
  const IntMap m = build({{-1, 9}, {2, 0}, {3, 0}, {5, 1}});
  std::string seen;
  iter<int>([&](Key k, int v) { seen += key_text(k) + ":" + std::to_string(v) + " "; }, m);
  EXPECT_EQ(seen, "2:0 3:0 5:1 -1:9 ");
  // Per key, ten times the key plus the value: 20, 30 and 51 for 2, 3 and 5, then -10 + 9 for the
  // greatest key, which enters the sum as signed -1.
  const Key sum = fold<int>([](Key k, int v, Key acc) { return acc + k * 10 + v; }, m, Key{0});
  EXPECT_EQ(sum, 20 + 30 + 51 - 10 + 9);
  // Counts ranges and not keys: 2..3, 5 and -1 make three, although four keys are stored.
  const int count = fold_range<int>([](Key, Key, int, int acc) { return acc + 1; }, m, 0);
  EXPECT_EQ(count, 3);
}

TEST(IMapWalks, MapJoinsEqualResultsAndRunsInPostOrder) {
  const IntMap m = build({{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}});
  std::vector<int> order;
  const auto halves = map<int>(
      [&](int v) {
        order.push_back(v);
        return v / 2;
      },
      m);
  // Both subtrees are mapped before their node, so 1 and 3 come before 2, and the root 4 is last.
  EXPECT_EQ(order, (std::vector<int>{1, 3, 2, 5, 7, 6, 4}));
  std::string out;
  iter_range<int>(
      [&](Key lo, Key hi, int v) { out += range_text(lo, hi) + "=" + std::to_string(v) + " "; },
      halves);
  // Halving 1 to 7 gives 0, 1, 1, 2, 2, 3, 3, so entries that were distinct before now have to be
  // merged.
  EXPECT_EQ(out, "1=0 2..3=1 4..5=2 6..7=3 ");
  EXPECT_EQ(check_invariants(halves), "");
  EXPECT_EQ(entries(m), "1=1 2=2 3=3 4=4 5=5 6=6 7=7");
}

TEST(IMapWalks, MapiAppliesPerKeyAndJoins) {
  const IntMap m = add_range<int>(10, 13, 0, build({{1, 5}}));
  // The function sees the key, so a single range can fall apart: 10..13=0 becomes 0, 1, 0, 1 and
  // ends as four entries. The constant function below shows the reverse, with the per-key results
  // joined again into 1..3.
  const auto result = mapi<int>([](Key k, int v) { return static_cast<int>(k % 2) + v; }, m);
  EXPECT_EQ(entries(result), "1=6 10=0 11=1 12=0 13=1");
  const auto flat = mapi<int>([](Key, int) { return 0; }, add_range<int>(1, 3, 4, IntMap()));
  EXPECT_EQ(entries(flat), "1..3=0");
}

// Values are dropped, so 1..2=0 and 3..4=1, which stay apart in the map, form the single range
// 1..4 in the set.
TEST(IMapSets, DomainJoinsAdjacentEntries) {
  const IntMap m = build({{1, 0}, {2, 0}, {3, 1}, {4, 1}, {7, 2}});
  std::string out;
  AvlTree::iter(
      [&](const std::shared_ptr<const KeyRange>& r) { out += range_text(r->lo, r->hi) + " "; },
      domain<int>(m));
  EXPECT_EQ(out, "1..4 7 ");
  EXPECT_TRUE(domain<int>(IntMap()).empty());
}

// 3..4 holds 2 and 5 holds 3. Both values pass, so the two entries become one range 3..5.
TEST(IMapSets, MapToSetKeepsKeysWhoseValueSatisfies) {
  const IntMap m = build({{1, 0}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {8, 4}});
  std::string out;
  AvlTree::iter(
      [&](const std::shared_ptr<const KeyRange>& r) { out += range_text(r->lo, r->hi) + " "; },
      map_to_set<int>([](int v) { return v >= 2; }, m));
  EXPECT_EQ(out, "3..5 8 ");
  EXPECT_TRUE(map_to_set<int>([](int v) { return v > 100; }, m).empty());
}

TEST(IMapSets, SetToMapGivesOneValueToEveryRange) {
  // Each call passes the tree so far as the left side, so the ranges have to be supplied in
  // ascending order. Left unbalanced, this would be a chain with heights 1 2 3; the map is
  // expected to have 1 2 1.
  KeyRangeSet s;
  s = AvlTree::make_tree(s, std::make_shared<const KeyRange>(KeyRange{1, 2}), KeyRangeSet());
  s = AvlTree::make_tree(s, std::make_shared<const KeyRange>(KeyRange{5, 5}), KeyRangeSet());
  s = AvlTree::make_tree(s, std::make_shared<const KeyRange>(KeyRange{9, 12}), KeyRangeSet());
  const IntMap m = set_to_map<int>(s, 3);
  EXPECT_EQ(entries(m), "1..2=3 5=3 9..12=3");
  EXPECT_EQ(heights(m), "1 2 1");
  EXPECT_TRUE(set_to_map<int>(KeyRangeSet(), 3).empty());
}

// Random operation sequences against a per-key model; every version checked,
// and the version before each operation checked again afterwards.
TEST(IMapModel, RandomOperationsAgreeWithAStdMap) {
  using Model = std::map<std::uint64_t, int>;
  // The fixed seed repeats the same sequence on every run, so a failing round and step can be
  // reproduced.
  std::mt19937 rng(20261221);
  // Keys from two clusters: 0..39 and the four greatest keys.
  auto random_key = [&](int cluster) -> Key {
    if (cluster == 0) return static_cast<Key>(rng() % 40);
    return -1 - static_cast<Key>(rng() % 4);
  };
  // Expands the map key by key, which hides how the keys are grouped into ranges; the grouping is
  // left to check_invariants.
  auto contents = [](const IntMap& m) {
    Model out;
    iter<int>([&](Key k, int v) { out[static_cast<std::uint64_t>(k)] = v; }, m);
    return out;
  };
  auto in_range = [](std::uint64_t k, Key lo, Key hi) {
    return static_cast<std::uint64_t>(lo) <= k && k <= static_cast<std::uint64_t>(hi);
  };

  for (int round = 0; round < 40; ++round) {
    IntMap m;
    Model model;
    for (int step = 0; step < 120; ++step) {
      // Both bounds come from one cluster. A range from the low cluster to the high one would
      // cover nearly 2^64 keys, and the per-key loops here would not finish in practical time.
      const int cluster = rng() % 4 == 0 ? 1 : 0;
      Key a = random_key(cluster);
      Key b = random_key(cluster);
      // The range operations reject a low bound above the high one, so the pair is put in unsigned
      // key order first.
      if (gt(a, b)) std::swap(a, b);
      // With just three values, equal neighbours are frequent and joins are exercised often.
      const int v = static_cast<int>(rng() % 3);
      const int op = static_cast<int>(rng() % 12);
      const IntMap old = m;
      const Model old_model = model;
      std::string name;
      IntMap next;
      Model expected = model;
      switch (op) {
        case 0:
        case 1:
        case 2:
        case 3:
          name = "add";
          next = add<int>(a, v, m);
          expected[static_cast<std::uint64_t>(a)] = v;
          break;
        case 4:
          name = "add_range";
          next = add_range<int>(a, b, v, m);
          // The end test comes after the body because b may be the greatest key: no key is above
          // it, so a condition such as "k not above b" would never become false.
          for (Key k = a;; k = detail::succ(k)) {
            expected[static_cast<std::uint64_t>(k)] = v;
            if (k == b) break;
          }
          break;
        case 5:
          name = "remove";
          next = remove<int>(a, m);
          expected.erase(static_cast<std::uint64_t>(a));
          break;
        case 6:
          name = "remove_range";
          next = remove_range<int>(a, b, m);
          std::erase_if(expected, [&](const auto& kv) { return in_range(kv.first, a, b); });
          break;
        case 7:
          name = "from/after";
          // Keeping everything after a's predecessor is the same as keeping everything from a:
          // with a = 5, after(4) equals from(5). The least key has no predecessor, so it takes the
          // first form.
          next =
              (rng() % 2 == 0 || a == kLeastKey) ? from<int>(a, m) : after<int>(detail::pred(a), m);
          std::erase_if(expected,
                        [&](const auto& kv) { return kv.first < static_cast<std::uint64_t>(a); });
          break;
        case 8:
          name = "until/before";
          // The mirror image: before(succ(b)) equals until(b), except at the greatest key, which
          // has no successor.
          next = (rng() % 2 == 0 || b == kGreatestKey) ? until<int>(b, m)
                                                       : before<int>(detail::succ(b), m);
          std::erase_if(expected,
                        [&](const auto& kv) { return kv.first > static_cast<std::uint64_t>(b); });
          break;
        case 9:
          name = "map";
          next = map<int>([](int x) { return x / 2; }, m);
          for (auto& kv : expected) kv.second /= 2;
          break;
        case 10:
          name = "mapi";
          // Uses k & 1 because k % 2 would be -1 for a negative odd key, while the model works on
          // the unsigned key and gets 1.
          next = mapi<int>([](Key k, int x) { return static_cast<int>((k & 1) ^ (x & 1)); }, m);
          for (auto& kv : expected) kv.second = static_cast<int>((kv.first & 1) ^ (kv.second & 1));
          break;
        default:
          name = "find";
          // A lookup produces no new map, so the current one is passed on and goes through the
          // common checks below.
          next = m;
          if (model.count(static_cast<std::uint64_t>(a))) {
            EXPECT_EQ(find<int>(a, m), model.at(static_cast<std::uint64_t>(a)));
            EXPECT_TRUE(mem<int>(a, m));
          } else {
            EXPECT_THROW((void)find<int>(a, m), NotFound);
            EXPECT_FALSE(mem<int>(a, m));
          }
          break;
      }
      SCOPED_TRACE("round " + std::to_string(round) + " step " + std::to_string(step) + " " + name +
                   " " + key_text(a) + " " + key_text(b) + " v" + std::to_string(v));
      // Fatal checks end the test at the first bad step, since each later step would build on the
      // wrong map.
      ASSERT_EQ(check_invariants(next), "") << entries(m) << " -> " << entries(next);
      ASSERT_EQ(contents(next), expected);
      ASSERT_EQ(contents(old), old_model) << "the input version changed";
      // The key-range set covers exactly the model's keys.
      Model from_domain;
      AvlTree::iter(
          [&](const std::shared_ptr<const KeyRange>& r) {
            for (Key k = r->lo;; k = detail::succ(k)) {
              from_domain[static_cast<std::uint64_t>(k)] = 0;
              if (k == r->hi) break;
            }
          },
          domain<int>(next));
      // Values are set to 0 on both sides, so the comparison is about which keys are present.
      Model keys_only = expected;
      for (auto& kv : keys_only) kv.second = 0;
      ASSERT_EQ(from_domain, keys_only);
      m = next;
      model = expected;
    }
  }
}

}  // namespace
}  // namespace codepages::IMap

