// cpgen: writes the code page table files "cp932.dat", "cp936.dat" and
// "cp949.dat" into the directory named by its first argument.
//
// The run: the three code pages are independent, so each one's structures
// (built before the command line is looked at), record and encoded bytes
// are made side by side on a thread of its own (side_thread.h), or one
// after the other where no thread is to be had. Then, for each code page in
// the order 932, 936, 949: take its bytes (or the failure that making them
// ended with), check that a first argument exists, form the file's path,
// create or truncate the file, write the bytes in one write, and close it
// before the next file. The first failure in that order is the one
// reported; no later file is opened. Further arguments are ignored; an
// argument starting with "-" is a directory like any other.
//
// Failures end the run with the unhandled-error report on standard error
// (common/fatal_report.h: "Fatal error: exception " + printed form, cut
// after 255 characters) and exit status 2; standard output stays empty.
// Files completed before the failure stay as written:
//   no argument                 Invalid_argument("index out of bounds"), nothing opened
//   a file cannot be opened     Sys_error("<path>: <system text>")
//   a write or close fails      Sys_error("<system text>")
//   memory runs out             Out_of_memory
//   any other exception         as the report prints it (none is known to arise)
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace codepages {

/// The path of `file_name` in `directory`: a "/" goes between them unless the
/// directory is empty or ends in "/", "\" or ":".
std::string output_path(std::string_view directory, std::string_view file_name);

/// Builds the structures and writes the three files; throws on any failure.
/// `args` are the command-line arguments after the program name.
void generate(const std::vector<std::string>& args);

/// generate() behind the unhandled-error report; returns the exit status (0 or 2).
int cpgen_main(const std::vector<std::string>& args, std::ostream& err);

}  // namespace codepages
