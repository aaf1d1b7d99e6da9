// The application record: how a program describes itself to the library,
// and the process's command line.
//
// A program copies default_app() and replaces the fields it needs:
//   Razez::app_info app = Razez::default_app();
//   app.name = "Example";
// default_app is a function so that records built by other modules during
// static initialisation never see it unconstructed.
#pragma once

#include <string>
#include <vector>

namespace Razez {

/// A program's description, read by the version, help and usage screens and usage errors.
struct app_info {
  std::string name;         ///< display name of the program
  std::string exe_name;     ///< executable name used in usage lines and error hints
  double version = 0;       ///< version number, always shown with two decimals
  std::string description;  ///< one-line description of the program
  int year = 0;             ///< copyright year
  std::string author;       ///< name printed after the year in the copyright line
  int revised_year = -1;    ///< year of a revision; 0 or less means never revised
  std::string revised_by;   ///< who revised the program; "" means nobody
  std::string holder;       ///< a further name; carried along, never read by the library
  std::string usage;        ///< argument synopsis after exe_name; lines separated by newlines
};

/// The author's name of the library's own record (also its holder).
inline constexpr const char* kDefaultAuthor = "the Tessary authors";

/// The library's own record: "program" 1.0 "a program", 2006, never revised,
/// usage "<options> <files>", exe_name the path of the running executable.
const app_info& default_app();

/// Records the process's argument vector for parse_cmdline and fixes
/// default_app's exe_name; main() calls it first.
void init(int argc, char** argv);

/// The process's argument vector, program name first: the one init recorded,
/// or, when init was never called, the one the system reports for the process.
const std::vector<std::string>& process_args();

}  // namespace Razez
