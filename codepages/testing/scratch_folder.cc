/*
 * Ties a test folder's lifetime to an object and reads files back whole.
 */
#include "codepages/testing/scratch_folder.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "common/testing_platform.h"

namespace codepages::testing {

ScratchFolder::ScratchFolder() {
  path_ = testing_platform::make_scratch_dir("codepages-test-");
  if (path_.empty()) throw std::runtime_error("no scratch folder can be made");
}

ScratchFolder::~ScratchFolder() {
  // With an error code, a failed removal is dropped instead of throwing from the destructor, which
  // would terminate the program.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  // An empty file and an unopened one both insert nothing, so both give "".
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace codepages::testing
