#include "codepages/cpgen.h"

#include <cstdio>
#include <iostream>
#include <new>

#include "codepages/cp932_in.h"
#include "codepages/cp936_in.h"
#include "codepages/cp949_in.h"
#include "codepages/errors.h"
#include "codepages/file_channel.h"
#include "codepages/output_value.h"
#include "codepages/table_records.h"

namespace codepages {

namespace {

// The directory argument, with the error an absent argv[1] gives.
const std::string& directory_argument(const std::vector<std::string>& args) {
  if (args.empty()) throw InvalidArgument("index out of bounds");
  return args.front();
}

template <typename Record>
void write_table_file(const std::vector<std::string>& args, std::string_view file_name,
                      const Record& record) {
  const Serialized::Value value = to_value(record);
  FileChannel file(output_path(directory_argument(args), file_name));
  Serialized::output_value(file, value);
  file.close();
}

void report(std::ostream& err, const std::string& form) {
  std::fflush(stdout);
  std::cout.flush();
  err << fatal_error_line(form) << std::flush;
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
  const Cp932_in::Tables& cp932 = Cp932_in::tables();
  const Cp936_in::Tables& cp936 = Cp936_in::tables();
  const Cp949_in::Tables& cp949 = Cp949_in::tables();
  write_table_file(args, "cp932.dat", record_of(cp932));
  write_table_file(args, "cp936.dat", record_of(cp936));
  write_table_file(args, "cp949.dat", record_of(cp949));
}

int cpgen_main(const std::vector<std::string>& args, std::ostream& err) {
  try {
    generate(args);
    std::fflush(stdout);
    std::cout.flush();
    return 0;
  } catch (const Error& e) {
    report(err, printed_form(e));
  } catch (const std::bad_alloc&) {
    report(err, "Out_of_memory");
  } catch (const std::exception& e) {
    report(err, std::string("Failure(\"") + e.what() + "\")");
  }
  return 2;
}

}  // namespace codepages
