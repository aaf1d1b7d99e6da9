// The value writer: one value, with everything it reaches, as bytes.
//
// `output_value` appends a 20-byte header and the encoding of one value to a
// channel, in one write, once the whole encoding has been built in memory.
// Every byte follows from the value: its kinds, tags and field order, and
// which of its parts are one and the same object. The byte grammar is
// documented above the encoder in output_value.cc.
//
// Values the format cannot hold are refused with InvalidArgument before
// anything is written:
//   "output_value: integer out of range"     an integer outside -2^30..2^30-1
//   "output_value: functional value"         a Function reference
//   "output_value: abstract value (Abstract)"  a block with tag 251 and fields
//   "output_value: abstract value (Custom)"  a Custom object without serializer
//   "output_value: abstract value (outside heap)"  a reference to no object
//   "output_value: block too big"            a block of 2^22 fields or more
//   "output_value: object too big"           data, counts or sizes beyond 32 bits
// The value is never modified: identity is tracked in a table on the side.
//
// Channels carry bytes untranslated, so there is no text-mode check. Writing
// references to code is not supported: this program has no code to refer
// to, so Function references are refused whatever the options say.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "codepages/value.h"

namespace codepages::Serialized {

/// The writer's switches.
struct Options {
  /// Write every object in full wherever it is reached; number nothing.
  bool no_sharing = false;
};

/// Where the bytes go; write() throws on failure and otherwise takes them all.
class OutputChannel {
 public:
  virtual ~OutputChannel() = default;
  /// Appends all of `bytes`.
  virtual void write(std::string_view bytes) = 0;
};

/// The header and data for `value`; throws InvalidArgument for unwritable values.
std::string encode_value(const Value& value, const Options& options = {});

/// Appends encode_value(value, options) to `out` in one write. Neither flushes nor closes.
void output_value(OutputChannel& out, const Value& value, const Options& options = {});

/// The magic number that opens every encoding.
inline constexpr std::uint32_t kMagicNumber = 0x8495A6BE;
/// Size of the header in bytes.
inline constexpr std::size_t kHeaderSize = 20;

}  // namespace codepages::Serialized
