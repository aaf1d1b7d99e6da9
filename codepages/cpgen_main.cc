// cpgen DIRECTORY: writes the code page table files into DIRECTORY.
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "codepages/cpgen.h"
#include "common/fatal_report.h"
#include "common/platform.h"

int main(int argc, char** argv) {
  Platform::use_binary_standard_streams();
  // Under an address space limit just above what loading takes, the C++
  // runtime cannot set aside its reserve for exceptions at start-up, and the
  // first std::bad_alloc would abort the run instead of being reported. A run
  // needs several megabytes for its structures, so when 1 MiB cannot be had
  // here it can only fail: report it now, without exceptions.
  // (volatile: the compiler may not assume the allocation succeeds.)
  void* volatile probe = std::malloc(std::size_t{1} << 20);
  if (probe == nullptr) {
    const std::string_view line = Common::kOutOfMemoryLine;
    (void)Platform::write_some(2, line.data(), line.size());
    return Common::kFatalStatus;
  }
  std::free(probe);
  return codepages::cpgen_main(Platform::path_arguments(argc, argv), std::cerr);
}
