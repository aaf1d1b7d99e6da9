// Fuzzes the persistent range map on arbitrary operation sequences.
//
// Input: a sequence of operations, each an opcode byte followed by the bytes
// of its arguments (a missing byte reads as 0). Keys come from a small
// universe that holds the edges of the key order: 0 to 39, the two keys
// either side of the signed boundary, and -16 to -1 (the greatest keys).
// Values are 0 to 3, so that equal neighbours, and with them merges, are
// common.
//
// Every version is shadowed by a model, an interval map in a std::map kept
// in canonical form (no two adjacent intervals with equal values). After
// each step:
//   * the new version's entries, in order, equal the model's intervals
//     exactly: ranges ascend, are disjoint and non-empty, and adjacent equal
//     values are always joined;
//   * every node's height is 1 + the greater height of its branches;
//   * find and mem agree with the model on every key of the universe;
//   * an insertion makes few new nodes: the rest of the old tree is shared;
//   * the version it started from still matches its model.
// At the end every version made along the way is checked again: no
// operation may have changed an earlier tree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <map>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "codepages/avl_tree.h"
#include "codepages/errors.h"
#include "codepages/imap.h"

namespace {

using codepages::IMap::Key;
using Map = codepages::IMap::Map<int>;
namespace IMap = codepages::IMap;
namespace AvlTree = codepages::AvlTree;

void check(bool ok) {
  if (!ok) std::abort();
}

// The key universe, in key order.
std::vector<Key> universe() {
  std::vector<Key> keys;
  for (Key k = 0; k < 40; ++k) keys.push_back(k);
  keys.push_back(INT64_MAX - 1);
  keys.push_back(INT64_MAX);
  keys.push_back(INT64_MIN);
  keys.push_back(INT64_MIN + 1);
  for (Key k = -16; k <= -1; ++k) keys.push_back(k);
  return keys;
}
const std::vector<Key>& keys() {
  static const std::vector<Key> all = universe();
  return all;
}

// An interval map over unsigned keys: lo -> (hi, value), canonical.
class Model {
 public:
  using U = std::uint64_t;

  void assign(U lo, U hi, int v) {
    erase(lo, hi);
    intervals_[lo] = {hi, v};
    normalize();
  }
  void erase(U lo, U hi) {
    std::map<U, std::pair<U, int>> kept;
    for (const auto& [a, bv] : intervals_) {
      const auto [b, v] = bv;
      if (b < lo || a > hi) {
        kept[a] = bv;
        continue;
      }
      if (a < lo) kept[a] = {lo - 1, v};
      if (b > hi) kept[hi + 1] = {b, v};
    }
    intervals_ = std::move(kept);
  }
  std::optional<int> find(U k) const {
    auto it = intervals_.upper_bound(k);
    if (it == intervals_.begin()) return std::nullopt;
    --it;
    if (k <= it->second.first) return it->second.second;
    return std::nullopt;
  }
  // Sets every value to f(value) and joins equal neighbours.
  template <typename F>
  void map_values(F&& f) {
    for (auto& [a, bv] : intervals_) bv.second = f(bv.second);
    normalize();
  }
  // The number of keys, saturating.
  U key_count() const {
    U n = 0;
    for (const auto& [a, bv] : intervals_) {
      const U span = bv.first - a;
      if (span >= UINT64_MAX - n - 1) return UINT64_MAX;
      n += span + 1;
    }
    return n;
  }
  // The key ranges of the keys whose value satisfies p, adjacent ones joined.
  template <typename P>
  std::vector<std::pair<U, U>> ranges(P&& p) const {
    std::vector<std::pair<U, U>> out;
    for (const auto& [a, bv] : intervals_) {
      if (!p(bv.second)) continue;
      if (!out.empty() && out.back().second + 1 == a && out.back().second != UINT64_MAX) {
        out.back().second = bv.first;
      } else {
        out.emplace_back(a, bv.first);
      }
    }
    return out;
  }
  const std::map<U, std::pair<U, int>>& intervals() const { return intervals_; }

 private:
  void normalize() {
    std::map<U, std::pair<U, int>> joined;
    for (const auto& [a, bv] : intervals_) {
      if (!joined.empty()) {
        auto& last = std::prev(joined.end())->second;
        if (last.first != UINT64_MAX && last.first + 1 == a && last.second == bv.second) {
          last.first = bv.first;
          continue;
        }
      }
      joined[a] = bv;
    }
    intervals_ = std::move(joined);
  }

  std::map<U, std::pair<U, int>> intervals_;
};

int checked_height(const Map& m) {
  if (m.empty()) return 0;
  const auto& n = *m.node();
  const int h = 1 + std::max(checked_height(n.left), checked_height(n.right));
  check(n.height == h);
  return h;
}

void collect_nodes(const Map& m, std::unordered_set<const void*>& nodes) {
  if (m.empty() || !nodes.insert(m.node()).second) return;
  collect_nodes(m.node()->left, nodes);
  collect_nodes(m.node()->right, nodes);
}

void check_matches(const Map& m, const Model& model) {
  checked_height(m);
  std::vector<std::pair<const std::uint64_t, std::pair<std::uint64_t, int>>> entries;
  IMap::iter_range<int>(
      [&](Key lo, Key hi, int v) {
        entries.emplace_back(static_cast<std::uint64_t>(lo),
                             std::pair<std::uint64_t, int>(static_cast<std::uint64_t>(hi), v));
      },
      m);
  check(entries.size() == model.intervals().size());
  check(std::equal(entries.begin(), entries.end(), model.intervals().begin()));
  for (Key k : keys()) {
    const std::optional<int> expected = model.find(static_cast<std::uint64_t>(k));
    check(IMap::mem(k, m) == expected.has_value());
    try {
      const int v = IMap::find(k, m);
      check(expected && *expected == v);
    } catch (const codepages::NotFound&) {
      check(!expected);
    }
  }
}

void check_set(const IMap::KeyRangeSet& s, const std::vector<std::pair<std::uint64_t, std::uint64_t>>& expected) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> got;
  AvlTree::iter(
      [&](const std::shared_ptr<const IMap::KeyRange>& r) {
        got.emplace_back(static_cast<std::uint64_t>(r->lo), static_cast<std::uint64_t>(r->hi));
      },
      s);
  check(got == expected);
}

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool done() const { return pos_ >= size_; }
  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  Key key() { return keys()[byte() % keys().size()]; }
  int value() { return byte() % 4; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in(data, size);
  std::vector<std::pair<Map, Model>> versions = {{Map(), Model()}};
  std::size_t current = 0;
  for (int step = 0; step < 256 && !in.done(); ++step) {
    const Map m = versions[current].first;
    Model model = versions[current].second;
    Map next;
    const std::uint8_t op = in.byte() % 15;
    switch (op) {
      case 0: {  // add
        const Key k = in.key();
        const int v = in.value();
        next = IMap::add<int>(k, v, m);
        model.assign(static_cast<std::uint64_t>(k), static_cast<std::uint64_t>(k), v);
        // Persistence by sharing: only the path and the joins are new.
        std::unordered_set<const void*> old_nodes, new_nodes;
        collect_nodes(m, old_nodes);
        collect_nodes(next, new_nodes);
        std::size_t fresh = 0;
        for (const void* n : new_nodes) fresh += old_nodes.count(n) == 0;
        check(fresh <= 8 * static_cast<std::size_t>(AvlTree::height(m) + 2));
        break;
      }
      case 1: {  // add_range
        const Key lo = in.key();
        const Key hi = in.key();
        const int v = in.value();
        try {
          next = IMap::add_range<int>(lo, hi, v, m);
          check(IMap::le(lo, hi));
          model.assign(static_cast<std::uint64_t>(lo), static_cast<std::uint64_t>(hi), v);
        } catch (const codepages::InvalidArgument& e) {
          check(IMap::gt(lo, hi) && e.text() == "IMap.add_range");
          next = m;
        }
        break;
      }
      case 2: {  // remove
        const Key k = in.key();
        next = IMap::remove(k, m);
        model.erase(static_cast<std::uint64_t>(k), static_cast<std::uint64_t>(k));
        break;
      }
      case 3: {  // remove_range
        const Key lo = in.key();
        const Key hi = in.key();
        try {
          next = IMap::remove_range(lo, hi, m);
          check(IMap::le(lo, hi));
          model.erase(static_cast<std::uint64_t>(lo), static_cast<std::uint64_t>(hi));
        } catch (const codepages::InvalidArgument& e) {
          check(IMap::gt(lo, hi) && e.text() == "IMap.remove_range");
          next = m;
        }
        break;
      }
      case 4:  // from, after, until, before
      case 5:
      case 6:
      case 7: {
        const Key k = in.key();
        const auto u = static_cast<std::uint64_t>(k);
        if (op == 4) {
          next = IMap::from(k, m);
          if (u > 0) model.erase(0, u - 1);
        } else if (op == 5) {
          next = IMap::after(k, m);
          model.erase(0, u);
        } else if (op == 6) {
          next = IMap::until(k, m);
          if (u < UINT64_MAX) model.erase(u + 1, UINT64_MAX);
        } else {
          next = IMap::before(k, m);
          model.erase(u, UINT64_MAX);
        }
        break;
      }
      case 8: {  // map
        const int divisor = 2 + in.byte() % 2;
        next = IMap::map<int>([divisor](int v) { return v / divisor; }, m);
        model.map_values([divisor](int v) { return v / divisor; });
        break;
      }
      case 9: {  // mapi, only when there are few keys to visit
        if (model.key_count() > 512) {
          next = m;
          break;
        }
        auto parity = [](std::uint64_t k, int v) { return static_cast<int>((k + static_cast<std::uint64_t>(v)) & 1); };
        next = IMap::mapi<int>([&](Key k, int v) { return parity(static_cast<std::uint64_t>(k), v); }, m);
        Model rebuilt;
        for (const auto& [lo, hv] : model.intervals()) {
          for (std::uint64_t k = lo;; ++k) {
            rebuilt.assign(k, k, parity(k, hv.second));
            if (k == hv.first) break;
          }
        }
        model = rebuilt;
        break;
      }
      case 10:  // domain and map_to_set, then back to a map
      case 11: {
        const int v = in.value();
        auto even = [](int x) { return x % 2 == 0; };
        IMap::KeyRangeSet s;
        if (op == 10) {
          s = IMap::domain(m);
          check_set(s, model.ranges([](int) { return true; }));
        } else {
          s = IMap::map_to_set(even, m);
          check_set(s, model.ranges(even));
        }
        next = IMap::set_to_map<int>(s, v);
        Model rebuilt;
        for (const auto& [lo, hi] : model.ranges(op == 10 ? +[](int) { return true; }
                                                          : +[](int x) { return x % 2 == 0; })) {
          rebuilt.assign(lo, hi, v);
        }
        model = rebuilt;
        break;
      }
      case 12: {  // split_leftmost or split_rightmost
        const bool left = in.byte() & 1;
        try {
          auto [entry, rest] = left ? AvlTree::split_leftmost(m) : AvlTree::split_rightmost(m);
          check(!model.intervals().empty());
          const auto& expected = left ? *model.intervals().begin() : *model.intervals().rbegin();
          check(static_cast<std::uint64_t>(entry->lo) == expected.first &&
                static_cast<std::uint64_t>(entry->hi) == expected.second.first &&
                entry->value == expected.second.second);
          model.erase(expected.first, expected.second.first);
          next = rest;
        } catch (const codepages::NotFound&) {
          check(model.intervals().empty());
          next = m;
        }
        break;
      }
      case 13: {  // concat of the parts either side of a key
        const Key k = in.key();
        next = AvlTree::concat(IMap::before(k, m), IMap::after(k, m));
        model.erase(static_cast<std::uint64_t>(k), static_cast<std::uint64_t>(k));
        break;
      }
      case 14: {  // go back to an earlier version and continue from there
        current = in.byte() % versions.size();
        continue;
      }
    }
    check_matches(next, model);
    check_matches(versions[current].first, versions[current].second);
    versions.emplace_back(next, model);
    current = versions.size() - 1;
  }
  for (const auto& [m, model] : versions) check_matches(m, model);
  return 0;
}
