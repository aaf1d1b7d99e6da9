// Checks the generated source tables through their interface: counts, table
// order, the pinned rows, and the shape of the code page 949 selection, so a
// wrong regeneration fails here without python3 or the charmaps.

#include "codepages/data/source_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace SourceTables {
namespace {

// A Unicode value the tables may hold: not the "no character" mark, not a surrogate.
bool is_character(uint16_t u) { return u != 0xFFFF && !(u >= 0xD800 && u <= 0xDFFF); }

// Joins the bytes as lead * 256 + trail: lead 0x81 and trail 0x40 give 0x8140.
uint16_t code_of(const SplitDoubleByteEntry& e) { return uint16_t(e.lead << 8 | e.trail); }

// Codes of every table, in table order, for the generic order checks.
std::vector<uint16_t> codes(std::span<const SplitDoubleByteEntry> t) {
  std::vector<uint16_t> out;
  for (const auto& e : t) out.push_back(code_of(e));
  return out;
}
// Serves rows that hold a whole code. For split rows the compiler prefers the non-template
// overload above.
template <typename Entry>
std::vector<uint16_t> codes(std::span<const Entry> t) {
  std::vector<uint16_t> out;
  for (const auto& e : t) out.push_back(e.code);
  return out;
}

// The strict comparison also rejects a repeated code. ASSERT_LT leaves only this helper at the
// first bad pair; the calling test goes on.
void expect_strictly_ascending(const std::vector<uint16_t>& c, const char* table) {
  for (size_t i = 1; i < c.size(); ++i) {
    ASSERT_LT(c[i - 1], c[i]) << table << " row " << i << " out of order";
  }
}

// An extension Hangul code of code page 949 (leads 0x81-0xC6, outside KS X 1001).
bool is_extension_code(uint16_t code) {
  int lead = code >> 8, trail = code & 0xFF;
  // Lead 0xC6 stops early: 0xC652 passes, while 0xC653 fails although its trail is in the letter
  // range.
  if (lead < 0x81 || lead > 0xC6 || code > 0xC652) return false;
  bool low = (trail >= 0x41 && trail <= 0x5A) || (trail >= 0x61 && trail <= 0x7A);
  // From lead 0xA1 on, trails 0xA1-0xFE belong to the KS part, so 0xA0FE is an extension code and
  // 0xA1A1 is not.
  bool high = trail >= 0x81 && trail <= (lead <= 0xA0 ? 0xFE : 0xA0);
  return low || high;
}

// What inserting (unicode -> code) in table order leaves: the last code wins.
struct InsertionResult {
  std::map<uint16_t, uint16_t> kept;
  int replaced = 0;
};
// Adds to what r already holds, so successive calls act like one long list of rows.
template <typename Range, typename Unicode, typename Code>
void insert_all(InsertionResult& r, const Range& rows, Unicode unicode, Code code) {
  for (const auto& e : rows) {
    // The flag is false when an existing character was overwritten. Three codes for one character
    // therefore count as two replacements.
    auto [it, fresh] = r.kept.insert_or_assign(unicode(e), code(e));
    if (!fresh) ++r.replaced;
  }
}

TEST(SourceTablesTest, EveryTableIsInTableOrderAndHoldsCharacters) {
  expect_strictly_ascending(codes(cp932_double()), "cp932_double");
  expect_strictly_ascending(codes(cp936()), "cp936");
  expect_strictly_ascending(codes(cp949_main()), "cp949_main");
  expect_strictly_ascending(codes(cp949_extra()), "cp949_extra");
  // Single-byte rows have a byte field instead of a code, so they are widened here to use the same
  // order check.
  std::vector<uint16_t> bytes;
  for (const auto& e : cp932_single()) bytes.push_back(e.byte);
  expect_strictly_ascending(bytes, "cp932_single");

  for (const auto& e : cp932_single()) EXPECT_TRUE(is_character(e.unicode)) << int(e.byte);
  for (const auto& e : cp932_double()) EXPECT_TRUE(is_character(e.unicode)) << code_of(e);
  for (const auto& e : cp936()) EXPECT_TRUE(is_character(e.unicode)) << e.code;
  for (const auto& e : cp949_main()) EXPECT_TRUE(is_character(e.unicode)) << e.code;
}

TEST(SourceTablesTest, Cp932SingleIsAsciiThenHalfwidthKatakana) {
  auto t = cp932_single();
  // 128 ASCII bytes plus the 63 bytes 0xA1-0xDF make 191 rows.
  ASSERT_EQ(t.size(), 191u);
  for (size_t i = 0; i < t.size(); ++i) {
    // 0x00-0x7F unchanged (0x5C stays the backslash, 0x7E the tilde), then 0xA1-0xDF.
    unsigned byte = i < 0x80 ? i : i - 0x80 + 0xA1;
    // Row 128 must be byte 0xA1 with U+FF61, and the last row, 190, byte 0xDF with U+FF9F.
    unsigned unicode = i < 0x80 ? i : 0xFF61 + (byte - 0xA1);
    EXPECT_EQ(t[i].byte, byte) << "row " << i;
    EXPECT_EQ(t[i].unicode, unicode) << "row " << i;
  }
}

TEST(SourceTablesTest, Cp932DoubleCoversThePublishedRowsOnly) {
  auto t = cp932_double();
  // This must stop the test on a mismatch, because front() and back() below need a non-empty span.
  ASSERT_EQ(t.size(), 7724u);
  EXPECT_EQ(code_of(t.front()), 0x8140);
  EXPECT_EQ(code_of(t.back()), 0xFC4B);
  for (const auto& e : t) {
    SCOPED_TRACE(code_of(e));
    EXPECT_TRUE(e.trail >= 0x40 && e.trail <= 0xFC && e.trail != 0x7F);
    EXPECT_FALSE(e.lead >= 0xA0 && e.lead <= 0xDF) << "single-byte range used as lead";
    EXPECT_FALSE(e.lead >= 0xF0 && e.lead <= 0xF9) << "user-defined area has entries";
    EXPECT_TRUE(e.lead >= 0x81 && e.lead <= 0xFC);
  }

  std::map<uint16_t, uint16_t> by_code;
  for (const auto& e : t) by_code[code_of(e)] = e.unicode;
  const struct {
    uint16_t code, unicode;
  } kRows[] = {
      {0x8140, 0x3000}, {0x815C, 0x2015}, {0x815F, 0xFF3C}, {0x8160, 0xFF5E}, {0x8161, 0x2225},
      {0x817C, 0xFF0D}, {0x8191, 0xFFE0}, {0x81CA, 0xFFE2}, {0x8740, 0x2460}, {0x879C, 0x222A},
      {0xED40, 0x7E8A}, {0xEEFC, 0xFF02}, {0xFA40, 0x2170}, {0xFC4B, 0x9ED1},
  };
  for (const auto& row : kRows) {
    // The presence check comes first because operator[] would insert a missing code with the value
    // 0 and blur the reason for the failure.
    ASSERT_TRUE(by_code.count(row.code)) << std::hex << row.code;
    EXPECT_EQ(by_code[row.code], row.unicode) << std::hex << row.code;
  }
  // Some of these probe the edge of a run: 0x879D follows the pinned 0x879C, and 0xFC4C follows
  // the last row. 0x817F has the one trail value excluded above.
  for (uint16_t absent : {0x817F, 0x879D, 0x8840, 0xEB40, 0xEF40, 0xFC4C}) {
    EXPECT_FALSE(by_code.count(absent)) << std::hex << absent;
  }
}

TEST(SourceTablesTest, Cp932InsertionKeepsTheLastCodeOfEachCharacter) {
  InsertionResult r;
  insert_all(
      r, cp932_single(), [](auto& e) { return e.unicode; },
      [](auto& e) { return uint16_t(e.byte); });
  // With no replacement among the single bytes, the count checked next comes from the double-byte
  // rows alone.
  ASSERT_EQ(r.replaced, 0);
  insert_all(
      r, cp932_double(), [](auto& e) { return e.unicode; }, [](auto& e) { return code_of(e); });
  EXPECT_EQ(r.replaced, 398);
  // 191 + 7724 rows less 398 replacements leave 7517 characters.
  EXPECT_EQ(r.kept.size(), 7517u);
  // The double-byte rows went in later, so one that shared a character with a single byte would
  // have displaced it.
  for (const auto& e : cp932_single()) {
    EXPECT_EQ(r.kept[e.unicode], e.byte) << "double-byte code took a single-byte character";
  }
  // U+7E8A also stands at 0xED40 and U+FFE2 at 0x81CA, yet both keep the later code in the 0xFA
  // row.
  const struct {
    uint16_t unicode, code;
  } kKept[] = {
      {0x3000, 0x8140}, {0x2252, 0x8790}, {0x2235, 0xFA5B}, {0xFFE2, 0xFA54},
      {0x2170, 0xFA40}, {0x7E8A, 0xFA5C}, {0x2225, 0x8161},
  };
  for (const auto& row : kKept) EXPECT_EQ(r.kept[row.unicode], row.code) << std::hex << row.unicode;
  EXPECT_FALSE(r.kept.count(0xE000));
}

TEST(SourceTablesTest, Cp936IsTheRegionWithItsAmendments) {
  auto t = cp936();
  ASSERT_EQ(t.size(), 7459u);
  EXPECT_EQ(t.front().code, 0xA1A1);
  EXPECT_EQ(t.back().code, 0xF7FE);
  std::map<uint16_t, uint16_t> by_code;
  std::map<uint16_t, int> uses;
  for (const auto& e : t) {
    int lead = e.code >> 8, trail = e.code & 0xFF;
    EXPECT_TRUE(lead >= 0xA1 && lead <= 0xF7 && trail >= 0xA1 && trail <= 0xFE) << e.code;
    by_code[e.code] = e.unicode;
    ++uses[e.unicode];
  }
  const struct {
    uint16_t code, unicode;
  } kRows[] = {
      {0xA1A1, 0x3000}, {0xA1A4, 0x00B7}, {0xA1AA, 0x2015}, {0xA1AC, 0x2225}, {0xA1CE, 0x2225},
      {0xA2A1, 0x2170}, {0xA2AA, 0x2179}, {0xA8BB, 0x0251}, {0xA8BD, 0x0144}, {0xA8BE, 0x0148},
      {0xA8C0, 0x0261}, {0xB0A1, 0x554A}, {0xF7FE, 0x9F44},
  };
  for (const auto& row : kRows) EXPECT_EQ(by_code[row.code], row.unicode) << std::hex << row.code;
  for (uint16_t code = 0xA6E0; code <= 0xA6F5; ++code) {
    EXPECT_FALSE(by_code.count(code)) << "vertical form present: " << std::hex << code;
  }
  // 7459 rows with 7458 distinct characters leave room for one repeat: U+2225, which both 0xA1AC
  // and 0xA1CE hold.
  EXPECT_EQ(uses.size(), 7458u);
  for (const auto& [unicode, n] : uses) {
    EXPECT_EQ(n, unicode == 0x2225 ? 2 : 1) << std::hex << unicode;
  }
  // The rows pinned above give 0xA1AA U+2015 and 0xA1AC U+2225; the characters checked here must
  // not turn up under another code either.
  EXPECT_FALSE(uses.count(0x2014));
  EXPECT_FALSE(uses.count(0x2016));
  EXPECT_FALSE(uses.count(0xFE35));
}

// Sorts each row into one of three groups, the KS part, the full head of the extension and the
// selected rest, and checks the size of each.
TEST(SourceTablesTest, Cp949MainHoldsKsPartAndSelectedExtension) {
  auto t = cp949_main();
  ASSERT_EQ(t.size(), 7642u);
  EXPECT_EQ(t.front().code, 0x8141);
  EXPECT_EQ(t.back().code, 0xC8FE);
  std::map<uint16_t, uint16_t> by_code;
  std::set<uint16_t> values;
  int ks = 0, ks_other = 0, head = 0;
  std::map<int, int> selected_per_lead;
  for (const auto& e : t) {
    int lead = e.code >> 8, trail = e.code & 0xFF;
    ASSERT_TRUE(lead >= 0x81 && lead <= 0xC8 && trail >= 0x41) << std::hex << e.code;
    by_code[e.code] = e.unicode;
    // A repeated character would make the Unicode-to-code direction drop one of its codes, so
    // insert must succeed for every row.
    EXPECT_TRUE(values.insert(e.unicode).second) << "twice: " << std::hex << e.unicode;
    if (lead >= 0xA1 && trail >= 0xA1) {
      ++ks;
      if (e.unicode < 0xAC00 || e.unicode > 0xD7A3) ++ks_other;
    } else {
      ASSERT_TRUE(is_extension_code(e.code)) << std::hex << e.code;
      // Below 0x926A the extension is complete, so one total is enough. From there on only some
      // codes are present, and they are counted per lead.
      if (e.code < 0x926A) {
        ++head;
      } else {
        ++selected_per_lead[lead];
      }
    }
  }
  // Of these, 3336 - 986 = 2350 are Hangul syllables.
  EXPECT_EQ(ks, 3336);
  EXPECT_EQ(ks_other, 986);
  // Leads 0x81-0x91 have 26 + 26 + 126 = 178 trails each, 3026 in all; lead 0x92 adds 26 + 9 up to
  // 0x9269, which gives 3061.
  EXPECT_EQ(head, 3061) << "codes 0x8141-0x9269 are all present";

  // These counts add up to 1245, and 3336 + 3061 + 1245 is the 7642 rows of the table.
  const std::map<int, int> kPerLead = {
      {0x92, 41}, {0x93, 44}, {0x94, 50}, {0x95, 38}, {0x96, 28}, {0x97, 14}, {0x98, 32},
      {0x99, 36}, {0x9A, 51}, {0x9B, 46}, {0x9C, 41}, {0x9D, 49}, {0x9E, 43}, {0x9F, 53},
      {0xA0, 43}, {0xA1, 17}, {0xA2, 21}, {0xA3, 21}, {0xA4, 13}, {0xA5, 25}, {0xA6, 20},
      {0xA7, 21}, {0xA8, 24}, {0xA9, 21}, {0xAA, 14}, {0xAB, 18}, {0xAC, 11}, {0xAD, 17},
      {0xAE, 14}, {0xAF, 19}, {0xB0, 12}, {0xB1, 16}, {0xB2, 18}, {0xB3, 19}, {0xB4, 13},
      {0xB5, 18}, {0xB6, 13}, {0xB7, 20}, {0xB8, 15}, {0xB9, 21}, {0xBA, 14}, {0xBB, 14},
      {0xBC, 12}, {0xBD, 15}, {0xBE, 14}, {0xBF, 18}, {0xC0, 18}, {0xC1, 16}, {0xC2, 16},
      {0xC3, 19}, {0xC4, 20}, {0xC5, 15}, {0xC6, 4},
  };
  // Map equality compares the keys too, so a lead that gains a first code or loses its last one
  // also fails.
  EXPECT_EQ(selected_per_lead, kPerLead);

  const struct {
    uint16_t code, unicode;
  } kRows[] = {
      {0x8141, 0xAC02}, {0x9269, 0xBB5D}, {0x9FFB, 0xC7B3}, {0xA1A1, 0x3000},
      {0xA2E5, 0x2121}, {0xB0A1, 0xAC00}, {0xC64F, 0xD7A0}, {0xC8FE, 0xD79D},
  };
  for (const auto& row : kRows) {
    ASSERT_TRUE(by_code.count(row.code)) << std::hex << row.code;
    EXPECT_EQ(by_code[row.code], row.unicode) << std::hex << row.code;
  }
  for (uint16_t absent : {0x926A, 0xA2E6, 0xA2E7, 0xC653}) {
    EXPECT_FALSE(by_code.count(absent)) << std::hex << absent;
  }
  EXPECT_FALSE(values.count(0x4E00)) << "no Hanja";
}

// Ties the extra table to the main one: its codes must be exactly the extension codes of the main
// table from 0xA000 on, in the same order.
TEST(SourceTablesTest, Cp949ExtraIsTheSelectionFromLeadA0On) {
  auto t = cp949_extra();
  // The per-lead counts of the main table from 0xA0 to 0xC6 also add up to 679. The test stops
  // here on a mismatch because the fixed rows up to 678 are read below.
  ASSERT_EQ(t.size(), 679u);
  for (size_t i = 0; i < t.size(); ++i) EXPECT_EQ(t[i].index, i) << "row " << i;

  const uint16_t kFirst[] = {0xA046, 0xA04F, 0xA057, 0xA059};
  const uint16_t kLast[] = {0xC643, 0xC64A, 0xC64C, 0xC64F};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(t[i].code, kFirst[i]) << "first row " << i;
    EXPECT_EQ(t[675 + i].code, kLast[i]) << "last row " << i;
  }

  std::map<uint16_t, uint16_t> main;
  std::vector<uint16_t> extension_from_a0;
  for (const auto& e : cp949_main()) {
    main[e.code] = e.unicode;
    // The main table ascends, so this list does too and can be compared with the extra table row
    // by row.
    if (e.code >= 0xA000 && is_extension_code(e.code)) extension_from_a0.push_back(e.code);
  }
  EXPECT_EQ(codes(t), extension_from_a0);
  EXPECT_EQ(main[t.front().code], 0xC7C2);
  EXPECT_EQ(main[t.back().code], 0xD7A0);
  // Codes and characters must rise together, so index order is also Unicode order.
  for (size_t i = 1; i < t.size(); ++i) {
    EXPECT_LT(main[t[i - 1].code], main[t[i].code]) << "Unicode falls at row " << i;
  }
}

}  // namespace
}  // namespace SourceTables
