// Placeholder until the layout engine lands: no wrapping yet.
#include "cmdline/printer.h"

#include <iostream>
#include <string>

namespace Razez {
namespace {
std::ostream* g_out = &std::cout;
std::ostream* g_err = &std::cerr;
std::ostream* g_dest = g_out;
}  // namespace

void set_streams(std::ostream* out, std::ostream* err) {
  g_out = out ? out : &std::cout;
  g_err = err ? err : &std::cerr;
  g_dest = g_out;
}

void print_msg(std::string_view text) {
  *g_dest << "  " << text << '\n';
  g_dest->flush();
}

void cliWarning(std::string_view text) {
  g_dest = g_err;
  print_msg(text);
  g_err->flush();
  g_dest = g_out;
}

void sysWarning(std::string_view message) {
  std::string text = "Warning: ";
  text += message;
  text += '.';
  cliWarning(text);
}

}  // namespace Razez
