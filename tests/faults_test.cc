// Faults and bad input, from the outside: each run either completes with
// exactly the expected output, or ends with one report line on standard
// error and exit status 2. Never a crash, a hang, or a status 0 with output
// lost.
//
// Covered elsewhere and not repeated here: lexbridge writing to /dev/full, a
// closed or broken standard output, a directory or a closed descriptor as
// standard input, input without a final line end (lexbridge_test.cc); cpgen
// into a missing directory or a plain file, with cp932.dat a link, with an
// empty argument, with a later file that cannot be replaced, and out of
// memory (cpgen_test.cc).
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sched.h>
#include <sys/mount.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/testing_platform.h"
#include "tests/run_program.h"

namespace {

namespace fs = std::filesystem;
using testing_support::entries_in;
using testing_support::make_temp_dir;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::RunOptions;
using testing_support::RunResult;

std::string fatal(const std::string& form) { return "Fatal error: exception " + form + "\n"; }
std::string razez_error(const std::string& message) {
  return fatal("Razez.Error(\"Error: " + message + ".\")");
}
std::string sys_error(const std::string& text) { return fatal("Sys_error(\"" + text + "\")"); }

// The report line as the program prints it: cut after 255 characters.
std::string cut_report(const std::string& form) {
  return "Fatal error: exception " + form.substr(0, 255) + "\n";
}

// Why a test that needs the POSIX shell's limits and redirections is skipped.
constexpr const char* kShell = "needs /bin/sh with ulimit, trap or exec redirections";

// Runs `program` through the shell after `setup` (ulimit, closing a stream),
// with standard input from `stdin_path` when given.
RunResult run_after(const std::string& setup, const std::string& program,
                    const std::vector<std::string>& args = {}, const std::string& stdin_path = "",
                    const std::string& cwd = "") {
  RunOptions options;
  options.args = {"-c", setup + "; exec \"$0\" \"$@\"", program};
  options.args.insert(options.args.end(), args.begin(), args.end());
  if (!stdin_path.empty()) options.stdin_path = stdin_path;
  options.cwd = cwd;
  return run_program("/bin/sh", options);
}

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = make_temp_dir(); }
  void TearDown() override { fs::remove_all(dir_); }

  std::string write(const std::string& name, const std::string& content) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  std::string dir_;
};

// ---------------------------------------------------------------- lexbridge

// Bytes the converter has no rule for are text like any other: nothing is
// dropped, nothing stops the run.
TEST(LexbridgeBadInput, OddBytesPassThrough) {
  using namespace std::string_literals;
  const struct {
    const char* name;
    std::string input;
    std::string out;
  } cases[] = {
      {"NUL bytes in a line and alone on one", "a\0b\n\0\n"s, "<0000> a\0b\n<0001> \0\n"s},
      {"NUL bytes without a line end", "\0\0"s, "<0000> \0\0\n"s},
      {"NUL inside a braced argument", "\\i1{a\0}\n"s, "<0000> \\i:1{a\0}\n"s},
      {"lead byte before a line end", "\x81\nb\n", "<0000> \x81\n<0001> b\n"},
      {"lead byte as the last byte of the input", "ab\x81", "<0000> ab\x81\n"},
      {"lead byte before bytes that are no trail byte", "\x81\x7f\xe0\xfd\x9f \n",
       "<0000> \x81\x7f\xe0\xfd\x9f\n"},
      {"a backslash as trail byte starts no code", "\x81\\N\\N\n", "<0000> \x81\\N\\r\n"},
      {"a brace as trail byte opens no comment", "\x81{- x -}\n", "<0000> \x81{- x -}\n"},
      {"single-byte characters of the upper half", "\x80\xa0\xdf\xfd\xfe\xff\\N\n",
       "<0000> \x80\xa0\xdf\xfd\xfe\xff\\r\n"},
      {"a lone CR at the end", "a\r", "<0000> a\r\n"},
      {"a blank and a lone CR at the end", "a \r", "<0000> a \r\n"},
      {"a lone CR in the middle", "b\rc\n", "<0000> b\rc\n"},
      {"CR LF alone is a blank line", "\r\nb\r", "<0000> b\r\n"},
      {"no final line end after a comment mark", "a //c", "<0000> a //c\n"},
      {"no final line end after a backslash", "a\\", "<0000> a\\\n"},
  };
  for (const auto& c : cases) {
    RunOptions options;
    options.stdin_data = c.input;
    const RunResult r = run_program(LEXBRIDGE_PATH, options);
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.err, "") << c.name;
    EXPECT_EQ(r.exit_status, 0) << c.name;
  }
}

// A trail byte that is a "}" belongs to its character, so it cannot close an
// argument: the argument then runs to the end of the input, which fails.
TEST(LexbridgeBadInput, BraceHiddenInACharacterLeavesTheArgumentOpen) {
  const struct {
    const char* name;
    std::string input;
    std::string out;
  } cases[] = {
      {"numbered code", "a\n\\i1{\x81}\n", "<0000> a\n"},
      {"gloss", "a\n\\g{\x81}={x}\n", "<0000> a\n"},
      {"braced \\f", "a\n\\f{\x9f}\n", "<0000> a\n"},
  };
  for (const auto& c : cases) {
    RunOptions options;
    options.stdin_data = c.input;
    const RunResult r = run_program(LEXBRIDGE_PATH, options);
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.err, razez_error("lexing: empty token")) << c.name;
    EXPECT_EQ(r.exit_status, 2) << c.name;
  }
}

class LexbridgeLargeInput : public TempDir {};

// One 100 MB line, also with a look-ahead ("\e{" never closed) that has to
// read to the end of the input and fall back: complete output, status 0.
TEST_F(LexbridgeLargeInput, AHundredMegabyteLine) {
  const std::string body(100'000'000, 'x');
  const struct {
    const char* name;
    std::string input;
    std::string out;
  } cases[] = {
      {"plain text", "a\n" + body + "\n", "<0000> a\n<0001> " + body + "\n"},
      {"an unclosed \\e{ before it", "\\e{" + body, "<0000> \\e{" + body + "\n"},
  };
  for (const auto& c : cases) {
    const std::string path = write("big.mrv", c.input);
    RunOptions options;
    options.stdin_path = path;
    const RunResult r = run_program(LEXBRIDGE_PATH, options);
    EXPECT_EQ(r.exit_status, 0) << c.name;
    EXPECT_EQ(r.err, "") << c.name;
    EXPECT_EQ(r.out.size(), c.out.size()) << c.name;
    EXPECT_TRUE(r.out == c.out) << c.name << ": standard output differs";
  }
}

// Memory that runs out is an error like any other: the lines converted so
// far are on standard output, then the report, status 2.
TEST_F(LexbridgeLargeInput, RunningOutOfMemoryIsReported) {
  TESSARY_POSIX_ONLY(kShell);
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "address space limits and the sanitizer's shadow memory do not mix";
#else
  const std::string path = write("big.mrv", "a\n" + std::string(100'000'000, 'x') + "\n");
  for (int kib : {30000, 60000, 100000}) {
    SCOPED_TRACE(kib);
    const RunResult r = run_after("ulimit -v " + std::to_string(kib), LEXBRIDGE_PATH, {}, path);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.out, "<0000> a\n");
    EXPECT_EQ(r.err, fatal("Out_of_memory"));
  }
#endif
}

// A repeat code asks for a billion "\a" codes: two gigabytes of output that
// stream out in bounded memory.
TEST(LexbridgeFaults, AHugeRepeatStreamsInBoundedMemory) {
  TESSARY_POSIX_ONLY(kShell);
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "address space limits and the sanitizer's shadow memory do not mix";
#else
  RunOptions options;
  options.args = {"-c", "ulimit -v 100000; \"$0\" | wc -c", LEXBRIDGE_PATH};
  options.stdin_data = "\\a{1073741823}\n";
  const RunResult r = run_program("/bin/sh", options);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "2147483654\n");  // "<0000> ", 2 * 1073741823 bytes, LF
#endif
}

// Lines lexed ahead are kept, with their text, until they are written, so
// what a block of input may hold that way is bounded: thousands of lines that
// each ask for sixty kilobytes by a repeat (flat, some 800 MB for one 128 KiB
// block), or lines of a "\0" every two bytes (a record for each). Either
// streams in about the memory of an ordinary run.
TEST(LexbridgeFaults, BlocksOfExtremeLinesStreamInBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory and quarantine are part of the resident set";
#else
  std::string repeats;
  for (int i = 0; i < 40000; ++i) repeats += "\\a{30000}\n";  // three blocks and more
  std::string zeros;  // 4 MB
  for (int i = 0; i < 4000; ++i) {
    for (int j = 0; j < 499; ++j) zeros += "\\0";
    zeros += '\n';
  }
  const struct {
    const char* name;
    const std::string& input;
  } cases[] = {{"repeats", repeats}, {"zeros", zeros}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions options;
    options.stdin_data = c.input;
    options.stdout_path = testing_platform::kNullDevice;
    const RunResult r = run_program(LEXBRIDGE_PATH, options);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_LT(r.peak_rss_kib, 32 * 1024);
  }
#endif
}

// The disk fills after the first buffer of output: one report, status 2.
TEST(LexbridgeFaults, FullDiskInTheMiddleOfTheRun) {
  TESSARY_POSIX_ONLY("Windows has no full device");
  std::string input;
  for (int i = 0; i < 200000; ++i) input += "line of text\n";
  RunOptions options;
  options.stdin_data = input;
  options.stdout_path = "/dev/full";
  const RunResult r = run_program(LEXBRIDGE_PATH, options);
  EXPECT_EQ(r.err, sys_error("No space left on device"));
  EXPECT_EQ(r.exit_status, 2);
}

// A file size limit stops the output part way; with SIGXFSZ ignored the
// write fails and the failure is reported like a full disk.
TEST_F(LexbridgeLargeInput, FileSizeLimitReached) {
  TESSARY_POSIX_ONLY(kShell);
  std::string input;
  for (int i = 0; i < 20000; ++i) input += "line of text\n";
  const std::string in = write("in.mrv", input);
  const std::string out = dir_ + "/out";
  const RunResult r =
      run_after("trap '' XFSZ; ulimit -f 100; exec >'" + out + "'", LEXBRIDGE_PATH, {}, in);
  EXPECT_EQ(r.err, sys_error("File too large"));
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(fs::file_size(out), 100u * 512);
}

// Without standard error the report cannot be shown, but the status still
// tells the failure; a warning that cannot be shown does not stop the run.
TEST(LexbridgeFaults, ClosedStandardError) {
  TESSARY_POSIX_ONLY(kShell);
  const struct {
    const char* name;
    std::string input;
    std::string out;
    int status;
  } cases[] = {
      {"failure", "x\n#endif\n", "<0000> x\n", 2},
      {"warning", "\\x1{a}\nb\n", "<0000> \\i:1{a}\n<0001> b\n", 0},
  };
  for (const auto& c : cases) {
    RunOptions options;
    options.args = {"-c", "exec \"$0\" 2>&-", LEXBRIDGE_PATH};
    options.stdin_data = c.input;
    const RunResult r = run_program("/bin/sh", options);
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.exit_status, c.status) << c.name;
    EXPECT_EQ(r.signal, 0) << c.name;
  }
}

// The screens fail like the conversion when standard output is closed.
TEST(LexbridgeFaults, ScreensToAClosedStandardOutput) {
  for (const char* option : {"--version", "--help"}) {
    RunOptions options;
    options.args = {option};
    options.close_stdout = true;
    const RunResult r = run_program(LEXBRIDGE_PATH, options);
    EXPECT_EQ(r.err, sys_error("Bad file descriptor")) << option;
    EXPECT_EQ(r.exit_status, 2) << option;
  }
}

// -------------------------------------------------------------------- cpgen

class CpgenFaults : public TempDir {
 protected:
  // The three files of a run that nothing disturbed, made once.
  static const std::string& reference(const char* file) {
    static const std::vector<std::string> files = [] {
      const std::string dir = make_temp_dir();
      RunOptions options;
      options.args = {dir};
      EXPECT_EQ(run_program(CPGEN_PATH, options).exit_status, 0);
      std::vector<std::string> content;
      for (const char* f : {"cp932.dat", "cp936.dat", "cp949.dat"}) {
        content.push_back(read_file(dir + "/" + f));
      }
      fs::remove_all(dir);
      return content;
    }();
    const std::string name = file;
    return files[name == "cp932.dat" ? 0 : name == "cp936.dat" ? 1 : 2];
  }

  RunResult cpgen(const std::vector<std::string>& args) {
    RunOptions options;
    options.args = args;
    return run_program(CPGEN_PATH, options);
  }

  void expect_complete(const std::string& directory, const char* file) {
    EXPECT_TRUE(read_file(directory + "/" + file) == reference(file)) << file << " differs";
  }
};

TEST_F(CpgenFaults, FourThousandByteArguments) {
  TESSARY_POSIX_ONLY("Windows limits paths in its own way");
  // A missing name longer than any name the system allows.
  const std::string long_name = dir_ + "/" + std::string(4000 - dir_.size() - 1, 'n');
  ASSERT_EQ(long_name.size(), 4000u);
  RunResult r = cpgen({long_name});
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, cut_report("Sys_error(\"" + long_name + "/cp932.dat: File name too long\")"));
  EXPECT_TRUE(fs::is_empty(dir_));

  // An existing directory whose path is 4000 bytes long works.
  std::string deep = dir_;
  while (deep.size() + 203 <= 4000) deep += "/" + std::string(200, 'd');
  deep += "/" + std::string(4000 - deep.size() - 1, 'e');
  ASSERT_EQ(deep.size(), 4000u);
  fs::create_directories(deep);
  r = cpgen({deep});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  for (const char* file : {"cp932.dat", "cp936.dat", "cp949.dat"}) expect_complete(deep, file);

  // Past the system's limit on a whole path, the first file cannot be opened.
  std::string deeper = dir_;
  while (deeper.size() + 203 <= 4090) deeper += "/" + std::string(200, 'd');
  deeper += "/" + std::string(4090 - deeper.size() - 1, 'f');
  fs::create_directories(deeper);
  r = cpgen({deeper});
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.err, cut_report("Sys_error(\"" + deeper + "/cp932.dat: File name too long\")"));
  EXPECT_TRUE(fs::is_empty(deeper));
}

// The last file fails after the others were written: the earlier ones stay
// complete, the failing one stays as it was (a directory, or "old"), and no
// temporary is left in the folder.
TEST_F(CpgenFaults, ALaterFileFailsAfterEarlierOnesWereWritten) {
  const struct {
    const char* name;
    void (*setup)(const std::string& dir);
    const char* shell;  // run before cpgen, or ""
    std::string err;    // with @ standing for the directory
    std::vector<const char*> complete;
    std::vector<const char*> old;
  } cases[] = {
      {"cp949.dat a directory that holds a file",
       [](const std::string& d) {
         fs::create_directory(d + "/cp949.dat");
         std::ofstream(d + "/cp949.dat/x") << "x";
       },
       "", sys_error("@/cp949.dat: Is a directory"), {"cp932.dat", "cp936.dat"}, {}},
      // 430 blocks of 512 bytes hold cp932.dat and cp936.dat, not cp949.dat.
      {"a file size limit between cp936.dat and cp949.dat",
       [](const std::string& d) { std::ofstream(d + "/cp949.dat") << "old"; },
       "trap '' XFSZ; ulimit -f 430", sys_error("File too large"), {"cp932.dat", "cp936.dat"},
       {"cp949.dat"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (testing_platform::kWindows && *c.shell) continue;  // kShell
    const std::string dir = dir_ + "/" + std::to_string(&c - cases);
    fs::create_directory(dir);
    c.setup(dir);
    const std::vector<std::string> before = entries_in(dir);
    const RunResult r = *c.shell ? run_after(c.shell, CPGEN_PATH, {dir}) : cpgen({dir});
    std::string err = c.err;
    if (const auto at = err.find('@'); at != std::string::npos) err.replace(at, 1, dir);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, err);
    for (const char* file : c.complete) expect_complete(dir, file);
    for (const char* file : c.old) EXPECT_EQ(read_file(dir + "/" + file), "old") << file;
    std::vector<std::string> after = before;
    for (const char* file : c.complete) after.push_back(file);
    std::sort(after.begin(), after.end());
    after.erase(std::unique(after.begin(), after.end()), after.end());
    EXPECT_EQ(entries_in(dir), after);
  }
}

// A file size limit cuts the first table short: the write fails with the
// system's text (SIGXFSZ ignored), the old cp932.dat or none is left, and
// no later file is written.
TEST_F(CpgenFaults, FileSizeLimitReached) {
  TESSARY_POSIX_ONLY(kShell);
  for (const bool with_old : {false, true}) {
    SCOPED_TRACE(with_old ? "old cp932.dat" : "empty folder");
    const std::string dir = dir_ + (with_old ? "/old" : "/empty");
    fs::create_directory(dir);
    if (with_old) std::ofstream(dir + "/cp932.dat") << "old";
    const RunResult r = run_after("trap '' XFSZ; ulimit -f 100", CPGEN_PATH, {dir});
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.err, sys_error("File too large"));
    if (with_old) {
      EXPECT_EQ(entries_in(dir), std::vector<std::string>{"cp932.dat"});
      EXPECT_EQ(read_file(dir + "/cp932.dat"), "old");
    } else {
      EXPECT_TRUE(fs::is_empty(dir));
    }
  }
}

// A file system of 300 KiB (75 pages) fills up: the tables already written
// are complete, the old ones that were not replaced survive whole, and no
// temporary remains. The file system is mounted in a mount namespace of this
// test process's own, so it vanishes with the process whatever happens; that
// needs the right to mount (root, outside a restricted container).
TEST_F(CpgenFaults, AFullFileSystemLeavesEveryTableWhole) {
  TESSARY_POSIX_ONLY("needs a small file system mounted in a namespace of the test's own");
#if !defined(_WIN32)
  const std::string disk = dir_ + "/disk";
  fs::create_directory(disk);
  if (::unshare(CLONE_NEWNS) != 0 ||
      ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=300k") != 0) {
    GTEST_SKIP() << "no small file system can be mounted here: " << std::strerror(errno);
  }
  const struct {
    const char* name;
    std::vector<std::pair<const char*, std::string>> before;
    std::vector<const char*> complete;  // new tables; every file of `before` else unchanged
  } cases[] = {
      // cp932.dat takes 53 pages; the 22 left fail cp936.dat.
      {"empty", {}, {"cp932.dat"}},
      {"old tables",
       {{"cp932.dat", "old 932"}, {"cp936.dat", "old 936"}, {"cp949.dat", "old 949"}},
       {"cp932.dat"}},
      // 50 pages of filler leave too little for cp932.dat.
      {"full before the first table",
       {{"filler", std::string(200 * 1024, 'f')}, {"cp932.dat", "old 932"}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& e : fs::directory_iterator(disk)) fs::remove_all(e.path());
    std::vector<std::string> names;
    for (const auto& [name, content] : c.before) {
      std::ofstream(disk + "/" + name, std::ios::binary) << content;
      names.push_back(name);
    }
    const RunResult r = cpgen({disk});
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, sys_error("No space left on device"));
    for (const char* file : c.complete) {
      expect_complete(disk, file);
      names.push_back(file);
    }
    for (const auto& [name, content] : c.before) {
      if (std::find(c.complete.begin(), c.complete.end(), std::string(name)) == c.complete.end()) {
        EXPECT_TRUE(read_file(disk + "/" + name) == content) << name << " changed";
      }
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    EXPECT_EQ(entries_in(disk), names);
  }
  EXPECT_EQ(::umount2(disk.c_str(), MNT_DETACH), 0) << std::strerror(errno);
#endif
}

// cpgen reads nothing and prints nothing on success, so closed standard
// streams change nothing; without standard error a failure still gives 2.
TEST_F(CpgenFaults, ClosedStandardStreams) {
  TESSARY_POSIX_ONLY(kShell);
  const struct {
    const char* name;
    const char* setup;
    bool with_directory;
    int status;
  } cases[] = {
      {"standard input closed", "exec <&-", true, 0},
      {"standard output closed", "exec >&-", true, 0},
      {"standard error closed", "exec 2>&-", true, 0},
      {"standard error closed, no argument", "exec 2>&-", false, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = dir_ + "/" + std::to_string(&c - cases);
    fs::create_directory(dir);
    const RunResult r = c.with_directory ? run_after(c.setup, CPGEN_PATH, {dir})
                                         : run_after(c.setup, CPGEN_PATH, {}, "", dir);
    EXPECT_EQ(r.exit_status, c.status) << r.err;
    EXPECT_EQ(r.signal, 0);
    if (c.status == 0) {
      for (const char* file : {"cp932.dat", "cp936.dat", "cp949.dat"}) expect_complete(dir, file);
    } else {
      EXPECT_TRUE(fs::is_empty(dir));
    }
  }
}

}  // namespace
