// lexbridge: converts a Morvel resource file on standard input to Tessary
// lines on standard output.
#include <iostream>

#include "cmdline/app.h"
#include "common/platform.h"
#include "converter/program.h"

int main(int argc, char** argv) {
  Platform::use_binary_standard_streams();
  Razez::init(argc, argv);
  return Main::run(Razez::process_args(), 0, 1, std::cerr);
}
