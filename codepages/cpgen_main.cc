// cpgen DIRECTORY: writes the code page table files into DIRECTORY.
#include <iostream>
#include <string>
#include <vector>

#include "codepages/cpgen.h"

int main(int argc, char** argv) {
  return codepages::cpgen_main(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc),
                               std::cerr);
}
