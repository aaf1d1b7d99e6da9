// The display stream and the message printer.
//
// (Interface stub: the layout engine lands with the printer work; the
// declarations below are the ones other folders rely on.)
#pragma once

#include <ostream>
#include <string_view>

namespace Razez {

/// Lays `text` out as a message (two-space indentation, wrapped) and ends it.
void print_msg(std::string_view text);

/// Prints `text` on standard error with print_msg, then points the display
/// stream back at standard output.
void cliWarning(std::string_view text);

/// cliWarning of "Warning: <message>.".
void sysWarning(std::string_view message);

/// Replaces the streams behind standard output and standard error; tests use
/// it to capture what the library prints. Passing nullptr restores std::cout
/// or std::cerr.
void set_streams(std::ostream* out, std::ostream* err);

}  // namespace Razez
