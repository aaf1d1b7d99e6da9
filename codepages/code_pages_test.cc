// The structures of the three code page modules, built from the compiled-in
// tables and from small fake tables that show the building rules.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "codepages/cp932_in.h"
#include "codepages/cp936_in.h"
#include "codepages/cp949_in.h"
#include "codepages/errors.h"

namespace codepages {
namespace {

using Cp932_in::CodeString;

std::string hex_bytes(const std::string& s) {
  char buf[4];
  std::string out;
  // The unsigned loop variable matters where char is signed: 0x81 would otherwise turn negative
  // and format as FFFFFF81, of which buf could hold only FFF.
  for (unsigned char c : s) {
    std::snprintf(buf, sizeof buf, "%02X", c);
    out += buf;
  }
  return out;
}

template <typename V>
std::size_t key_count(const IMap::Map<V>& m) {
  // The callback receives a single key, unlike that of `iter_range`, so this is a count of
  // characters and not of range entries.
  return IMap::fold<V>([](IMap::Key, const V&, std::size_t n) { return n + 1; }, m, std::size_t{0});
}

template <typename V>
bool every_range_is_one_key(const IMap::Map<V>& m) {
  bool ok = true;
  // Keeping `ok` in the conjunction means that one wider range makes the answer false for good,
  // whatever follows it.
  IMap::iter_range<V>([&](IMap::Key lo, IMap::Key hi, const V&) { ok = ok && lo == hi; }, m);
  return ok;
}

// Gathers node addresses, so two trees can be compared by identity instead of content. The
// addresses mean something only while the trees live; the maps passed here belong to the static
// tables.
template <typename E>
void collect_nodes(const AvlTree::Tree<E>& t, std::set<const void*>& out) {
  if (t.empty()) return;
  out.insert(t.node());
  collect_nodes(t.node()->left, out);
  collect_nodes(t.node()->right, out);
}

// Splits a two-byte code into matrix indices. With bases 0x81 and 0x40, 0x8160 gives row 0 and
// column 32. Both bytes must be at or above their base, since a negative difference would wrap to
// a huge index in the cast.
std::uint16_t slot(const CodeMatrix& m, int lead_base, int trail_base, int code) {
  return m.at(static_cast<std::size_t>((code >> 8) - lead_base),
              static_cast<std::size_t>((code & 0xFF) - trail_base));
}

TEST(Cp932In, SingleToUnicode) {
  const auto& slots = Cp932_in::tables().single_to_unicode.slots();
  ASSERT_EQ(slots.size(), 256u);
  // 0xFFFF is what a slot without a character holds. The run 0xA1-0xDF is shifted by the constant
  // 0xFEC0, so checking its two ends, 0xFF61 and 0xFF9F, pins the offset.
  const std::pair<int, std::uint16_t> cases[] = {{0x00, 0x0000}, {0x41, 0x0041}, {0x5C, 0x005C},
                                                 {0x7E, 0x007E}, {0x7F, 0x007F}, {0xA1, 0xFF61},
                                                 {0xDF, 0xFF9F}, {0x80, 0xFFFF}, {0xA0, 0xFFFF},
                                                 {0xE0, 0xFFFF}, {0xFF, 0xFFFF}};
  for (auto [byte, unicode] : cases) EXPECT_EQ(slots[byte], unicode) << std::hex << byte;
}

TEST(Cp932In, DoubleToUnicode) {
  const CodeMatrix& m = Cp932_in::tables().double_to_unicode;
  // Both ranges are inclusive: 0xFC - 0x81 + 1 = 124 leads and 0xFC - 0x40 + 1 = 189 trails.
  ASSERT_EQ(m.rows().size(), 124u);
  for (const auto& row : m.rows()) ASSERT_EQ(row.slots().size(), 189u);
  const std::pair<int, std::uint16_t> cases[] = {
      {0x8140, 0x3000}, {0x815C, 0x2015}, {0x815F, 0xFF3C}, {0x8160, 0xFF5E}, {0x8161, 0x2225},
      {0x817C, 0xFF0D}, {0x8191, 0xFFE0}, {0x81CA, 0xFFE2}, {0x8740, 0x2460}, {0xED40, 0x7E8A},
      {0xFA40, 0x2170}, {0xFC4B, 0x9ED1}, {0x817F, 0xFFFF}, {0xFC4C, 0xFFFF}, {0xFCFC, 0xFFFF}};
  for (auto [code, unicode] : cases) {
    EXPECT_EQ(slot(m, 0x81, 0x40, code), unicode) << std::hex << code;
  }
  std::size_t filled = 0;
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      const std::uint16_t u = slot(m, 0x81, 0x40, lead * 256 + trail);
      if (u != 0xFFFF) ++filled;
      // The matrix keeps rows for these leads although they start no double-byte character, so
      // that a row is simply lead - 0x81. They are 64 + 10 of the 124 rows, which leaves 50 that
      // can hold characters.
      if ((lead >= 0xA0 && lead <= 0xDF) || (lead >= 0xF0 && lead <= 0xF9)) {
        EXPECT_EQ(u, 0xFFFF) << std::hex << lead * 256 + trail;
      }
    }
  }
  EXPECT_EQ(filled, 7724u);
}

TEST(Cp932In, UnicodeToCodeKeepsTheLastCodeOfEachCharacter) {
  const auto& t = Cp932_in::tables();
  // Several of these characters have two codes. The matrix holds 0xFFE2 at 0x81CA, for example,
  // but the map answers FA54, the code that comes later in the table; 0x7E8A likewise moves from
  // ED40 to FA5C.
  const std::pair<IMap::Key, const char*> cases[] = {
      {0x0041, "41"},   {0x005C, "5C"},   {0xFF61, "A1"},   {0x3000, "8140"},
      {0x2252, "8790"}, {0xFFE2, "FA54"}, {0x2235, "FA5B"}, {0x2170, "FA40"},
      {0x7E8A, "FA5C"}, {0x9ED1, "FC4B"}, {0x2460, "8740"}};
  for (auto [unicode, code] : cases) {
    EXPECT_EQ(hex_bytes(*IMap::find<CodeString>(unicode, t.unicode_to_code)), code)
        << std::hex << unicode;
  }
  EXPECT_FALSE(IMap::mem<CodeString>(0xE000, t.unicode_to_code));
  EXPECT_FALSE(IMap::mem<CodeString>(0x3000, t.unicode_to_single));
  EXPECT_EQ(hex_bytes(*IMap::find<CodeString>(0x41, t.unicode_to_single)), "41");
  // 128 characters for 0x00-0x7F plus 63 for 0xA1-0xDF.
  EXPECT_EQ(key_count(t.unicode_to_single), 191u);
  // Without the 191 single-byte characters, 7326 remain for 7724 filled matrix slots, so 398
  // double-byte codes gave way to a later code of the same character.
  EXPECT_EQ(key_count(t.unicode_to_code), 7517u);
  EXPECT_TRUE(every_range_is_one_key(t.unicode_to_single));
  EXPECT_TRUE(every_range_is_one_key(t.unicode_to_code));
}

TEST(Cp932In, UnicodeToCodeSharesWithUnicodeToSingle) {
  const auto& t = Cp932_in::tables();
  std::set<const void*> single_nodes, code_nodes;
  collect_nodes(t.unicode_to_single, single_nodes);
  collect_nodes(t.unicode_to_code, code_nodes);
  ASSERT_EQ(single_nodes.size(), 191u);
  std::size_t shared = 0;
  for (const void* n : single_nodes) shared += code_nodes.count(n);
  // Inserting the double-byte characters made new nodes along the paths it changed. That replaced
  // 13 of the 191 original nodes, and the full map still refers to the other 178.
  EXPECT_EQ(shared, 178u);

  // Every entry of unicode_to_single, with its code string, is the same object in both.
  std::size_t same_entries = 0;
  IMap::iter_range<CodeString>(
      [&](IMap::Key lo, IMap::Key, const CodeString& s) {
        const CodeString& other = IMap::find<CodeString>(lo, t.unicode_to_code);
        // Compares pointers, because a fresh string with equal bytes would not count as shared.
        if (other.get() == s.get()) ++same_entries;
      },
      t.unicode_to_single);
  EXPECT_EQ(same_entries, 191u);
  std::set<const void*> single_entries;
  // Walks the map as a plain tree whose elements are handles to range entries, so `get()` gives
  // the identity of an entry, separate from that of the node holding it.
  AvlTree::iter([&](const IMap::Entry<CodeString>& e) { single_entries.insert(e.get()); },
                t.unicode_to_single);
  std::size_t reused = 0;
  AvlTree::iter([&](const IMap::Entry<CodeString>& e) { reused += single_entries.count(e.get()); },
                t.unicode_to_code);
  // All entries survive although 13 nodes do not: a rebuilt node copies the handle and so points
  // to the same entry.
  EXPECT_EQ(reused, 191u);
}

TEST(Cp936In, MatrixAndMap) {
  const auto& t = Cp936_in::tables();
  // 0xF7 - 0xA1 + 1 = 87 leads and 0xFE - 0xA1 + 1 = 94 trails.
  ASSERT_EQ(t.double_to_unicode.rows().size(), 87u);
  for (const auto& row : t.double_to_unicode.rows()) ASSERT_EQ(row.slots().size(), 94u);
  const std::pair<int, std::uint16_t> cases[] = {
      {0xA1A1, 0x3000}, {0xA1AA, 0x2015}, {0xA1AC, 0x2225}, {0xA1CE, 0x2225}, {0xA1A4, 0x00B7},
      {0xA6E0, 0xFFFF}, {0xA6F5, 0xFFFF}, {0xB0A1, 0x554A}, {0xF7FE, 0x9F44}, {0xA2A1, 0x2170}};
  for (auto [code, unicode] : cases) {
    EXPECT_EQ(slot(t.double_to_unicode, 0xA1, 0xA1, code), unicode) << std::hex << code;
  }
  // The matrix has 0x2225 under both 0xA1AC and 0xA1CE; the map can hold one code and keeps the
  // later.
  EXPECT_EQ(IMap::find<int>(0x2225, t.unicode_to_code), 0xA1CE);
  EXPECT_EQ(IMap::find<int>(0x3000, t.unicode_to_code), 0xA1A1);
  EXPECT_EQ(IMap::find<int>(0x2015, t.unicode_to_code), 0xA1AA);
  EXPECT_FALSE(IMap::mem<int>(0x2016, t.unicode_to_code));
  EXPECT_FALSE(IMap::mem<int>(0xFE35, t.unicode_to_code));
  EXPECT_EQ(key_count(t.unicode_to_code), 7458u);
  EXPECT_TRUE(every_range_is_one_key(t.unicode_to_code));
}

TEST(Cp949In, MatrixAndMaps) {
  const auto& t = Cp949_in::tables();
  // 0xC8 - 0x81 + 1 = 72 leads and 0xFE - 0x41 + 1 = 190 trails.
  ASSERT_EQ(t.double_to_unicode.rows().size(), 72u);
  for (const auto& row : t.double_to_unicode.rows()) ASSERT_EQ(row.slots().size(), 190u);
  const std::pair<int, std::uint16_t> cases[] = {
      {0x8141, 0xAC02}, {0x9269, 0xBB5D}, {0x926A, 0xFFFF}, {0xA1A1, 0x3000}, {0xA2E5, 0x2121},
      {0xA2E6, 0xFFFF}, {0xA2E7, 0xFFFF}, {0xB0A1, 0xAC00}, {0xC64F, 0xD7A0}, {0xC8FE, 0xD79D}};
  for (auto [code, unicode] : cases) {
    EXPECT_EQ(slot(t.double_to_unicode, 0x81, 0x41, code), unicode) << std::hex << code;
  }
  EXPECT_EQ(IMap::find<int>(0xAC00, t.unicode_to_code), 0xB0A1);
  EXPECT_FALSE(IMap::mem<int>(0x4E00, t.unicode_to_code));
  // Extra codes are numbered from 0, so with 679 of them the last index is 678.
  EXPECT_EQ(IMap::find<int>(0xA046, t.extra_to_index), 0);
  EXPECT_EQ(IMap::find<int>(0xA04F, t.extra_to_index), 1);
  EXPECT_EQ(IMap::find<int>(0xC64F, t.extra_to_index), 678);
  EXPECT_EQ(IMap::find<int>(0, t.index_to_extra), 0xA046);
  EXPECT_EQ(IMap::find<int>(678, t.index_to_extra), 0xC64F);
  // A filled matrix slot does not imply an extra index: 0x9FFB has a character but is absent from
  // the extra map.
  EXPECT_NE(slot(t.double_to_unicode, 0x81, 0x41, 0x9FFB), 0xFFFF);
  EXPECT_FALSE(IMap::mem<int>(0x9FFB, t.extra_to_index));
  EXPECT_EQ(key_count(t.unicode_to_code), 7642u);
  EXPECT_EQ(key_count(t.extra_to_index), 679u);
  // The equal sizes let the loop below check one direction only. If each of 679 codes comes back
  // from its index, the indices are distinct and fill the whole second map.
  EXPECT_EQ(key_count(t.index_to_extra), 679u);
  // The two extra maps are inverses of each other.
  IMap::iter<int>(
      [&](IMap::Key code, int index) { EXPECT_EQ(IMap::find<int>(index, t.index_to_extra), code); },
      t.extra_to_index);
}

TEST(CodePageBuild, LaterCodesReplaceEarlierOnesAndSlotsKeepBoth) {
  // The first and third entries share a character. Their codes land in columns 0 and 2 of row 0,
  // so both slots stay filled while the map moves on to 0xA1A3.
  const SourceTables::UnicodeFirstEntry table936[] = {
      {0x4E00, 0xA1A1}, {0x4E01, 0xA1A2}, {0x4E00, 0xA1A3}};
  const auto t936 = Cp936_in::build(table936);
  EXPECT_EQ(IMap::find<int>(0x4E00, t936.unicode_to_code), 0xA1A3);
  EXPECT_EQ(t936.double_to_unicode.at(0, 0), 0x4E00);
  EXPECT_EQ(t936.double_to_unicode.at(0, 2), 0x4E00);

  const SourceTables::SingleByteEntry single[] = {{0x41, 0x41}};
  const SourceTables::SplitDoubleByteEntry doubles[] = {
      {0x3000, 0x81, 0x40}, {0x3001, 0x81, 0x41}, {0x3000, 0x87, 0x40}};
  const auto t932 = Cp932_in::build(single, doubles);
  EXPECT_EQ(hex_bytes(*IMap::find<CodeString>(0x3000, t932.unicode_to_code)), "8740");
  EXPECT_EQ(hex_bytes(*IMap::find<CodeString>(0x41, t932.unicode_to_code)), "41");
  // Growing the full map must leave the single-byte map as it was, even though both start from the
  // same nodes.
  EXPECT_FALSE(IMap::mem<CodeString>(0x3000, t932.unicode_to_single));
  EXPECT_EQ(t932.single_to_unicode.slots()[0x41], 0x41);

  // The index map gets each extra entry before the code map.
  const SourceTables::CodeFirstEntry main949[] = {{0xA041, 0xC000}};
  // 0xA045 does not occur in main949, which shows that an extra entry is indexed without a
  // matching main entry.
  const SourceTables::ExtraEntry extra949[] = {{0xA041, 0}, {0xA045, 1}};
  const auto t949 = Cp949_in::build(main949, extra949);
  EXPECT_EQ(IMap::find<int>(1, t949.index_to_extra), 0xA045);
  EXPECT_EQ(IMap::find<int>(0xA045, t949.extra_to_index), 1);
}

TEST(CodePageBuild, CodesOutsideTheirMatrixFailWithTheIndexError) {
  struct Case {
    const char* name;
    // Wrapped in a function so that the error arises inside the try block below, not while the
    // array is being set up. Each lambda owns the table it passes, which keeps the span valid
    // during the build.
    std::function<void()> build;
  };
  const Case cases[] = {
      {"932 lead below 0x81",
       [] {
         // Row 0x80 - 0x81 = -1, just before the first.
         const SourceTables::SplitDoubleByteEntry d[] = {{0x3000, 0x80, 0x40}};
         (void)Cp932_in::build({}, d);
       }},
      {"932 trail above 0xFC",
       [] {
         // Column 0xFD - 0x40 = 189, one past the last column, 188.
         const SourceTables::SplitDoubleByteEntry d[] = {{0x3000, 0x81, 0xFD}};
         (void)Cp932_in::build({}, d);
       }},
      {"932 lead above 0xFC",
       [] {
         const SourceTables::SplitDoubleByteEntry d[] = {{0x3000, 0xFD, 0x40}};
         (void)Cp932_in::build({}, d);
       }},
      {"936 trail below 0xA1",
       [] {
         const SourceTables::UnicodeFirstEntry e[] = {{0x3000, 0xA1A0}};
         (void)Cp936_in::build(e);
       }},
      {"936 lead above 0xF7",
       [] {
         // Row 0xF8 - 0xA1 = 87, one past the last row, 86.
         const SourceTables::UnicodeFirstEntry e[] = {{0x3000, 0xF8A1}};
         (void)Cp936_in::build(e);
       }},
      {"949 trail below 0x41",
       [] {
         const SourceTables::CodeFirstEntry e[] = {{0x8140, 0xAC00}};
         (void)Cp949_in::build(e, {});
       }},
      {"949 lead above 0xC8",
       [] {
         const SourceTables::CodeFirstEntry e[] = {{0xC941, 0xAC00}};
         (void)Cp949_in::build(e, {});
       }},
      {"949 trail 0xFF",
       [] {
         // Column 0xFF - 0x41 = 190, one past the last column, 189.
         const SourceTables::CodeFirstEntry e[] = {{0x81FF, 0xAC00}};
         (void)Cp949_in::build(e, {});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Caught by hand because the printed form is checked as well as the type. A missing error is
    // recorded without ending the test, so the remaining cases still run.
    try {
      c.build();
      ADD_FAILURE() << "no error";
    } catch (const InvalidArgument& e) {
      EXPECT_EQ(e.printed_form(), "Invalid_argument(\"index out of bounds\")");
    }
  }
}

}  // namespace
}  // namespace codepages
