#include "codepages/cpgen.h"

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include "codepages/cp932_in.h"
#include "codepages/cp936_in.h"
#include "codepages/cp949_in.h"
#include "codepages/errors.h"
#include "codepages/file_replacement.h"
#include "codepages/output_value.h"
#include "codepages/table_records.h"
#include "common/fatal_report.h"

namespace codepages {

namespace {

// The directory argument, with the error an absent argv[1] gives.
const std::string& directory_argument(const std::vector<std::string>& args) {
  if (args.empty()) throw InvalidArgument("index out of bounds");
  return args.front();
}

// Builds the code page's structures (on first use of `tables`), encodes
// its record, and only then writes the file, replacing it whole.
template <typename Tables>
void write_table_file(const std::vector<std::string>& args, std::string_view file_name,
                      const Tables& tables) {
  const std::string bytes = Serialized::encode_value(to_value(record_of(tables)));
  FileReplacement file(output_path(directory_argument(args), file_name));
  file.write(bytes);
  file.commit();
}

// Standard output goes out before the run ends or is reported (cpgen
// writes nothing there itself).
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
  write_table_file(args, "cp932.dat", Cp932_in::tables());
  write_table_file(args, "cp936.dat", Cp936_in::tables());
  write_table_file(args, "cp949.dat", Cp949_in::tables());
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
