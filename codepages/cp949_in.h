// Cp949_in: the lookup structures of code page 949 (leads 0x81-0xC8).
//
//   double_to_unicode  72 x 190, lead 0x81-0xC8, trail 0x41-0xFE
//   unicode_to_code    Unicode -> integer code (lead * 256 + trail)
//   extra_to_index     extra code -> its index in the extra table
//   index_to_extra     index -> extra code
//
// For each extra entry the index map is updated before the code map.
#pragma once

#include <span>

#include "codepages/data/source_tables.h"
#include "codepages/imap.h"
#include "codepages/matrix.h"

namespace codepages::Cp949_in {

/// First lead byte and first trail byte of the matrix.
inline constexpr int kLeadBase = 0x81;
inline constexpr int kTrailBase = 0x41;

/// The structures of code page 949.
struct Tables {
  CodeMatrix double_to_unicode{72, 190};  ///< Unicode of each code.
  IMap::Map<int> unicode_to_code;         ///< Integer code of each character.
  IMap::Map<int> extra_to_index;          ///< Index of each extra code.
  IMap::Map<int> index_to_extra;          ///< Extra code of each index.
};

/// Builds the structures from the source tables in table order; InvalidArgument if a code falls
/// outside.
Tables build(std::span<const SourceTables::CodeFirstEntry> main,
             std::span<const SourceTables::ExtraEntry> extra);

/// The structures built from the compiled-in tables (built on first use).
const Tables& tables();

}  // namespace codepages::Cp949_in
