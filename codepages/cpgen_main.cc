// cpgen DIRECTORY: writes the code page table files into DIRECTORY.
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "codepages/cpgen.h"
#include "common/fatal_report.h"

int main(int argc, char** argv) {
  // Under an address space limit just above what loading takes, the C++
  // runtime cannot set aside its reserve for exceptions at start-up, and the
  // first std::bad_alloc would abort the run instead of being reported. A run
  // needs several megabytes for its structures, so when 1 MiB cannot be had
  // here it can only fail: report it now, without exceptions.
  // (volatile: the compiler may not assume the allocation succeeds.)
  void* volatile probe = std::malloc(std::size_t{1} << 20);
  if (probe == nullptr) {
    const std::string_view line = Common::kOutOfMemoryLine;
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
    return Common::kFatalStatus;
  }
  std::free(probe);
  return codepages::cpgen_main(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc),
                               std::cerr);
}
