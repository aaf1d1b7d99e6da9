#include "codepages/cpgen.h"

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include "codepages/cp932_in.h"
#include "codepages/cp936_in.h"
#include "codepages/cp949_in.h"
#include "codepages/errors.h"
#include "codepages/file_channel.h"
#include "codepages/output_value.h"
#include "codepages/side_thread.h"
#include "codepages/table_records.h"
#include "common/fatal_report.h"

namespace codepages {

namespace {

// The directory argument, with the error an absent argv[1] gives.
const std::string& directory_argument(const std::vector<std::string>& args) {
  if (args.empty()) throw InvalidArgument("index out of bounds");
  return args.front();
}

// One table file's bytes, made on a side thread where the system gives
// one, and otherwise on the caller's thread when they are taken. The job
// builds its code page's structures, record and value, and drops all but
// the bytes, on one thread: pooled objects and their counts stay there.
class TableBytes {
 public:
  /// Starts make() on side thread number k, if there is one to be had.
  TableBytes(std::string (*make)(), int k) : make_(make) {
    if (SideThread::worthwhile()) thread_.start(&TableBytes::run, this, k);
  }

  /// The bytes, or the exception that making them ended with.
  std::string take() {
    thread_.join();
    if (!ran_) run(this);  // No side thread was had.
    if (error_) std::rethrow_exception(error_);
    return std::move(bytes_);
  }

 private:
  static void run(void* self) noexcept {
    auto& t = *static_cast<TableBytes*>(self);
    try {
      t.bytes_ = t.make_();
    } catch (...) {
      t.error_ = std::current_exception();
    }
    t.ran_ = true;
  }

  std::string (*make_)();
  std::string bytes_;
  std::exception_ptr error_;
  bool ran_ = false;
  SideThread thread_;  // Last: joined before the rest goes.
};

template <typename Tables>
std::string encoded(const Tables& tables) {
  return Serialized::encode_value(to_value(record_of(tables)));
}
std::string cp932_bytes() { return encoded(Cp932_in::tables()); }
std::string cp936_bytes() { return encoded(Cp936_in::tables()); }
std::string cp949_bytes() { return encoded(Cp949_in::tables()); }

void write_table_file(const std::vector<std::string>& args, std::string_view file_name,
                      const std::string& bytes) {
  FileChannel file(output_path(directory_argument(args), file_name));
  file.write(bytes);
  file.close();
}

// cpgen prints nothing on standard output, but the report comes after
// whatever might be buffered there.
void flush_standard_output() {
  std::fflush(stdout);
  std::cout.flush();
}

}  // namespace

std::string output_path(std::string_view directory, std::string_view file_name) {
  std::string path(directory);
  if (!path.empty() && path.back() != '/' && path.back() != '\\' && path.back() != ':') {
    path += '/';
  }
  path += file_name;
  return path;
}

void generate(const std::vector<std::string>& args) {
  // The three code pages share nothing, so their bytes are made side by side
  // (cp932, the largest, on this thread); the files are then written in
  // order, and the first failure in that order is the one reported.
  TableBytes cp936(cp936_bytes, 0);
  TableBytes cp949(cp949_bytes, 1);
  const std::string cp932 = cp932_bytes();
  write_table_file(args, "cp932.dat", cp932);
  write_table_file(args, "cp936.dat", cp936.take());
  write_table_file(args, "cp949.dat", cp949.take());
}

int cpgen_main(const std::vector<std::string>& args, std::ostream& err) {
  try {
    generate(args);
    flush_standard_output();
    return 0;
  } catch (...) {
    flush_standard_output();
    return Common::report_fatal_error(std::current_exception(), err);
  }
}

}  // namespace codepages
