/*
 * Turns the source rows of code page 949 into a dense matrix for decoding and range maps for the
 * reverse lookups, built once and then shared by reference.
 */
#include "codepages/cp949_in.h"

namespace codepages::Cp949_in {

Tables build(std::span<const SourceTables::CodeFirstEntry> main,
             std::span<const SourceTables::ExtraEntry> extra) {
  Tables t;
  IMap::Map<int> accumulator;
  for (const auto& entry : main) {
    // Code 0x8141 lands at row 0, column 0, and 0xC8FE at row 71, column 189, the last cell.
    t.double_to_unicode.set(long{entry.code >> 8} - kLeadBase, long{entry.code & 0xFF} - kTrailBase,
                            entry.unicode);
    accumulator = IMap::add<int>(entry.unicode, entry.code, accumulator);
  }
  t.unicode_to_code = accumulator;

  IMap::Map<int> by_code;
  IMap::Map<int> by_index;
  for (const auto& entry : extra) {
    by_index = IMap::add<int>(entry.index, entry.code, by_index);
    by_code = IMap::add<int>(entry.code, entry.index, by_code);
  }
  t.extra_to_index = by_code;
  t.index_to_extra = by_index;
  return t;
}

const Tables& tables() {
  static const Tables built = build(SourceTables::cp949_main(), SourceTables::cp949_extra());
  return built;
}

}  // namespace codepages::Cp949_in
