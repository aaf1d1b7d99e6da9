// AvlTree: height-balanced binary trees whose nodes never change once made.
//
// A tree is either empty or a node (left branch, root element, right branch,
// height). The height is 1 + the greater height of the branches, fixed when
// the node is made; the empty tree has height 0.
//
// Invariants and design:
//  1. Nodes are immutable and shared: an operation that yields a changed tree
//     makes new nodes only where it must and refers to every untouched
//     subtree (and every element) of its input instead of copying it. Older
//     trees stay valid and unchanged.
//  2. Node identity is observable (`Tree::node()`): the table files store a
//     node reached twice only once, so which nodes an operation makes anew is
//     part of its contract, not an implementation detail.
//  3. `make_tree` joins without re-examining its own result. This is not the
//     textbook rotation: sibling heights may differ by more than one. The
//     table files record the shapes it produces, so it must stay as it is.
//  4. Elements are opaque; the tree copies them as values. Callers that need
//     element identity store handles (such as std::shared_ptr<const T>).
#pragma once

#include <algorithm>
#include <memory>
#include <utility>

#include "codepages/errors.h"

namespace codepages::AvlTree {

template <typename E>
struct Node;

/// A possibly empty tree; a cheap handle that shares its nodes.
template <typename E>
class Tree {
 public:
  /// The empty tree.
  Tree() = default;

  /// Whether this is the empty tree.
  bool empty() const { return node_ == nullptr; }
  /// The node itself (its identity), or nullptr for the empty tree.
  const Node<E>* node() const { return node_.get(); }

 private:
  template <typename T>
  friend Tree<T> create(const Tree<T>& l, const T& e, const Tree<T>& r);

  explicit Tree(std::shared_ptr<const Node<E>> node) : node_(std::move(node)) {}

  std::shared_ptr<const Node<E>> node_;
};

/// One immutable node, fields in their serialized order.
template <typename E>
struct Node {
  Tree<E> left;   ///< Elements before the root.
  E root;         ///< This node's element.
  Tree<E> right;  ///< Elements after the root.
  int height;     ///< 1 + the greater height of the branches.
};

/// Whether t is the empty tree.
template <typename E>
bool is_empty(const Tree<E>& t) {
  return t.empty();
}

/// The height field; 0 for the empty tree.
template <typename E>
int height(const Tree<E>& t) {
  return t.empty() ? 0 : t.node()->height;
}

/// A new node (l, e, r) with height 1 + max(height l, height r), no balancing.
template <typename E>
[[nodiscard]] Tree<E> create(const Tree<E>& l, const E& e, const Tree<E>& r) {
  const int h = 1 + std::max(AvlTree::height(l), AvlTree::height(r));
  return Tree<E>(std::make_shared<const Node<E>>(Node<E>{l, e, r, h}));
}

/// A node of height 1 with empty branches.
template <typename E>
[[nodiscard]] Tree<E> singleton_tree(const E& e) {
  return AvlTree::create(Tree<E>(), e, Tree<E>());
}

/// The left branch; throws NotFound for the empty tree.
template <typename E>
const Tree<E>& left_branch(const Tree<E>& t) {
  if (t.empty()) throw NotFound();
  return t.node()->left;
}

/// The right branch; throws NotFound for the empty tree.
template <typename E>
const Tree<E>& right_branch(const Tree<E>& t) {
  if (t.empty()) throw NotFound();
  return t.node()->right;
}

/// The root element; throws NotFound for the empty tree.
template <typename E>
const E& root(const Tree<E>& t) {
  if (t.empty()) throw NotFound();
  return t.node()->root;
}

/// A tree holding l's elements, then e, then r's, made balanced enough.
///
/// When one side is at least two levels taller, the join descends into that
/// side's inner branch and rebuilds only the nodes on the way down (with
/// `create`); the outer branch and all elements are reused.
template <typename E>
[[nodiscard]] Tree<E> make_tree(const Tree<E>& l, const E& e, const Tree<E>& r) {
  const int hl = AvlTree::height(l);
  const int hr = AvlTree::height(r);
  if (hl >= hr + 2) {
    const Node<E>& n = *l.node();
    return AvlTree::create(n.left, n.root, AvlTree::make_tree(n.right, e, r));
  }
  if (hr >= hl + 2) {
    const Node<E>& n = *r.node();
    return AvlTree::create(AvlTree::make_tree(l, e, n.left), n.root, n.right);
  }
  return AvlTree::create(l, e, r);
}

/// The first element and the tree of the others; throws NotFound for the empty tree.
template <typename E>
[[nodiscard]] std::pair<E, Tree<E>> split_leftmost(const Tree<E>& t) {
  if (t.empty()) throw NotFound();
  const Node<E>& n = *t.node();
  if (n.left.empty()) return {n.root, n.right};
  auto [first, rest] = AvlTree::split_leftmost(n.left);
  return {std::move(first), AvlTree::make_tree(rest, n.root, n.right)};
}

/// The last element and the tree of the others; throws NotFound for the empty tree.
template <typename E>
[[nodiscard]] std::pair<E, Tree<E>> split_rightmost(const Tree<E>& t) {
  if (t.empty()) throw NotFound();
  const Node<E>& n = *t.node();
  if (n.right.empty()) return {n.root, n.left};
  auto [last, rest] = AvlTree::split_rightmost(n.right);
  return {std::move(last), AvlTree::make_tree(n.left, n.root, rest)};
}

/// A tree of t1's elements followed by t2's.
template <typename E>
[[nodiscard]] Tree<E> concat(const Tree<E>& t1, const Tree<E>& t2) {
  if (t1.empty()) return t2;
  if (t2.empty()) return t1;
  if (AvlTree::height(t1) >= AvlTree::height(t2)) {
    const Node<E>& n = *t1.node();
    return AvlTree::make_tree(n.left, n.root, AvlTree::concat(n.right, t2));
  }
  const Node<E>& n = *t2.node();
  return AvlTree::make_tree(AvlTree::concat(t1, n.left), n.root, n.right);
}

/// Calls f(element) for each element in order.
template <typename E, typename F>
void iter(F&& f, const Tree<E>& t) {
  if (t.empty()) return;
  const Node<E>& n = *t.node();
  AvlTree::iter(f, n.left);
  f(n.root);
  AvlTree::iter(f, n.right);
}

/// Threads acc through acc = f(element, acc), elements in order; returns the last acc.
template <typename E, typename F, typename A>
[[nodiscard]] A fold(F&& f, const Tree<E>& t, A acc) {
  if (t.empty()) return acc;
  const Node<E>& n = *t.node();
  acc = AvlTree::fold(f, n.left, std::move(acc));
  acc = f(n.root, std::move(acc));
  return AvlTree::fold(f, n.right, std::move(acc));
}

}  // namespace codepages::AvlTree
