/*
 * Copies the default record once, on the first call, and replaces its version.
 */
#include "converter/config.h"

namespace Config {

const Razez::app_info& app() {
  static const Razez::app_info record = [] {
    Razez::app_info r = Razez::default_app();
    r.version = kVersion;
    return r;
  }();
  return record;
}

}  // namespace Config
