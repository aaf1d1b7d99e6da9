#include "codepages/testing/scratch_folder.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace codepages::testing {

ScratchFolder::ScratchFolder() {
  char pattern[] = "/tmp/codepages-test-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("no scratch folder can be made");
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace codepages::testing
