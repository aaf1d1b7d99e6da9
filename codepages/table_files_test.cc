// The three table files as cpgen writes them, encoded in memory and read
// back: header figures, record layout, key counts, sharing, and the bytes.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "codepages/cpgen.h"
#include "codepages/output_value.h"
#include "codepages/table_records.h"
#include "codepages/testing/sha256.h"
#include "codepages/testing/value_reader.h"

namespace codepages {
namespace {

using Serialized::Value;
using testing::as_block;
using testing::read_value;
using testing::sha256_hex;

struct FileFigures {
  std::size_t bytes;
  std::uint32_t objects;
  std::uint32_t words;
  std::uint64_t back_references;
};

// What a decoded range map holds: its nodes, entries and keys.
struct MapWalk {
  // The sets hold addresses inside the decoded value, so they are usable only while that value
  // lives. Sets from two maps of one file can be compared to find the objects the maps share.
  std::set<const Serialized::Object*> nodes;
  std::set<const Serialized::Object*> entries;
  std::set<const Serialized::Object*> values;
  std::size_t keys = 0;
  // Empty when the walk found nothing wrong; otherwise the last fault seen, as the walk goes on
  // after one.
  std::string fault;
};

// Walks a decoded tree; every node is [left, entry, right, height] with the
// right height, every entry [lo, lo, value] with keys ascending.
MapWalk walk_map(const Value& tree) {
  MapWalk walk;
  // Starts below 0 so that 0 is accepted as the first key.
  std::int64_t last_key = -1;
  std::function<std::int64_t(const Value&)> visit = [&](const Value& t) -> std::int64_t {
    if (t.is_integer()) {
      if (t.as_integer() != 0) walk.fault = "empty tree is not 0";
      return 0;
    }
    const auto& node = as_block(t);
    if (node.fields.size() != 4) walk.fault = "node without 4 fields";
    walk.nodes.insert(t.as_object());
    // Left subtree, own entry, right subtree: in this order the keys of a search tree come out
    // ascending, and last_key carries over between the recursive calls. A node reached twice would
    // repeat its key and be reported.
    const std::int64_t hl = visit(node.fields[0]);
    const auto& entry = as_block(node.fields[1]);
    walk.entries.insert(node.fields[1].as_object());
    if (entry.fields.size() != 3) walk.fault = "entry without 3 fields";
    const std::int64_t lo = entry.fields[0].as_integer();
    if (entry.fields[1].as_integer() != lo) walk.fault = "range of more than one key";
    if (lo <= last_key) walk.fault = "keys out of order";
    last_key = lo;
    if (!entry.fields[2].is_integer()) walk.values.insert(entry.fields[2].as_object());
    ++walk.keys;
    const std::int64_t hr = visit(node.fields[2]);
    // An empty tree has height 0, so a node with two empty children must store 1, and one with
    // children of heights 1 and 2 must store 3.
    const std::int64_t h = 1 + std::max(hl, hr);
    if (node.fields[3].as_integer() != h) walk.fault = "wrong height";
    return h;
  };
  visit(tree);
  return walk;
}

// Checks a matrix value: `rows` distinct rows of `columns` integers.
void expect_matrix(const Value& v, std::size_t rows, std::size_t columns) {
  const auto& m = as_block(v);
  ASSERT_EQ(m.fields.size(), rows);
  std::set<const Serialized::Object*> distinct;
  for (const Value& row : m.fields) {
    ASSERT_EQ(as_block(row).fields.size(), columns);
    for (const Value& slot : as_block(row).fields) ASSERT_TRUE(slot.is_integer());
    // Rows are told apart by address, not by content: two equal rows count as two, but one row
    // used in two places counts once.
    distinct.insert(row.as_object());
  }
  EXPECT_EQ(distinct.size(), rows) << "every row is its own array";
}

void expect_figures(const std::string& bytes, const testing::DecodedValue& d,
                    const FileFigures& f) {
  EXPECT_EQ(bytes.size(), f.bytes);
  // The length in the header covers only what follows the header, while f.bytes is the whole file.
  EXPECT_EQ(d.header.length, f.bytes - Serialized::kHeaderSize);
  EXPECT_EQ(d.header.objects, f.objects);
  EXPECT_EQ(d.header.size_32, f.words);
  EXPECT_EQ(d.header.size_64, f.words);
  EXPECT_EQ(d.objects, f.objects);
  EXPECT_EQ(d.size_32, f.words);
  EXPECT_EQ(d.back_references, f.back_references);
}

class TableFiles : public ::testing::Test {
 protected:
  static std::string cp932() {
    return Serialized::encode_value(to_value(record_of(Cp932_in::tables())));
  }
  static std::string cp936() {
    return Serialized::encode_value(to_value(record_of(Cp936_in::tables())));
  }
  static std::string cp949() {
    return Serialized::encode_value(to_value(record_of(Cp949_in::tables())));
  }
};

TEST_F(TableFiles, Cp932RecordAndSharing) {
  const std::string bytes = cp932();
  const auto d = read_value(bytes);
  // The 22691 objects are the record, the 256-slot array, the matrix and its 124 rows (127
  // together), a node, an entry and a string for each of the 7517 keys (22551), and 13 nodes that
  // only the smaller map uses.
  expect_figures(bytes, d, {215536, 22691, 106699, 23});
  const auto& record = as_block(d.root);
  ASSERT_EQ(record.tag, 0);
  ASSERT_EQ(record.fields.size(), 4u);
  ASSERT_EQ(as_block(record.fields[0]).fields.size(), 256u);
  EXPECT_EQ(as_block(record.fields[0]).fields[0xA1].as_integer(), 0xFF61);
  EXPECT_EQ(as_block(record.fields[0]).fields[0x80].as_integer(), 0xFFFF);
  expect_matrix(record.fields[1], 124, 189);
  EXPECT_EQ(as_block(as_block(record.fields[1]).fields[0]).fields[0].as_integer(), 0x3000);

  const MapWalk single = walk_map(record.fields[2]);
  const MapWalk all = walk_map(record.fields[3]);
  EXPECT_EQ(single.fault, "");
  EXPECT_EQ(all.fault, "");
  EXPECT_EQ(single.keys, 191u);
  EXPECT_EQ(all.keys, 7517u);
  std::size_t shared_nodes = 0, shared_entries = 0, shared_strings = 0;
  // count() is 0 or 1 for a set, so each sum is the size of the intersection.
  for (auto* n : single.nodes) shared_nodes += all.nodes.count(n);
  for (auto* e : single.entries) shared_entries += all.entries.count(e);
  for (auto* s : single.values) shared_strings += all.values.count(s);
  // The smaller map has one node per key, so 191 - 178 = 13 nodes are its own, though their
  // entries and strings are still shared with the larger map.
  EXPECT_EQ(shared_nodes, 178u);
  EXPECT_EQ(shared_entries, 191u);
  EXPECT_EQ(shared_strings, 191u);
  EXPECT_EQ(all.values.size(), 7517u) << "one code string per key";
}

TEST_F(TableFiles, Cp936Record) {
  const std::string bytes = cp936();
  const auto d = read_value(bytes);
  // Each object takes one word more than it has fields: 3 for the record, 88 for the matrix, 87 *
  // 95 for the rows, and 5 + 4 for the node and entry of each of the 7458 keys, 75478 in all. The
  // map values are plain integers and add no objects.
  expect_figures(bytes, d, {153088, 15005, 75478, 0});
  const auto& record = as_block(d.root);
  ASSERT_EQ(record.fields.size(), 2u);
  expect_matrix(record.fields[0], 87, 94);
  const MapWalk map = walk_map(record.fields[1]);
  EXPECT_EQ(map.fault, "");
  EXPECT_EQ(map.keys, 7458u);
}

TEST_F(TableFiles, Cp949Record) {
  const std::string bytes = cp949();
  const auto d = read_value(bytes);
  // The objects are the record, the matrix, its 72 rows, and a node and an entry for each of the
  // 7642 + 679 + 679 = 9000 keys: 74 + 18000 = 18074.
  expect_figures(bytes, d, {229823, 18074, 94830, 0});
  const auto& record = as_block(d.root);
  ASSERT_EQ(record.fields.size(), 4u);
  expect_matrix(record.fields[0], 72, 190);
  const std::size_t keys[] = {7642, 679, 679};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i + 1);
    const MapWalk map = walk_map(record.fields[i + 1]);
    EXPECT_EQ(map.fault, "");
    EXPECT_EQ(map.keys, keys[i]);
  }
}

TEST_F(TableFiles, BytesArePinnedAndRepeatable) {
  // A digest shows only that some byte changed; the figures and walks in the tests above help to
  // tell which part did.
  EXPECT_EQ(sha256_hex(cp932()),
            "4cad9c544f1cb562fbbc481141e3711638a55a4bc03ee78cfbfde73e553b9cfc");
  EXPECT_EQ(sha256_hex(cp936()),
            "9f0d317ec9fbb92c4dc215a1a2a83d01923910319a5b74c07911eec30583399e");
  // The code page 949 file depends on our own selection of extension codes
  // (codepages/data/README.md); pinning it catches any drift in that data.
  EXPECT_EQ(sha256_hex(cp949()),
            "fd98d62cba3b3d1b29d8a0ab9a13f8267441c22897f3dc1a1357a81d7f55d606");
  // Builds and encodes the tables twice in one process, so state left over from the first pass
  // would show as a difference.
  EXPECT_EQ(cp949(), cp949());
}

TEST(Sha256, KnownDigests) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256_hex(std::string(1000000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// A slash is added unless the directory is empty or already ends in a slash, a backslash or a
// colon. Nothing is tidied up: a doubled slash stays doubled, and a leading dash has no special
// meaning.
TEST(OutputPath, SeparatorRule) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "cp932.dat"},           {"out", "out/cp932.dat"},    {"out/", "out/cp932.dat"},
      {"out\\", "out\\cp932.dat"}, {"c:", "c:cp932.dat"},       {"/", "/cp932.dat"},
      {"-x", "-x/cp932.dat"},      {"a/b//", "a/b//cp932.dat"}, {".", "./cp932.dat"},
  };
  for (auto [directory, path] : cases) {
    EXPECT_EQ(output_path(directory, "cp932.dat"), path) << "'" << directory << "'";
  }
}

}  // namespace
}  // namespace codepages
