// How range maps and their contents become values for the writer.
//
//   empty tree   the integer 0
//   node         block, tag 0: [left branch, root element, right branch, height]
//   range entry  block, tag 0: [lo, hi, value]
//
// A ValueBuilder gives every node, entry and string one Value, however often
// and through however many maps it is reached, so the sharing between maps
// survives into the file as back references. Identity is the object's
// address, so everything converted must stay alive as long as the builder.
//
// Finding an object's value: on each thread, one builder at a time (the
// first made of those alive on it) notes in the spare word of each Ref-held object it converts
// (Ref::mark) where in its list of values that object's value is, and a
// word that points at an entry for another object is simply not taken as
// known. Objects without such a word (std::shared_ptr strings), and every
// object for the other builders, go through an identity table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "codepages/avl_tree.h"
#include "codepages/imap.h"
#include "codepages/identity_table.h"
#include "codepages/value.h"

namespace codepages {

/// Converts trees, entries and strings into values, one value per object.
class ValueBuilder {
 public:
  ValueBuilder() : ValueBuilder(0) {}
  /// A builder sized for `expected_objects` at once.
  explicit ValueBuilder(std::size_t expected_objects)
      : marks_(marking_builder_ == nullptr), memo_(marks_ ? 0 : expected_objects) {
    if (marks_) {
      marking_builder_ = this;
      known_.reserve(expected_objects);
    }
  }
  ~ValueBuilder() {
    if (marks_) marking_builder_ = nullptr;
  }
  ValueBuilder(const ValueBuilder&) = delete;
  ValueBuilder& operator=(const ValueBuilder&) = delete;

  /// An integer value.
  static Serialized::Value integer(std::int64_t n) { return Serialized::Value::integer(n); }

  /// The one string value of the string object `s`.
  Serialized::Value string(const Ref<const std::string>& s) {
    return marked(s.get(), s.mark(), [&] { return Serialized::make_string(*s); });
  }
  /// The one string value of the string object `s`.
  Serialized::Value string(const std::shared_ptr<const std::string>& s) {
    return shared(s.get(), [&] { return Serialized::make_string(*s); });
  }

  /// The value of tree t; `element_of(element)` converts an element the first time it is met.
  template <typename E, typename F>
  Serialized::Value tree(const AvlTree::Tree<E>& t, F&& element_of) {
    if (t.empty()) return integer(0);
    const AvlTree::Node<E>* node = t.node();
    return marked(node, t.mark(), [&] {
      Serialized::Value left = tree(node->left, element_of);
      Serialized::Value root = element_of(node->root);
      Serialized::Value right = tree(node->right, element_of);
      return block_of(std::move(left), std::move(root), std::move(right), integer(node->height));
    });
  }

  /// The value of range map m; `value_of(value)` converts the values of its entries.
  template <typename V, typename F>
  Serialized::Value map(const IMap::Map<V>& m, F&& value_of) {
    return tree(m, [&](const IMap::Entry<V>& e) {
      return marked(e.get(), e.mark(), [&] {
        return block_of(integer(e->lo), integer(e->hi), value_of(e->value));
      });
    });
  }

 private:
  // A block of tag 0 with `fields`, moved in (a braced list would copy each
  // one and touch its count twice).
  template <typename... Fields>
  static Serialized::Value block_of(Fields&&... fields) {
    Serialized::Fields all;
    all.reserve(sizeof...(fields));
    (all.push_back(std::forward<Fields>(fields)), ...);
    return Serialized::make_block(0, std::move(all));
  }

  // The value is made after the lookup and entered after it is made:
  // make() enters the object's parts first, which may move the table's
  // entries. make() never meets `identity` again (trees have no cycles).
  // (make() always makes an object: a block or a string.)
  template <typename Make>
  Serialized::Value shared(const void* identity, Make&& make) {
    if (const auto* known = memo_.find(identity)) return Serialized::Value::object(*known);
    Serialized::Value made = make();
    *memo_.claim(identity).first = made.shared();
    return made;
  }

  // shared() for an object with a spare word: see the file comment.
  template <typename Make>
  Serialized::Value marked(const void* identity, std::uint32_t& mark, Make&& make) {
    if (marks_) {
      if (mark < known_.size() && known_[mark].identity == identity) {
        return Serialized::Value::object(known_[mark].object);
      }
      if (known_.size() < kMaxMarked) {
        Serialized::Value made = make();
        mark = static_cast<std::uint32_t>(known_.size());
        known_.push_back({identity, made.shared()});
        return made;
      }
    }
    return shared(identity, make);
  }

  struct Known {
    const void* identity;
    Ref<const Serialized::Object> object;
  };
  static constexpr std::size_t kMaxMarked = 0xFFFFFFFF;
  static inline thread_local ValueBuilder* marking_builder_ = nullptr;  // Per thread (ref.h).

  const bool marks_;        // This builder notes its values in marks.
  std::vector<Known> known_;  // The values noted in marks, by mark.
  // The object made for each identity not noted in a mark (a handle: 16-byte slots).
  IdentityTable<Ref<const Serialized::Object>> memo_;
};

}  // namespace codepages
