// The library's diagnostics: the operations that raise Error and Trace, and
// the displays of error and trace texts on standard error.
//
// Texts are built by concatenation; no outside text is ever used as a format.
// None of these operations ends the process.
#pragma once

#include <string>
#include <string_view>

#include "cmdline/app.h"
#include "cmdline/errors.h"

namespace Razez {

/// Raises Error with `text`.
[[noreturn]] void abort(std::string_view text);
/// Raises Error with `text` (the same as abort).
[[noreturn]] void cliError(std::string_view text);
/// Raises Error "Error: <message>."; prints nothing.
[[noreturn]] void sysError(std::string_view message);
/// Raises Error "Error: <message>." LF "For basic usage information run `<exe_name> --help'".
[[noreturn]] void usageError(const app_info& app, std::string_view message);
/// usageError with default_app().
[[noreturn]] void usageError(std::string_view message);

/// Prints `text` on standard error with print_msg; the display stream stays on standard error.
void cliErrorDisp(std::string_view text);

/// Three spaces per level; nothing for levels of 0 or less.
std::string gen_space(int level);
/// Raises Trace "<message>" LF "Stack Trace:" at level 0.
[[noreturn]] void startTrace(std::string_view message);
/// Raises Trace "<trace>" LF gen_space(level) "<line>" at level + 1.
[[noreturn]] void contTrace(std::string_view trace, int level, std::string_view line);
/// Prints "<trace>" LF "<level> levels traced" on standard error with
/// print_msg; the display stream stays on standard error.
void printTrace(std::string_view trace, int level);

}  // namespace Razez
