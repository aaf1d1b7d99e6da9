// The converter's application record, derived from the toolkit's: its own
// name, executable name, description and usage; version, year, author and
// the rest come from Config.
#pragma once

#include "cmdline/app.h"

namespace App {

/// The record lexbridge shows in its version, help and usage texts.
const Razez::app_info& app();

}  // namespace App
