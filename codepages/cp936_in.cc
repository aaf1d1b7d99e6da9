/*
 * Fills the matrix and its inverse map in a single pass, once for the compiled-in table.
 */
#include "codepages/cp936_in.h"

namespace codepages::Cp936_in {

Tables build(std::span<const SourceTables::UnicodeFirstEntry> entries) {
  Tables t;
  IMap::Map<int> accumulator;
  for (const auto& entry : entries) {
    // For 0xA1CE this gives row 0 and column 0xCE - 0xA1 = 45.
    t.double_to_unicode.set(long{entry.code >> 8} - kLeadBase, long{entry.code & 0xFF} - kTrailBase,
                            entry.unicode);
    // A repeated character overwrites its earlier code here, so table order matters.
    accumulator = IMap::add<int>(entry.unicode, entry.code, accumulator);
  }
  t.unicode_to_code = accumulator;
  return t;
}

const Tables& tables() {
  static const Tables built = build(SourceTables::cp936());
  return built;
}

}  // namespace codepages::Cp936_in
