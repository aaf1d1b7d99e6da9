/*
 * Fills the arrays and maps in one pass per source table. Single bytes come first because the full
 * map grows out of the finished single-byte map. `tables` builds once and hands every caller the
 * same object.
 */
#include "codepages/cp932_in.h"

namespace codepages::Cp932_in {

Tables build(std::span<const SourceTables::SingleByteEntry> single,
             std::span<const SourceTables::SplitDoubleByteEntry> doubles) {
  Tables t;
  for (const auto& entry : single) {
    const CodeString code = std::make_shared<const std::string>(1, static_cast<char>(entry.byte));
    // Without the unsigned cast, a byte such as 0xA1 could become a negative index where char is
    // signed.
    t.single_to_unicode.set(static_cast<unsigned char>((*code)[0]), entry.unicode);
    t.unicode_to_single = IMap::add<CodeString>(entry.unicode, code, t.unicode_to_single);
  }
  // Grows from unicode_to_single itself, not from a copy, so the maps share.
  IMap::Map<CodeString> accumulator = t.unicode_to_single;
  for (const auto& entry : doubles) {
    // Signed arithmetic keeps a lead of 0x80 at -1, so `set` sees it as out of range.
    t.double_to_unicode.set(long{entry.lead} - kLeadBase, long{entry.trail} - kTrailBase,
                            entry.unicode);
    const char bytes[] = {static_cast<char>(entry.lead), static_cast<char>(entry.trail)};
    // The length is explicit because bytes has no terminating zero.
    const CodeString code = std::make_shared<const std::string>(bytes, 2);
    accumulator = IMap::add<CodeString>(entry.unicode, code, accumulator);
  }
  t.unicode_to_code = accumulator;
  return t;
}

const Tables& tables() {
  static const Tables built = build(SourceTables::cp932_single(), SourceTables::cp932_double());
  return built;
}

}  // namespace codepages::Cp932_in
