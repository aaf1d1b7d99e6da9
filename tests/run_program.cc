// What the harness does the same way on every system.
#include "tests/run_program.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/testing_platform.h"

namespace testing_support {

std::string make_temp_dir() {
  // An empty name is how a failed creation shows up here. The caller owns the folder and has to
  // remove it.
  const std::string dir = testing_platform::make_scratch_dir("tessary-test-");
  if (dir.empty()) throw std::runtime_error("no temporary folder can be made");
  return dir;
}

std::string read_file(const std::string& path) {
  // Binary mode keeps CR LF and 0x1A as they are, so callers can compare byte for byte.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::vector<std::string> entries_in(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(directory)) {
    names.push_back(e.path().filename().string());
  }
  // Directory iteration has no fixed order, so sorting makes the result comparable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace testing_support
