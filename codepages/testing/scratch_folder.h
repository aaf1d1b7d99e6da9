// A scratch folder for tests that write files, and a reader for what they wrote.
#pragma once

#include <string>

namespace codepages::testing {

/// A fresh, empty folder in the system's temporary folder, removed with all it holds on destruction.
class ScratchFolder {
 public:
  /// Throws std::runtime_error when no folder can be made.
  ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder();

  /// The folder's path, without a final slash.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

/// The whole content of the file at `path`, bytes untranslated; "" when unreadable.
std::string read_file(const std::string& path);

}  // namespace codepages::testing
