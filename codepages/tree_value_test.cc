/*
 * Tests how range maps become values, covering the empty map, the layout of nodes and entries, and
 * sharing between maps. The empty case looks at the value directly. The others encode it and read
 * it back, so they depend on the writer and the reader agreeing. Because the reader resolves back
 * references to the same object, comparing pointers in the decoded graph shows what was shared in
 * the bytes.
 */
#include "codepages/tree_value.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "codepages/output_value.h"
#include "codepages/testing/value_reader.h"

namespace codepages {
namespace {

using codepages::testing::as_block;
using codepages::testing::as_string;
using codepages::testing::read_value;
using Serialized::Value;
using Str = std::shared_ptr<const std::string>;

Value int_value(int v) { return Value::integer(v); }

TEST(TreeValue, EmptyMapIsTheIntegerZero) {
  ValueBuilder builder;
  const Value v = builder.map(IMap::Map<int>(), int_value);
  ASSERT_TRUE(v.is_integer());
  EXPECT_EQ(v.as_integer(), 0);
}

TEST(TreeValue, NodesAndEntriesAreBlocksWithTheirFieldsInOrder) {
  ValueBuilder builder;
  // Adding 5 and then 9 leaves 5 at the root with 9 as its right child, hence height 2. The keys
  // are not adjacent, so they stay two entries, each with lo equal to hi.
  IMap::Map<int> m = IMap::add<int>(5, 50, IMap::Map<int>());
  m = IMap::add<int>(9, 90, m);
  const auto decoded = read_value(Serialized::encode_value(builder.map(m, int_value)));
  const auto& node = as_block(decoded.root);
  ASSERT_EQ(node.tag, 0);
  ASSERT_EQ(node.fields.size(), 4u);
  EXPECT_EQ(node.fields[0].as_integer(), 0) << "empty left branch";
  const auto& entry = as_block(node.fields[1]);
  ASSERT_EQ(entry.fields.size(), 3u);
  EXPECT_EQ(entry.fields[0].as_integer(), 5);
  EXPECT_EQ(entry.fields[1].as_integer(), 5);
  EXPECT_EQ(entry.fields[2].as_integer(), 50);
  EXPECT_EQ(node.fields[3].as_integer(), 2) << "height";
  const auto& right = as_block(node.fields[2]);
  EXPECT_EQ(as_block(right.fields[1]).fields[2].as_integer(), 90);
  EXPECT_EQ(right.fields[3].as_integer(), 1);
}

TEST(TreeValue, NodesEntriesAndStringsSharedBetweenMapsAreWrittenOnce) {
  IMap::Map<Str> before;
  // Each key gets its own string object, so no string is shared within the first map. Key 4 holds
  // "e", which the last check relies on.
  for (int k = 1; k <= 7; ++k) {
    before =
        IMap::add<Str>(k, std::make_shared<const std::string>(std::string(1, 'a' + k)), before);
  }
  // The new map reuses what the insertion did not touch. Nodes on the path are rebuilt, but they
  // keep their old entries.
  const IMap::Map<Str> after = IMap::add<Str>(8, std::make_shared<const std::string>("zz"), before);

  ValueBuilder builder;
  auto string_of = [&](const Str& s) { return builder.string(s); };
  const Value v1 = builder.map(before, string_of);
  const Value v2 = builder.map(after, string_of);
  EXPECT_EQ(builder.map(before, string_of).as_object(), v1.as_object()) << "one value per tree";
  // Both maps must sit under one root, since back references reach only objects within the same
  // encoded value.
  const Value record = Serialized::make_block(0, {v1, v2});
  const auto decoded = read_value(Serialized::encode_value(record));

  // before: 7 nodes, 7 entries, 7 strings. after adds the path 4, 6, 7 anew
  // and the node, entry and string of 8; nodes 2 and 5 are reached again.
  EXPECT_EQ(decoded.header.objects, 1u + 21u + 3u + 3u);
  // A reference to subtree 2 also covers nodes 1 and 3 with their entries and strings, so nothing
  // below it is met again. In the same way, a shared entry covers its string.
  EXPECT_EQ(decoded.back_references, 2u + 3u) << "subtrees 2 and 5, entries 4, 6 and 7";

  const auto& old_root = as_block(as_block(decoded.root).fields[0]);
  const auto& new_root = as_block(as_block(decoded.root).fields[1]);
  EXPECT_EQ(old_root.fields[0].as_object(), new_root.fields[0].as_object()) << "subtree 2";
  EXPECT_EQ(old_root.fields[1].as_object(), new_root.fields[1].as_object()) << "entry 4";
  EXPECT_NE(old_root.fields[2].as_object(), new_root.fields[2].as_object()) << "node 6 rebuilt";
  EXPECT_EQ(as_string(as_block(old_root.fields[1]).fields[2]), "e");
}

}  // namespace
}  // namespace codepages

