/*
 * Keeps two function-local statics, the process's arguments and the default record, both built on
 * first use. init replaces the arguments on each call; if process_args comes first, it asks the
 * system once and stores the answer.
 */
#include "cmdline/app.h"

#include "common/platform.h"

namespace Razez {
namespace {

struct Process {
  bool initialised = false;
  std::vector<std::string> args;
};

Process& process() {
  static Process instance;
  return instance;
}

app_info& mutable_default_app() {
  static app_info record = [] {
    app_info r;
    r.name = "program";
    r.exe_name = Platform::executable_path().value_or("");
    r.version = 1.0;
    r.description = "a program";
    r.year = 2006;
    r.author = kDefaultAuthor;
    r.revised_year = -1;
    r.revised_by = "";
    r.holder = kDefaultAuthor;
    r.usage = "<options> <files>";
    return r;
  }();
  return record;
}

}  // namespace

const app_info& default_app() { return mutable_default_app(); }

void init(int argc, char** argv) {
  Process& p = process();
  p.args.clear();
  for (int i = 0; i < argc && argv != nullptr && argv[i] != nullptr; ++i)
    p.args.emplace_back(argv[i]);
  p.initialised = true;
  app_info& record = mutable_default_app();
  // argv[0] is only a fallback for when the platform gave no executable path; a path found earlier
  // is kept.
  if (record.exe_name.empty() && !p.args.empty()) record.exe_name = p.args.front();
}

const std::vector<std::string>& process_args() {
  Process& p = process();
  if (!p.initialised) {
    p.args = Platform::system_arguments();
    p.initialised = true;
  }
  return p.args;
}

}  // namespace Razez
