// Cp936_in: the lookup structures of code page 936 (the region 0xA1A1-0xF7FE).
//
//   double_to_unicode  87 x 94, lead 0xA1-0xF7, trail 0xA1-0xFE
//   unicode_to_code    Unicode -> integer code (lead * 256 + trail)
//
// A character with two codes keeps the later one in the map (U+2225 maps to
// 0xA1CE), while the matrix holds it under both codes.
#pragma once

#include <span>

#include "codepages/data/source_tables.h"
#include "codepages/imap.h"
#include "codepages/matrix.h"

namespace codepages::Cp936_in {

/// First lead byte and first trail byte of the matrix.
inline constexpr int kLeadBase = 0xA1;
inline constexpr int kTrailBase = 0xA1;

/// The structures of code page 936.
struct Tables {
  CodeMatrix double_to_unicode{87, 94};  ///< Unicode of each code.
  IMap::Map<int> unicode_to_code;        ///< Integer code of each character.
};

/// Builds the structures from the source table in table order; InvalidArgument if a code falls
/// outside.
Tables build(std::span<const SourceTables::UnicodeFirstEntry> entries);

/// The structures built from the compiled-in table (built on first use).
const Tables& tables();

}  // namespace codepages::Cp936_in
