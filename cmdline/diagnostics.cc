/*
 * Builds message texts and either throws them or prints them on standard error. A trace grows by
 * rethrowing: startTrace throws the heading at level 0, and a handler passes the caught text and
 * level to contTrace, which throws a longer text one level deeper.
 */
#include "cmdline/diagnostics.h"

#include <limits>

#include "cmdline/printer.h"

namespace Razez {

void abort(std::string_view text) { throw Error(std::string(text)); }

void cliError(std::string_view text) { abort(text); }

void sysError(std::string_view message) {
  std::string text = "Error: ";
  text += message;
  text += '.';
  throw Error(std::move(text));
}

void usageError(const app_info& app, std::string_view message) {
  std::string text = "Error: ";
  text += message;
  text += ".\nFor basic usage information run `";
  text += app.exe_name;
  text += " --help'";
  throw Error(std::move(text));
}

void usageError(std::string_view message) { usageError(default_app(), message); }

void cliErrorDisp(std::string_view text) {
  // The stream must be switched before print_msg runs, and it is not switched back.
  use_stderr();
  print_msg(text);
}

std::string gen_space(int level) {
  if (level <= 0) return std::string();
  // Widened before multiplying, so a large level can't overflow int.
  return std::string(static_cast<std::size_t>(level) * 3, ' ');
}

void startTrace(std::string_view message) {
  std::string text(message);
  text += "\nStack Trace:";
  throw Trace(std::move(text), 0);
}

void contTrace(std::string_view trace, int level, std::string_view line) {
  std::string text(trace);
  text += '\n';
  // The indent uses the level passed in: the line added at level 0 has none, the next, at level 1,
  // has three spaces.
  text += gen_space(level);
  text += line;
  // Saturate rather than overflow; no real trace gets anywhere near.
  const int next = level == std::numeric_limits<int>::max() ? level : level + 1;
  throw Trace(std::move(text), next);
}

void printTrace(std::string_view trace, int level) {
  std::string text(trace);
  text += '\n';
  text += std::to_string(level);
  text += " levels traced";
  use_stderr();
  print_msg(text);
}

}  // namespace Razez
