#include "codepages/file_replacement.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#if !defined(_WIN32)
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "codepages/errors.h"
#include "codepages/testing/scratch_folder.h"
#include "common/testing_platform.h"

namespace codepages {
namespace {

namespace fs = std::filesystem;

// A folder holding at most the file "f", its temporary, and what a case puts there.
class FileReplacementTest : public ::testing::Test {
 protected:
  std::string read(const std::string& path) { return testing::read_file(path); }
  void put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  std::vector<std::string> entries() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // The text of the SysError that `step` raises, or "" when it raises none.
  template <typename Step>
  std::string error_of(Step step) {
    try {
      step();
    } catch (const SysError& e) {
      return e.text();
    }
    return "";
  }

  testing::ScratchFolder folder_;
  const std::string dir_ = folder_.path();
  const std::string path_ = dir_ + "/f";
};

// Until commit() the file keeps its old content (or stays absent) and the
// new bytes sit in one temporary of the documented name beside it.
TEST_F(FileReplacementTest, TheFileChangesOnlyAtCommit) {
  for (const std::optional<std::string>& old : {std::optional<std::string>("old bytes, longer"),
                                               std::optional<std::string>()}) {
    SCOPED_TRACE(old ? "replacing" : "creating");
    if (old) put(path_, *old);
    {
      FileReplacement file(path_);
      file.write("new");
      file.write(std::string("\r\n\0", 3));
      const std::vector<std::string> during = entries();
      ASSERT_EQ(during.size(), old ? 2u : 1u);
      const std::string& temporary = during.front();
      EXPECT_EQ(temporary.size(), std::string(".f.XXXXXX").size()) << temporary;
      EXPECT_EQ(temporary.substr(0, 3), ".f.") << temporary;
      EXPECT_EQ(read(dir_ + "/" + temporary), std::string("new\r\n\0", 6));
      if (old) {
        EXPECT_EQ(read(path_), *old);
      }
      EXPECT_EQ(fs::exists(path_), old.has_value());
      file.commit();
    }
    EXPECT_EQ(entries(), std::vector<std::string>{"f"});
    EXPECT_EQ(read(path_), std::string("new\r\n\0", 6));
    fs::remove(path_);
  }
}

TEST_F(FileReplacementTest, DroppedWithoutCommitLeavesTheFileAsItWas) {
  { FileReplacement(path_).write("never seen"); }
  EXPECT_TRUE(entries().empty());
  put(path_, "old");
  { FileReplacement(path_).write("never seen"); }
  EXPECT_EQ(entries(), std::vector<std::string>{"f"});
  EXPECT_EQ(read(path_), "old");
}

// The mode is that of a new file, whatever the old one had.
TEST_F(FileReplacementTest, ModeIs0666LessTheMask) {
  TESSARY_POSIX_ONLY("Windows files have no mode bits and processes no umask");
#if !defined(_WIN32)
  const struct {
    mode_t mask;
    std::optional<mode_t> old_mode;
    mode_t mode;
  } cases[] = {
      {000, std::nullopt, 0666}, {027, std::nullopt, 0640}, {022, 0600, 0644}, {077, 0777, 0600}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mask " << std::oct << c.mask);
    if (c.old_mode) {
      put(path_, "old");
      ASSERT_EQ(::chmod(path_.c_str(), *c.old_mode), 0);
    }
    const mode_t saved = ::umask(c.mask);
    {
      FileReplacement file(path_);
      file.write("new");
      file.commit();
    }
    ::umask(saved);
    struct stat st {};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    fs::remove(path_);
  }
#endif
}

// A write cut short by the file size limit (SIGXFSZ ignored) fails with the
// system's text alone; the old file, or none, is left and the temporary goes.
TEST_F(FileReplacementTest, AFailedWriteLeavesTheOldFileAndNoTemporary) {
  TESSARY_POSIX_ONLY("Windows has no file size limit to cut a write short");
#if !defined(_WIN32)
  for (const bool with_old : {true, false}) {
    SCOPED_TRACE(with_old ? "old file present" : "no old file");
    if (with_old) put(path_, "old");
    std::string error;
    {
      FileReplacement file(path_);
      rlimit saved{};
      ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
      const rlimit small{4096, saved.rlim_max};
      ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
      const auto previous = ::signal(SIGXFSZ, SIG_IGN);
      error = error_of([&] { file.write(std::string(10000, 'x')); });
      ::signal(SIGXFSZ, previous);
      ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
    }
    EXPECT_EQ(error, "File too large");
    if (with_old) {
      EXPECT_EQ(entries(), std::vector<std::string>{"f"});
      EXPECT_EQ(read(path_), "old");
    } else {
      EXPECT_TRUE(entries().empty());
    }
    fs::remove(path_);
  }
#endif
}

// A temporary that cannot be created, and a rename that fails, are reported
// with the file's own path; nothing is left behind.
TEST_F(FileReplacementTest, FailuresNameTheFilesPath) {
  put(dir_ + "/plain", "a plain file");
  const struct {
    const char* name;
    std::string path;
    std::string error;
    bool posix_only;  // Windows says "No such file or directory" to both
  } creating[] = {
      {"missing folder", dir_ + "/missing/f", dir_ + "/missing/f: No such file or directory",
       false},
      {"plain file as folder", dir_ + "/plain/f", dir_ + "/plain/f: Not a directory", true},
      {"name too long", dir_ + "/" + std::string(256, 'n'),
       dir_ + "/" + std::string(256, 'n') + ": File name too long", true},
  };
  for (const auto& c : creating) {
    SCOPED_TRACE(c.name);
    if (testing_platform::kWindows && c.posix_only) continue;
    EXPECT_EQ(error_of([&] { FileReplacement file(c.path); }), c.error);
    EXPECT_EQ(entries(), std::vector<std::string>{"plain"});
  }

  fs::create_directories(dir_ + "/f/inside");
  EXPECT_EQ(error_of([&] {
              FileReplacement file(path_);
              file.write("new");
              file.commit();
            }),
            path_ + ": Is a directory");
  EXPECT_EQ(entries(), (std::vector<std::string>{"f", "plain"}));
  EXPECT_TRUE(fs::is_directory(dir_ + "/f/inside"));
}

// The rename puts a new file in the name's place: a link there is replaced,
// not followed, and other hard links keep the old content.
TEST_F(FileReplacementTest, LinksAreReplacedNotWrittenThrough) {
  TESSARY_POSIX_ONLY("Windows makes links only with privileges a test does not have");
  const std::string target = dir_ + "/target";
  const std::string other = dir_ + "/other";
  put(target, "target");
  fs::create_symlink(target, path_);
  put(dir_ + "/g", "old");
  fs::create_hard_link(dir_ + "/g", other);
  for (const std::string& path : {path_, dir_ + "/g"}) {
    FileReplacement file(path);
    file.write("new");
    file.commit();
    EXPECT_FALSE(fs::is_symlink(path));
    EXPECT_EQ(read(path), "new");
  }
  EXPECT_EQ(read(target), "target");
  EXPECT_EQ(read(other), "old");
  EXPECT_EQ(entries(), (std::vector<std::string>{"f", "g", "other", "target"}));
}

// A file that another program holds open: POSIX replaces the name and the
// reader keeps the old bytes; Windows refuses to replace it, and then the
// old file stays whole and the temporary goes.
TEST_F(FileReplacementTest, AFileOpenElsewhere) {
  put(path_, "old");
  std::ifstream reader(path_, std::ios::binary);
  ASSERT_TRUE(reader.is_open());
  const std::string error = error_of([&] {
    FileReplacement file(path_);
    file.write("new");
    file.commit();
  });
  EXPECT_EQ(entries(), std::vector<std::string>{"f"});
  if (testing_platform::kWindows) {
    EXPECT_EQ(error, path_ + ": Permission denied");
    EXPECT_EQ(read(path_), "old");
  } else {
    EXPECT_EQ(error, "");
    EXPECT_EQ(read(path_), "new");
  }
  std::string seen((std::istreambuf_iterator<char>(reader)), std::istreambuf_iterator<char>());
  EXPECT_EQ(seen, "old");
}

// A bare name is replaced in the working folder, its temporary beside it.
TEST_F(FileReplacementTest, ABareNameIsInTheWorkingFolder) {
  const fs::path saved = fs::current_path();
  fs::current_path(dir_);
  put("f", "old");
  {
    FileReplacement file("f");
    file.write("new");
    EXPECT_EQ(entries().size(), 2u);
    file.commit();
  }
  fs::current_path(saved);
  EXPECT_EQ(entries(), std::vector<std::string>{"f"});
  EXPECT_EQ(read(path_), "new");
}

}  // namespace
}  // namespace codepages
