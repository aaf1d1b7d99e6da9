// Integer syntax shared by the COLUMNS reader and int_to_flag.
//
// Grammar (the whole text must match, no blanks anywhere):
//   integer := ["-"] digits
//   digits  := dec | ("0x" | "0X") hex | ("0o" | "0O") oct | ("0b" | "0B") bin
// where each of dec, hex, oct and bin is a run of digits of its base in which
// underscores may stand between two digits ("1_000", "0xff__ff"), never first,
// never last and never right after the base prefix. Hexadecimal digits may be
// of either case. The value must fit in a signed 64-bit integer; anything else
// is not an integer.
#pragma once

#include <optional>
#include <string_view>

namespace Razez {

/// The value of `text` under the grammar above, or nothing when it does not match.
std::optional<long long> parse_integer(std::string_view text);

}  // namespace Razez
