// SHA-256 of a byte string, for tests that pin files byte for byte.
#pragma once

#include <string>
#include <string_view>

namespace codepages::testing {

/// The SHA-256 digest of `bytes` as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

}  // namespace codepages::testing
