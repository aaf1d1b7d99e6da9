/*
 * Builds the converter's record once, on the first call, from a copy of Config::app() with four
 * fields replaced.
 */
#include "converter/app.h"

#include "converter/config.h"

namespace App {

const Razez::app_info& app() {
  static const Razez::app_info record = [] {
    Razez::app_info r = Config::app();
    r.name = "Lexbridge";
    r.exe_name = "lexbridge";
    r.description = "converts Morvel-format resource files to the Tessary format";
    r.usage = "<options>";
    return r;
  }();
  return record;
}

}  // namespace App
