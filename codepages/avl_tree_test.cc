/*
 * Checks AvlTree by the printed shape of a result, its stored heights and the identity of its
 * nodes. Inputs come from `create`, which does not balance, so a test can hand `make_tree`, the
 * splits and `concat` the exact shape it wants. Comparing `node()` pointers shows that a subtree
 * was reused, which equal elements alone would not prove.
 */
#include "codepages/avl_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace codepages::AvlTree {
namespace {

using IntTree = Tree<int>;

// "(left root right)" with "." for the empty tree.
std::string shape(const IntTree& t) {
  if (t.empty()) return ".";
  const auto& n = *t.node();
  return "(" + shape(n.left) + " " + std::to_string(n.root) + " " + shape(n.right) + ")";
}

// Every node's height is 1 + the greater height of its branches.
bool heights_consistent(const IntTree& t) {
  if (t.empty()) return true;
  const auto& n = *t.node();
  // Compares only the stored field with the branches, so a badly unbalanced chain passes as well.
  return n.height == 1 + std::max(height(n.left), height(n.right)) && heights_consistent(n.left) &&
         heights_consistent(n.right);
}

std::vector<int> elements(const IntTree& t) {
  std::vector<int> out;
  iter([&](int e) { out.push_back(e); }, t);
  return out;
}

// A left-leaning chain of n nodes holding 1..n: each node's left is the previous one.
IntTree chain(int n) {
  IntTree t;
  // Each step hangs the whole tree so far on the left, so chain(n) has height n with n at its
  // root, and chain(0) is empty.
  for (int i = 1; i <= n; ++i) t = create(t, i, IntTree());
  return t;
}

TEST(AvlTree, EmptyTreeAccessorsFailWithNotFound) {
  const IntTree empty;
  EXPECT_TRUE(is_empty(empty));
  EXPECT_EQ(height(empty), 0);
  EXPECT_THROW((void)root(empty), NotFound);
  EXPECT_THROW((void)left_branch(empty), NotFound);
  EXPECT_THROW((void)right_branch(empty), NotFound);
  EXPECT_THROW((void)split_leftmost(empty), NotFound);
  EXPECT_THROW((void)split_rightmost(empty), NotFound);
}

TEST(AvlTree, CreateDoesNotBalance) {
  const IntTree t = chain(4);
  EXPECT_EQ(shape(t), "((((. 1 .) 2 .) 3 .) 4 .)");
  EXPECT_EQ(height(t), 4);
  EXPECT_TRUE(heights_consistent(t));
}

TEST(AvlTree, MakeTreeDescendsIntoTheTallerSideOnly) {
  // l has height 3, r is empty: step 1 keeps ll (node 1) and rebuilds around lr.
  const IntTree l = create(create(singleton_tree(1), 2, IntTree()), 3, IntTree());
  // Heights 3 and 0 send the join into l's empty right branch, where 9 becomes a singleton. The
  // new root takes the element 3 and l's left branch, the subtree rooted at 2, as it is.
  const IntTree joined = make_tree(l, 9, IntTree());
  EXPECT_EQ(shape(joined), "(((. 1 .) 2 .) 3 (. 9 .))");
  EXPECT_EQ(left_branch(joined).node(), left_branch(l).node()) << "ll is reused";
  EXPECT_NE(joined.node(), l.node());
  EXPECT_TRUE(heights_consistent(joined));

  const IntTree r = create(IntTree(), 3, create(IntTree(), 4, singleton_tree(5)));
  const IntTree mirrored = make_tree(IntTree(), 0, r);
  EXPECT_EQ(shape(mirrored), "((. 0 .) 3 (. 4 (. 5 .)))");
  EXPECT_EQ(right_branch(mirrored).node(), right_branch(r).node()) << "rr is reused";
}

TEST(AvlTree, MakeTreeLeavesUnbalancedResultsAlone) {
  // A chain of 5 on the left of an empty right: the join only peels the top node.
  const IntTree l = chain(5);
  // Heights 5 and 0 make the join descend once, giving branches of height 4 and 1. The last step
  // is `create`, which accepts that difference of 3 without another look.
  const IntTree joined = make_tree(l, 6, IntTree());
  EXPECT_EQ(shape(joined), "(((((. 1 .) 2 .) 3 .) 4 .) 5 (. 6 .))");
  EXPECT_EQ(height(joined), 5);
  EXPECT_EQ(height(left_branch(joined)) - height(right_branch(joined)), 3);
  EXPECT_TRUE(heights_consistent(joined));
}

TEST(AvlTree, SplitLeftmostReusesTheRightBranchAtTheBottom) {
  const IntTree t = create(singleton_tree(1), 2, singleton_tree(3));
  auto [first, rest] = split_leftmost(t);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(elements(rest), (std::vector<int>{2, 3}));
  EXPECT_EQ(elements(t), (std::vector<int>{1, 2, 3})) << "input unchanged";

  auto [only, none] = split_leftmost(singleton_tree(7));
  EXPECT_EQ(only, 7);
  EXPECT_TRUE(none.empty());

  const IntTree no_left = create(IntTree(), 1, singleton_tree(2));
  // With an empty left branch the root is the first element, so the rest is the existing right
  // branch itself and no node is made.
  EXPECT_EQ(split_leftmost(no_left).second.node(), right_branch(no_left).node());
}

TEST(AvlTree, SplitRightmostMirrorsSplitLeftmost) {
  const IntTree t = create(singleton_tree(1), 2, singleton_tree(3));
  auto [last, rest] = split_rightmost(t);
  EXPECT_EQ(last, 3);
  EXPECT_EQ(elements(rest), (std::vector<int>{1, 2}));
  const IntTree no_right = create(singleton_tree(1), 2, IntTree());
  EXPECT_EQ(split_rightmost(no_right).second.node(), left_branch(no_right).node());
}

TEST(AvlTree, ConcatKeepsOrderAndReturnsTheOtherSideWhenOneIsEmpty) {
  const IntTree a = create(singleton_tree(1), 2, IntTree());
  const IntTree b = create(singleton_tree(3), 4, singleton_tree(5));
  EXPECT_EQ(elements(concat(a, b)), (std::vector<int>{1, 2, 3, 4, 5}));
  // `concat` goes by position and does not compare elements, so b before a yields a sequence that
  // is not ascending.
  EXPECT_EQ(elements(concat(b, a)), (std::vector<int>{3, 4, 5, 1, 2}));
  EXPECT_TRUE(heights_consistent(concat(a, b)));
  EXPECT_EQ(concat(a, IntTree()).node(), a.node());
  EXPECT_EQ(concat(IntTree(), b).node(), b.node());
  // Heights 6 and 1 take the path where `make_tree` must descend: 5 becomes the root, with 6 and 7
  // on its right.
  EXPECT_EQ(elements(concat(chain(6), singleton_tree(7))), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
}

TEST(AvlTree, FoldThreadsTheAccumulatorInOrder) {
  const IntTree t = create(singleton_tree(1), 2, create(IntTree(), 3, singleton_tree(4)));
  // The start value is a std::string, not a literal, because `fold` keeps and returns the type it
  // is given.
  const std::string s =
      fold([](int e, std::string acc) { return acc + std::to_string(e); }, t, std::string(">"));
  EXPECT_EQ(s, ">1234");
}

}  // namespace
}  // namespace codepages::AvlTree
