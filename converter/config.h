// The toolkit's base application record: the library's default record with
// the toolkit's version number.
#pragma once

#include "cmdline/app.h"

namespace Config {

/// The toolkit's version number.
inline constexpr double kVersion = 1.45;

/// Razez::default_app() with version kVersion.
const Razez::app_info& app();

}  // namespace Config
