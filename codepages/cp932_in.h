// Cp932_in: the lookup structures of code page 932, built from its source tables.
//
// Structures, in the order they are built:
//   single_to_unicode  256 slots, by byte value
//   unicode_to_single  Unicode -> one-byte code string (single bytes only)
//   double_to_unicode  124 x 189, lead 0x81-0xFC, trail 0x40-0xFC
//   unicode_to_code    Unicode -> code string of one or two bytes
//
// unicode_to_code grows from unicode_to_single itself by inserting the
// double-byte characters one by one, so the two maps share every node that
// no insertion had to rebuild, all range entries of unicode_to_single and
// its code string objects. When a character has several codes, the one
// that comes last in table order is kept.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "codepages/data/source_tables.h"
#include "codepages/imap.h"
#include "codepages/matrix.h"

namespace codepages::Cp932_in {

/// The one or two bytes of a code; one shared object per character entry.
using CodeString = std::shared_ptr<const std::string>;

/// First lead byte and first trail byte of the double-byte matrix.
inline constexpr int kLeadBase = 0x81;
inline constexpr int kTrailBase = 0x40;

/// The structures of code page 932.
struct Tables {
  CodeArray single_to_unicode{256};         ///< Unicode of each single byte.
  IMap::Map<CodeString> unicode_to_single;  ///< Single-byte characters only.
  CodeMatrix double_to_unicode{124, 189};   ///< Unicode of each double-byte code.
  IMap::Map<CodeString> unicode_to_code;    ///< Every character.
};

/// Builds the structures from source tables in table order; InvalidArgument if a code falls
/// outside.
Tables build(std::span<const SourceTables::SingleByteEntry> single,
             std::span<const SourceTables::SplitDoubleByteEntry> doubles);

/// The structures built from the compiled-in tables (built on first use).
const Tables& tables();

}  // namespace codepages::Cp932_in
