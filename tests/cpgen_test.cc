// cpgen from the outside: the files it writes, where it writes them, and
// how it reports what goes wrong.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codepages/testing/sha256.h"
#include "codepages/testing/value_reader.h"
#include "common/testing_platform.h"
#include "tests/run_program.h"

namespace {

namespace fs = std::filesystem;
using codepages::testing::read_value;
using codepages::testing::sha256_hex;
using testing_support::entries_in;
using testing_support::make_temp_dir;
using testing_support::read_file;
using testing_support::RunOptions;
using testing_support::RunResult;

// In the order cpgen writes them: a failure on one file leaves the names before it complete and
// the names after it absent.
constexpr const char* kFiles[] = {"cp932.dat", "cp936.dat", "cp949.dat"};
constexpr const char* kSha932 = "4cad9c544f1cb562fbbc481141e3711638a55a4bc03ee78cfbfde73e553b9cfc";
constexpr const char* kSha936 = "9f0d317ec9fbb92c4dc215a1a2a83d01923910319a5b74c07911eec30583399e";

// Holds the whole of standard error, line end included, so an equality check also rules out extra
// output. It does not apply the 255-character cut, so the form passed in must be short enough to
// be printed whole.
std::string fatal(const std::string& form) { return "Fatal error: exception " + form + "\n"; }

class CpgenTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = make_temp_dir(); }
  // Runs even after a failed ASSERT. A symbolic link in the directory is removed itself, not
  // followed, so a link to /dev/full leaves the device alone.
  void TearDown() override { fs::remove_all(dir_); }

  // The arguments exclude the program name: {} runs cpgen with none, while {""} passes one empty
  // argument.
  RunResult run(std::vector<std::string> args, std::string cwd = "") {
    RunOptions options;
    options.args = std::move(args);
    options.cwd = std::move(cwd);
    return testing_support::run_program(CPGEN_PATH, options);
  }

  // Runs cpgen through the shell, after `setup` (such as "umask 027").
  RunResult run_after(const std::string& setup, const std::string& directory) {
    RunOptions options;
    // After -c, the shell takes the first operand as $0 and the next as $1, so both paths stay
    // quoted and out of the script text. The exec keeps the umask and limits from the setup and
    // replaces the shell, so the exit status or signal seen is that of cpgen itself.
    options.args = {"-c", setup + "; exec \"$0\" \"$1\"", CPGEN_PATH, directory};
    return testing_support::run_program("/bin/sh", options);
  }

  // The three files in `directory` are complete and exactly as pinned.
  void expect_tables_in(const std::string& directory, const std::string& prefix = "") {
    // The prefix is joined to the file name after the slash: with "a\" the file read is
    // directory/a\cp932.dat.
    const std::string f932 = read_file(directory + "/" + prefix + "cp932.dat");
    const std::string f936 = read_file(directory + "/" + prefix + "cp936.dat");
    const std::string f949 = read_file(directory + "/" + prefix + "cp949.dat");
    EXPECT_EQ(f932.size(), 215536u);
    EXPECT_EQ(f936.size(), 153088u);
    EXPECT_EQ(f949.size(), 229823u);
    EXPECT_EQ(sha256_hex(f932), kSha932);
    EXPECT_EQ(sha256_hex(f936), kSha936);
  }

  std::string dir_;
};

TEST_F(CpgenTest, WritesTheThreeFilesIntoAFreshDirectory) {
  const RunResult r = run({dir_});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(entries_in(dir_), (std::vector<std::string>{"cp932.dat", "cp936.dat", "cp949.dat"}));
  expect_tables_in(dir_);

  struct Figures {
    const char* file;
    std::uint32_t objects, words;
    std::uint64_t back_references;
  };
  // One word count serves both header sizes, so a value whose size depended on the word width
  // would fail one of the two checks. A nonzero last figure means that some objects are reached
  // more than once and are written as references.
  const Figures figures[] = {{"cp932.dat", 22691, 106699, 23},
                             {"cp936.dat", 15005, 75478, 0},
                             {"cp949.dat", 18074, 94830, 0}};
  for (const Figures& f : figures) {
    SCOPED_TRACE(f.file);
    const auto decoded = read_value(read_file(dir_ + "/" + f.file));
    EXPECT_EQ(decoded.header.objects, f.objects);
    EXPECT_EQ(decoded.header.size_32, f.words);
    EXPECT_EQ(decoded.header.size_64, f.words);
    EXPECT_EQ(decoded.back_references, f.back_references);
  }
}

TEST_F(CpgenTest, FileModeIs0666LessTheUmask) {
  TESSARY_POSIX_ONLY("Windows files have no mode bits and processes no umask");
#if !defined(_WIN32)
  const std::pair<const char*, mode_t> cases[] = {{"umask 000", 0666}, {"umask 027", 0640}};
  for (auto [setup, mode] : cases) {
    SCOPED_TRACE(setup);
    const std::string out = dir_ + "/" + std::to_string(mode);
    fs::create_directory(out);
    const RunResult r = run_after(setup, out);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    for (const char* file : kFiles) {
      struct stat st {};
      ASSERT_EQ(stat((out + "/" + file).c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, mode) << file;
    }
  }
#endif
}

TEST_F(CpgenTest, AnEmptyArgumentWritesIntoTheWorkingDirectory) {
  const RunResult r = run({""}, dir_);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  expect_tables_in(dir_);
  EXPECT_EQ(entries_in(dir_), (std::vector<std::string>{"cp932.dat", "cp936.dat", "cp949.dat"}));
}

TEST_F(CpgenTest, TrailingSlashBackslashOrColonGetsNoSeparator) {
  struct Case {
    std::string argument;
    std::string where;   // directory the files land in
    std::string prefix;  // and the prefix of their names there
  };
  if (testing_platform::kWindows) {
    // Both kinds of slash separate folders there, and a colon a drive.
    fs::create_directory(dir_ + "/sub");
    const Case cases[] = {{dir_ + "/", dir_, ""}, {dir_ + "\\", dir_, ""},
                          {dir_ + "\\sub\\", dir_ + "/sub", ""}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.argument);
      const RunResult r = run({c.argument});
      ASSERT_EQ(r.exit_status, 0) << r.err;
      expect_tables_in(c.where, c.prefix);
      // A second run into the same folder replaces the tables.
      ASSERT_EQ(run({c.argument}).exit_status, 0);
      expect_tables_in(c.where, c.prefix);
    }
    EXPECT_EQ(entries_in(dir_), (std::vector<std::string>{"cp932.dat", "cp936.dat", "cp949.dat",
                                                           "sub"}));
    EXPECT_EQ(entries_in(dir_ + "/sub"), (std::vector<std::string>{"cp932.dat", "cp936.dat",
                                                                    "cp949.dat"}));
    return;
  }
  const Case cases[] = {
      {dir_ + "/", dir_, ""},
      {dir_ + "/a\\", dir_, "a\\"},
      {dir_ + "/c:", dir_, "c:"},
      {dir_ + "//", dir_, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    const RunResult r = run({c.argument});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    expect_tables_in(c.where, c.prefix);
  }
  // Each temporary was beside its file, under the file's whole name, and is gone.
  EXPECT_EQ(entries_in(dir_), (std::vector<std::string>{"a\\cp932.dat", "a\\cp936.dat",
                                                         "a\\cp949.dat", "c:cp932.dat",
                                                         "c:cp936.dat", "c:cp949.dat", "cp932.dat",
                                                         "cp936.dat", "cp949.dat"}));
}

// Longer files of the same names are replaced by new ones, which get the
// mode of a new file, not the old one's.
TEST_F(CpgenTest, ExistingFilesAreReplacedWhole) {
  for (const char* file : kFiles) {
    std::ofstream(dir_ + "/" + file, std::ios::binary) << std::string(500000, 'x');
    fs::permissions(dir_ + "/" + file, fs::perms::owner_read | fs::perms::owner_write);
  }
  const RunResult r = testing_platform::kWindows ? run({dir_}) : run_after("umask 022", dir_);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  expect_tables_in(dir_);
  EXPECT_EQ(entries_in(dir_), (std::vector<std::string>{"cp932.dat", "cp936.dat", "cp949.dat"}));
  if (testing_platform::kWindows) return;  // no modes there
  for (const char* file : kFiles) {
    struct stat st {};
    ASSERT_EQ(stat((dir_ + "/" + file).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u) << file;
  }
}

TEST_F(CpgenTest, TwoRunsGiveIdenticalFiles) {
  const std::string a = dir_ + "/a";
  const std::string b = dir_ + "/b";
  fs::create_directory(a);
  fs::create_directory(b);
  ASSERT_EQ(run({a}).exit_status, 0);
  ASSERT_EQ(run({b, "ignored", "-x"}).exit_status, 0) << "further arguments are ignored";
  for (const char* file : kFiles) {
    EXPECT_EQ(read_file(a + "/" + file), read_file(b + "/" + file)) << file;
  }
  EXPECT_EQ(entries_in(dir_), (std::vector<std::string>{"a", "b"}));
}

TEST_F(CpgenTest, AnArgumentStartingWithADashIsADirectory) {
  fs::create_directory(dir_ + "/-o");
  // The name is passed relative to dir_ so that the dash really is the first character of the
  // argument.
  const RunResult r = run({"-o"}, dir_);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  expect_tables_in(dir_ + "/-o");
}

TEST_F(CpgenTest, NoArgumentIsAnIndexErrorAndCreatesNothing) {
  // Running inside dir_ makes a file written to the working directory show up in the emptiness
  // check below.
  const RunResult r = run({}, dir_);
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, fatal("Invalid_argument(\"index out of bounds\")"));
  EXPECT_TRUE(entries_in(dir_).empty());
}

TEST_F(CpgenTest, AMissingDirectoryIsASysErrorNamingThePath) {
  const std::string missing = dir_ + "/missing";
  const RunResult r = run({missing});
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, fatal("Sys_error(\"" + missing + "/cp932.dat: No such file or directory\")"));
  EXPECT_TRUE(entries_in(dir_).empty());
}

TEST_F(CpgenTest, APlainFileAsTheDirectoryIsASysError) {
  const std::string plain = dir_ + "/plain";
  std::ofstream(plain) << "not a directory";
  const RunResult r = run({plain});
  EXPECT_EQ(r.exit_status, 2);
  // Windows finds no such path, where POSIX finds a file that is no folder.
  const std::string text = testing_platform::kWindows ? "No such file or directory" : "Not a directory";
  EXPECT_EQ(r.err, fatal("Sys_error(\"" + plain + "/cp932.dat: " + text + "\")"));
  EXPECT_EQ(read_file(plain), "not a directory");
}

TEST_F(CpgenTest, AFailingLaterFileLeavesTheEarlierOnesComplete) {
  fs::create_directory(dir_ + "/cp936.dat");
  const RunResult r = run({dir_});
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, fatal("Sys_error(\"" + dir_ + "/cp936.dat: Is a directory\")"));
  EXPECT_EQ(sha256_hex(read_file(dir_ + "/cp932.dat")), kSha932);
  EXPECT_EQ(entries_in(dir_), (std::vector<std::string>{"cp932.dat", "cp936.dat"}));
  EXPECT_TRUE(fs::is_directory(dir_ + "/cp936.dat"));
}

// The rename puts each table in its name's place: a link there is replaced
// by the file, not written through, wherever it points.
TEST_F(CpgenTest, LinksInPlaceOfTheFilesAreReplaced) {
  TESSARY_POSIX_ONLY("Windows makes links only with privileges a test does not have");
  fs::create_symlink("/dev/full", dir_ + "/cp932.dat");
  fs::create_symlink(dir_ + "/missing/x", dir_ + "/cp936.dat");
  const RunResult r = run({dir_});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  for (const char* file : kFiles) EXPECT_FALSE(fs::is_symlink(dir_ + "/" + file)) << file;
  expect_tables_in(dir_);
  EXPECT_EQ(entries_in(dir_), (std::vector<std::string>{"cp932.dat", "cp936.dat", "cp949.dat"}));
}

// A table that another program holds open: POSIX replaces its name, and the
// reader keeps the old bytes; Windows refuses to replace it, so the run
// stops there with the file's path, leaving the old table and no temporary.
TEST_F(CpgenTest, ATableOpenElsewhere) {
  std::ofstream(dir_ + "/cp936.dat", std::ios::binary) << "old";
  std::ifstream reader(dir_ + "/cp936.dat", std::ios::binary);
  ASSERT_TRUE(reader.is_open());
  const RunResult r = run({dir_});
  EXPECT_EQ(r.out, "");
  if (testing_platform::kWindows) {
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.err, fatal("Sys_error(\"" + dir_ + "/cp936.dat: Permission denied\")"));
    EXPECT_EQ(sha256_hex(read_file(dir_ + "/cp932.dat")), kSha932);
    EXPECT_EQ(read_file(dir_ + "/cp936.dat"), "old");
    EXPECT_EQ(entries_in(dir_), (std::vector<std::string>{"cp932.dat", "cp936.dat"}));
  } else {
    EXPECT_EQ(r.exit_status, 0) << r.err;
    expect_tables_in(dir_);
  }
  const std::string seen((std::istreambuf_iterator<char>(reader)), std::istreambuf_iterator<char>());
  EXPECT_EQ(seen, "old");
}

// A folder whose name is outside any one code page: the argument reaches
// the system whole, on Windows through its wide calls.
TEST_F(CpgenTest, AFolderNamedInManyScripts) {
  const std::string name = "\xe8\xa1\xa8 \xd1\x82\xd0\xb0\xd0\xb1 \xce\xb1";  // UTF-8
  const fs::path folder = fs::path(dir_) / fs::path(std::u8string(name.begin(), name.end()));
  fs::create_directory(folder);
  const RunResult r = run({dir_ + "/" + name});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  for (const char* file : kFiles) {
    EXPECT_EQ(fs::file_size(folder / file) > 0, true) << file;
  }
  std::ifstream in(folder / "cp932.dat", std::ios::binary);
  const std::string f932((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(sha256_hex(f932), kSha932);
}

TEST_F(CpgenTest, ALongPrintedFormIsCutAfter255Characters) {
  // At 240 characters the name is within the usual 255-byte limit for one name, so the error is
  // still a missing file. The opening Sys_error(" takes 11 characters and the slash and name 241,
  // so with a dir_ of three characters or more the cut falls before "/cp932.dat".
  const std::string missing = dir_ + "/" + std::string(240, 'm');
  const RunResult r = run({missing});
  EXPECT_EQ(r.exit_status, 2);
  const std::string form = "Sys_error(\"" + missing + "/cp932.dat: No such file or directory\")";
  ASSERT_GT(form.size(), 255u);
  // The 255 characters count the exception form alone; the leading text and the line end come on
  // top.
  EXPECT_EQ(r.err, "Fatal error: exception " + form.substr(0, 255) + "\n");
}

TEST_F(CpgenTest, RunningOutOfMemoryIsReported) {
  TESSARY_POSIX_ONLY("needs /bin/sh and its ulimit");
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "address space limits and the sanitizer's shadow memory do not mix";
#else
  // Address space limits from too small (the loader fails) to enough; every
  // run in between must end with the report, never with a crash.
  bool reported = false;
  for (int kib = 4000; kib <= 200000; kib += 2000) {
    SCOPED_TRACE(kib);
    const RunResult r = run_after("ulimit -v " + std::to_string(kib), dir_);
    if (r.exit_status == 127) continue;  // Could not even start.
    ASSERT_EQ(r.signal, 0) << r.err;
    if (r.exit_status == 0) break;
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.err, fatal("Out_of_memory"));
    EXPECT_EQ(r.out, "");
    reported = true;
  }
  EXPECT_TRUE(reported) << "no limit between start-up and success was found";
  expect_tables_in(dir_);
#endif
}

}  // namespace
