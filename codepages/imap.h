// IMap: persistent maps from integer keys to values, stored as ranges.
//
// A map is an AvlTree whose elements are range entries (lo, hi, value): every
// key from lo to hi inclusive maps to value. The empty tree is the empty map,
// and every AvlTree operation applies to maps.
//
// Invariants of a map:
//  1. lo <= hi in every entry; entries are disjoint and ascend in order.
//  2. No two adjacent entries (one's hi + 1 is the next's lo) hold equal
//     values. `add`, `add_range`, `make`, `map` and `mapi` keep this by
//     joining ranges; the other operations only cut ranges.
//  3. Entries are immutable and shared between versions like the nodes; an
//     operation reuses an entry object wherever the entry is unchanged.
//
// Keys compare as unsigned numbers (`compare_uint`): 0 is the least key, -1
// (all bits set) the greatest, and every negative key sorts after every
// non-negative one. Key arithmetic wraps like unsigned arithmetic, but no
// operation ever steps past the least or the greatest key.
//
// Equality of values: the operations that may join ranges take an optional
// equality test as their first argument. Without it values compare
// structurally (`StructuralEqual`): plain values with ==, and values held
// through std::shared_ptr by the objects they point to.
//
// Which objects an operation makes anew and which it takes over matters to
// the table files, so `add` and `make` follow their documented steps exactly
// (see the comments in their bodies).
//
// One deliberate addition to those steps: when `add` extends a range by one
// key (steps 3 and 6), that key may already hold a different value as the
// neighbouring entry inside the branch. The key is then removed from the
// branch before the join; joining without it would leave the key in two
// overlapping entries. The addition only acts in that case, so every other
// insertion (all of those that build the table files) is unaffected.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "codepages/avl_tree.h"
#include "codepages/errors.h"

namespace codepages::IMap {

/// A key: an integer that compares as an unsigned number.
using Key = std::int64_t;

/// The least key in key order.
inline constexpr Key kLeastKey = 0;
/// The greatest key in key order (all bits set).
inline constexpr Key kGreatestKey = -1;

/// Negative, zero or positive as a is below, equal to or above b in key order.
inline int compare_uint(Key a, Key b) {
  const auto ua = static_cast<std::uint64_t>(a);
  const auto ub = static_cast<std::uint64_t>(b);
  return ua < ub ? -1 : (ua > ub ? 1 : 0);
}
/// a below b in key order.
inline bool lt(Key a, Key b) { return compare_uint(a, b) < 0; }
/// a below or equal to b in key order.
inline bool le(Key a, Key b) { return compare_uint(a, b) <= 0; }
/// a above b in key order.
inline bool gt(Key a, Key b) { return compare_uint(a, b) > 0; }
/// a above or equal to b in key order.
inline bool ge(Key a, Key b) { return compare_uint(a, b) >= 0; }
/// The greater key in key order; a on a tie.
inline Key max(Key a, Key b) { return lt(a, b) ? b : a; }
/// The smaller key in key order; a on a tie.
inline Key min(Key a, Key b) { return gt(a, b) ? b : a; }
/// The ordinary signed greater-than.
inline bool signed_gt(Key a, Key b) { return a > b; }

/// One range entry: all keys lo..hi map to value.
template <typename V>
struct Range {
  Key lo;   ///< First key of the range.
  Key hi;   ///< Last key of the range.
  V value;  ///< The value of every key in the range.
};

/// A shared, immutable range entry.
template <typename V>
using Entry = std::shared_ptr<const Range<V>>;

/// A range map: a tree of range entries.
template <typename V>
using Map = AvlTree::Tree<Entry<V>>;

/// One range of a key-range set.
struct KeyRange {
  Key lo;  ///< First key.
  Key hi;  ///< Last key.
};

/// A key-range set: a tree of (lo, hi) pairs without values.
using KeyRangeSet = AvlTree::Tree<std::shared_ptr<const KeyRange>>;

/// The default equality: == on plain values, the pointees' == through shared_ptr.
struct StructuralEqual {
  template <typename T>
  bool operator()(const T& a, const T& b) const {
    return a == b;
  }
  template <typename T>
  bool operator()(const std::shared_ptr<T>& a, const std::shared_ptr<T>& b) const {
    if (a == b) return true;
    if (!a || !b) return false;
    return (*this)(*a, *b);
  }
};

namespace detail {

inline Key succ(Key k) { return static_cast<Key>(static_cast<std::uint64_t>(k) + 1); }
inline Key pred(Key k) { return static_cast<Key>(static_cast<std::uint64_t>(k) - 1); }

template <typename V>
Entry<V> new_entry(Key lo, Key hi, const V& value) {
  return std::make_shared<const Range<V>>(Range<V>{lo, hi, value});
}

template <typename T>
using Plain = std::type_identity_t<T>;

}  // namespace detail

template <typename V>
bool mem(Key k, const Map<V>& m);
template <typename V>
[[nodiscard]] Map<V> remove(Key k, const Map<V>& m);

/// A node of height 1 holding the new entry (k, k, v).
template <typename V>
[[nodiscard]] Map<V> singleton(Key k, const V& v) {
  return AvlTree::singleton_tree(detail::new_entry(k, k, v));
}

/// The join of l, entry e and r, merging e with an adjacent neighbour of equal value.
template <typename V, typename Eq>
[[nodiscard]] Map<V> make(const Eq& eq, const Map<V>& l, const Entry<V>& e, const Map<V>& r) {
  Key lo = e->lo;
  Key hi = e->hi;
  Map<V> left = l;
  Map<V> right = r;
  bool merged = false;
  if (!l.empty() && lo != kLeastKey) {
    auto [x, rest] = AvlTree::split_rightmost(l);
    if (detail::succ(x->hi) == lo && eq(e->value, x->value)) {
      lo = x->lo;
      left = std::move(rest);
      merged = true;
    }
  }
  if (!r.empty() && hi != kGreatestKey) {
    auto [y, rest] = AvlTree::split_leftmost(r);
    if (detail::succ(hi) == y->lo && eq(e->value, y->value)) {
      hi = y->hi;
      right = std::move(rest);
      merged = true;
    }
  }
  // An unmerged join keeps the very entry object it was given.
  return AvlTree::make_tree(left, merged ? detail::new_entry(lo, hi, e->value) : e, right);
}

/// make with structural equality.
template <typename V>
[[nodiscard]] Map<V> make(const Map<V>& l, const Entry<V>& e, const Map<V>& r) {
  return make(StructuralEqual{}, l, e, r);
}

/// m with key k mapped to v (values compared with eq).
template <typename V, typename Eq>
[[nodiscard]] Map<V> add(const Eq& eq, Key k, const detail::Plain<V>& v, const Map<V>& m) {
  // 1. The empty map: one new node holding (k, k, v).
  if (m.empty()) return singleton(k, v);
  // 2. The root entry (lo, hi, w) and the branches l and r.
  const auto& node = *m.node();
  const Entry<V>& entry = node.root;
  const Key lo = entry->lo;
  const Key hi = entry->hi;
  const V& w = entry->value;
  const Map<V>& l = node.left;
  const Map<V>& r = node.right;
  // 3. Extend the root's range downwards; the extended entry takes the new value.
  //    k may still hold another value as the last key of l: take it out first,
  //    or the result would hold k twice.
  if (lo != kLeastKey && k == detail::pred(lo) && eq(v, w)) {
    return make(eq, mem(k, l) ? remove(k, l) : l, detail::new_entry(k, hi, v), r);
  }
  // 4. Go left, reusing the root entry and the right branch.
  if (lt(k, lo)) return AvlTree::make_tree(add(eq, k, v, l), entry, r);
  // 5. Inside the root's range.
  if (le(k, hi)) {
    if (eq(v, w)) return m;
    const Map<V> left =
        k == lo ? l : AvlTree::make_tree(l, detail::new_entry(lo, detail::pred(k), w), Map<V>());
    const Map<V> right =
        k == hi ? r : AvlTree::make_tree(Map<V>(), detail::new_entry(detail::succ(k), hi, w), r);
    return make(eq, left, detail::new_entry(k, k, v), right);
  }
  // 6. Extend the root's range upwards; the extended entry takes the new value.
  //    As in step 3, k may still hold another value as the first key of r.
  if (hi != kGreatestKey && k == detail::succ(hi) && eq(v, w)) {
    return make(eq, l, detail::new_entry(lo, k, v), mem(k, r) ? remove(k, r) : r);
  }
  // 7. Go right, reusing the root entry and the left branch.
  return AvlTree::make_tree(l, entry, add(eq, k, v, r));
}

/// add with structural equality.
template <typename V>
[[nodiscard]] Map<V> add(Key k, const detail::Plain<V>& v, const Map<V>& m) {
  return add(StructuralEqual{}, k, v, m);
}

namespace detail {

// The entry whose range holds k, or nullptr.
template <typename V>
const Range<V>* entry_holding(Key k, const Map<V>& m) {
  const Map<V>* t = &m;
  while (!t->empty()) {
    const auto& node = *t->node();
    if (lt(k, node.root->lo)) {
      t = &node.left;
    } else if (le(k, node.root->hi)) {
      return node.root.get();
    } else {
      t = &node.right;
    }
  }
  return nullptr;
}

}  // namespace detail

/// The value of key k; throws NotFound when k has none.
template <typename V>
const V& find(Key k, const Map<V>& m) {
  const Range<V>* e = detail::entry_holding(k, m);
  if (e == nullptr) throw NotFound();
  return e->value;
}

/// Whether key k has a value.
template <typename V>
bool mem(Key k, const Map<V>& m) {
  return detail::entry_holding(k, m) != nullptr;
}

/// The part of m at or above k.
template <typename V>
[[nodiscard]] Map<V> from(Key k, const Map<V>& m) {
  if (m.empty()) return m;
  const auto& node = *m.node();
  if (lt(k, node.root->lo)) return AvlTree::make_tree(from(k, node.left), node.root, node.right);
  if (gt(k, node.root->hi)) return from(k, node.right);
  return AvlTree::make_tree(Map<V>(), detail::new_entry(k, node.root->hi, node.root->value),
                            node.right);
}

/// The part of m strictly above k.
template <typename V>
[[nodiscard]] Map<V> after(Key k, const Map<V>& m) {
  if (k == kGreatestKey) return Map<V>();
  return from(detail::succ(k), m);
}

/// The part of m at or below k.
template <typename V>
[[nodiscard]] Map<V> until(Key k, const Map<V>& m) {
  if (m.empty()) return m;
  const auto& node = *m.node();
  if (gt(k, node.root->hi)) return AvlTree::make_tree(node.left, node.root, until(k, node.right));
  if (lt(k, node.root->lo)) return until(k, node.left);
  return AvlTree::make_tree(node.left, detail::new_entry(node.root->lo, k, node.root->value),
                            Map<V>());
}

/// The part of m strictly below k.
template <typename V>
[[nodiscard]] Map<V> before(Key k, const Map<V>& m) {
  if (k == kLeastKey) return Map<V>();
  return until(detail::pred(k), m);
}

/// m with all keys lo..hi mapped to v; throws InvalidArgument("IMap.add_range") if lo > hi.
template <typename V, typename Eq>
[[nodiscard]] Map<V> add_range(const Eq& eq, Key lo, Key hi, const detail::Plain<V>& v,
                               const Map<V>& m) {
  if (gt(lo, hi)) throw InvalidArgument("IMap.add_range");
  const Map<V> r = after(hi, m);
  const Map<V> l = before(lo, m);
  return make(eq, l, detail::new_entry(lo, hi, v), r);
}

/// add_range with structural equality.
template <typename V>
[[nodiscard]] Map<V> add_range(Key lo, Key hi, const detail::Plain<V>& v, const Map<V>& m) {
  return add_range(StructuralEqual{}, lo, hi, v, m);
}

/// m without key k.
template <typename V>
[[nodiscard]] Map<V> remove(Key k, const Map<V>& m) {
  if (m.empty()) return m;
  const auto& node = *m.node();
  const Entry<V>& e = node.root;
  if (lt(k, e->lo)) return AvlTree::make_tree(remove(k, node.left), e, node.right);
  if (gt(k, e->hi)) return AvlTree::make_tree(node.left, e, remove(k, node.right));
  if (e->lo == k && e->hi == k) return AvlTree::concat(node.left, node.right);
  if (k == e->lo) {
    return AvlTree::make_tree(node.left, detail::new_entry(detail::succ(k), e->hi, e->value),
                              node.right);
  }
  if (k == e->hi) {
    return AvlTree::make_tree(node.left, detail::new_entry(e->lo, detail::pred(k), e->value),
                              node.right);
  }
  const Map<V> below =
      AvlTree::make_tree(node.left, detail::new_entry(e->lo, detail::pred(k), e->value), Map<V>());
  return AvlTree::make_tree(below, detail::new_entry(detail::succ(k), e->hi, e->value), node.right);
}

/// m without keys lo..hi; throws InvalidArgument("IMap.remove_range") if lo > hi.
template <typename V>
[[nodiscard]] Map<V> remove_range(Key lo, Key hi, const Map<V>& m) {
  if (gt(lo, hi)) throw InvalidArgument("IMap.remove_range");
  return AvlTree::concat(before(lo, m), after(hi, m));
}

/// Calls f(lo, hi, value) for every entry, ascending.
template <typename V, typename F>
void iter_range(F&& f, const Map<V>& m) {
  AvlTree::iter([&f](const Entry<V>& e) { f(e->lo, e->hi, e->value); }, m);
}

/// Threads acc = f(lo, hi, value, acc) through every entry, ascending.
template <typename V, typename F, typename A>
[[nodiscard]] A fold_range(F&& f, const Map<V>& m, A acc) {
  return AvlTree::fold(
      [&f](const Entry<V>& e, A a) { return f(e->lo, e->hi, e->value, std::move(a)); }, m,
      std::move(acc));
}

/// Calls f(key, value) for every single key, ascending.
template <typename V, typename F>
void iter(F&& f, const Map<V>& m) {
  iter_range<V>(
      [&f](Key lo, Key hi, const V& v) {
        for (Key k = lo;; k = detail::succ(k)) {
          f(k, v);
          if (k == hi) break;
        }
      },
      m);
}

/// Threads acc = f(key, value, acc) through every single key, ascending.
template <typename V, typename F, typename A>
[[nodiscard]] A fold(F&& f, const Map<V>& m, A acc) {
  return fold_range<V>(
      [&f](Key lo, Key hi, const V& v, A a) {
        for (Key k = lo;; k = detail::succ(k)) {
          a = f(k, v, std::move(a));
          if (k == hi) break;
        }
        return a;
      },
      m, std::move(acc));
}

/// The same ranges with each value replaced by f(value), joining equal neighbours.
/// f runs in post-order: left branch, right branch, then the root.
template <typename V, typename Eq, typename F>
[[nodiscard]] auto map(const Eq& eq, F&& f, const Map<V>& m)
    -> Map<std::decay_t<std::invoke_result_t<F&, const V&>>> {
  using W = std::decay_t<std::invoke_result_t<F&, const V&>>;
  if (m.empty()) return Map<W>();
  const auto& node = *m.node();
  Map<W> left = map(eq, f, node.left);
  Map<W> right = map(eq, f, node.right);
  W value = f(node.root->value);
  return make(eq, left, detail::new_entry(node.root->lo, node.root->hi, value), right);
}

/// map with structural equality.
template <typename V, typename F>
[[nodiscard]] auto map(F&& f, const Map<V>& m) {
  return map(StructuralEqual{}, f, m);
}

/// The map of f(key, value) for every single key, built by `add` in ascending order.
template <typename V, typename Eq, typename F>
[[nodiscard]] auto mapi(const Eq& eq, F&& f, const Map<V>& m)
    -> Map<std::decay_t<std::invoke_result_t<F&, Key, const V&>>> {
  using W = std::decay_t<std::invoke_result_t<F&, Key, const V&>>;
  return IMap::fold<V>([&](Key k, const V& v, Map<W> acc) { return add<W>(eq, k, f(k, v), acc); },
                       m, Map<W>());
}

/// mapi with structural equality.
template <typename V, typename F>
[[nodiscard]] auto mapi(F&& f, const Map<V>& m) {
  return mapi(StructuralEqual{}, f, m);
}

/// A map giving v to every key of the key-range set s (same shape as s).
template <typename V>
[[nodiscard]] Map<V> set_to_map(const KeyRangeSet& s, const detail::Plain<V>& v) {
  if (s.empty()) return Map<V>();
  const auto& node = *s.node();
  const Map<V> right = set_to_map<V>(node.right, v);
  const Map<V> left = set_to_map<V>(node.left, v);
  return AvlTree::make_tree(left, detail::new_entry(node.root->lo, node.root->hi, v), right);
}

namespace detail {

// Collects ascending ranges, joining each one that starts right after the
// current one; a closed range becomes the last element of the set.
class RangeCollector {
 public:
  void take(Key lo, Key hi) {
    if (current_ && succ(current_->hi) == lo) {
      current_->hi = hi;
      return;
    }
    close();
    current_ = KeyRange{lo, hi};
  }
  KeyRangeSet finish() {
    close();
    return set_;
  }

 private:
  void close() {
    if (current_) {
      set_ = AvlTree::make_tree(set_, std::make_shared<const KeyRange>(*current_), KeyRangeSet());
    }
    current_.reset();
  }
  KeyRangeSet set_;
  std::optional<KeyRange> current_;
};

}  // namespace detail

/// The key-range set of m's keys, adjacent entries joined.
template <typename V>
[[nodiscard]] KeyRangeSet domain(const Map<V>& m) {
  detail::RangeCollector collector;
  iter_range<V>([&](Key lo, Key hi, const V&) { collector.take(lo, hi); }, m);
  return collector.finish();
}

/// The key-range set of the keys whose value satisfies p.
template <typename V, typename P>
[[nodiscard]] KeyRangeSet map_to_set(P&& p, const Map<V>& m) {
  detail::RangeCollector collector;
  iter_range<V>(
      [&](Key lo, Key hi, const V& v) {
        if (p(v)) collector.take(lo, hi);
      },
      m);
  return collector.finish();
}

}  // namespace codepages::IMap
