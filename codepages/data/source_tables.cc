/*
 * Compiles the table rows into constant arrays and hands each out as a read-only span.
 */
#include "codepages/data/source_tables.h"

namespace SourceTables {
namespace {

constexpr SingleByteEntry kCp932Single[] = {
#include "codepages/data/cp932_single.inc"
};

constexpr SplitDoubleByteEntry kCp932Double[] = {
#include "codepages/data/cp932_double.inc"
};

constexpr UnicodeFirstEntry kCp936[] = {
#include "codepages/data/cp936.inc"
};

constexpr CodeFirstEntry kCp949Main[] = {
#include "codepages/data/cp949_main.inc"
};

constexpr ExtraEntry kCp949Extra[] = {
#include "codepages/data/cp949_extra.inc"
};

}  // namespace

// The arrays have static storage, so a span stays valid for the whole run. Its length comes from
// the array type and follows the number of included rows.
std::span<const SingleByteEntry> cp932_single() { return kCp932Single; }
std::span<const SplitDoubleByteEntry> cp932_double() { return kCp932Double; }
std::span<const UnicodeFirstEntry> cp936() { return kCp936; }
std::span<const CodeFirstEntry> cp949_main() { return kCp949Main; }
std::span<const ExtraEntry> cp949_extra() { return kCp949Extra; }

}  // namespace SourceTables
