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
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "codepages/avl_tree.h"
#include "codepages/imap.h"
#include "codepages/value.h"

namespace codepages {

/// Converts trees, entries and strings into values, one value per object.
class ValueBuilder {
 public:
  ValueBuilder() = default;
  ValueBuilder(const ValueBuilder&) = delete;
  ValueBuilder& operator=(const ValueBuilder&) = delete;

  /// An integer value.
  static Serialized::Value integer(std::int64_t n) { return Serialized::Value::integer(n); }

  /// The one string value of the string object `s`.
  Serialized::Value string(const std::shared_ptr<const std::string>& s) {
    return shared(s.get(), [&] { return Serialized::make_string(*s); });
  }

  /// The value of tree t; `element_of(element)` converts an element the first time it is met.
  template <typename E, typename F>
  Serialized::Value tree(const AvlTree::Tree<E>& t, F&& element_of) {
    if (t.empty()) return integer(0);
    const AvlTree::Node<E>* node = t.node();
    return shared(node, [&] {
      Serialized::Value left = tree(node->left, element_of);
      Serialized::Value root = element_of(node->root);
      Serialized::Value right = tree(node->right, element_of);
      return Serialized::make_block(0, {left, root, right, integer(node->height)});
    });
  }

  /// The value of range map m; `value_of(value)` converts the values of its entries.
  template <typename V, typename F>
  Serialized::Value map(const IMap::Map<V>& m, F&& value_of) {
    return tree(m, [&](const IMap::Entry<V>& e) {
      return shared(e.get(), [&] {
        return Serialized::make_block(0, {integer(e->lo), integer(e->hi), value_of(e->value)});
      });
    });
  }

 private:
  template <typename Make>
  Serialized::Value shared(const void* identity, Make&& make) {
    if (auto it = memo_.find(identity); it != memo_.end()) return it->second;
    Serialized::Value v = make();
    memo_.emplace(identity, v);
    return v;
  }

  std::unordered_map<const void*, Serialized::Value> memo_;
};

}  // namespace codepages
