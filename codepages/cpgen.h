// cpgen: writes the code page table files "cp932.dat", "cp936.dat" and
// "cp949.dat" into the directory named by its first argument.
//
// The run, one code page after the other in the order 932, 936, 949: build
// its structures, assemble its record and encode it; then check that a
// first argument exists, form the file's path, write the bytes in one write
// to a temporary file beside it, and rename that over the file before the
// next code page (codepages/file_replacement.h). The bytes are complete
// before their file is touched, so a failure while they are made leaves that
// file and the later ones alone. Further arguments are ignored; an argument
// starting with "-" is a directory like any other.
//
// Failures end the run with the unhandled-error report on standard error
// (common/fatal_report.h: "Fatal error: exception " + printed form, cut
// after 255 characters) and exit status 2; standard output stays empty.
// Files completed before the failure stay as written; the failing file and
// the later ones stay as they were, or absent, and no temporary remains:
//   no argument                    Invalid_argument("index out of bounds"), nothing opened
//   a file's temporary cannot be
//   created, or the rename fails   Sys_error("<path>: <system text>")
//   a write, flush or close fails  Sys_error("<system text>")
//   memory runs out                Out_of_memory
//   any other exception            as the report prints it (none is known to arise)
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
