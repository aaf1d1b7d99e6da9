/*
 * Keeps two pieces of process-wide state, the default application record and the argument vector,
 * both in function-local statics that are built on first use. init fills the vector from main's
 * arguments; if process_args is called first, it reads them from /proc instead, and a later init
 * replaces that result.
 */
#include "cmdline/app.h"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <optional>

namespace Razez {
namespace {

// The path of the running executable, when the system can tell it.
std::optional<std::string> executable_path() {
  std::string buffer(256, '\0');
  // readlink truncates silently, so grow until the answer fits.
  while (buffer.size() <= (1u << 20)) {
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return std::nullopt;
    // A result that exactly fills the buffer may have been cut, so only a shorter one is accepted;
    // otherwise the size doubles, from 256 bytes up to 1 MiB.
    if (static_cast<std::size_t>(length) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(length));
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
  return std::nullopt;
}

// The command line as the system keeps it: NUL-terminated arguments.
std::vector<std::string> system_args() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    // Empty arguments are kept as empty strings. If the file can't be read, the result is an empty
    // vector.
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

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
    r.exe_name = executable_path().value_or("");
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
  // argv[0] is a fallback for when readlink gave no path; a path already found is not overwritten.
  if (record.exe_name.empty() && !p.args.empty()) record.exe_name = p.args.front();
}

const std::vector<std::string>& process_args() {
  Process& p = process();
  // Tests the flag, not emptiness, so an empty vector recorded by init is not replaced by the
  // system's.
  if (!p.initialised) {
    p.args = system_args();
    p.initialised = true;
  }
  return p.args;
}

}  // namespace Razez
