// The command-line support library: include this for all of it.
#pragma once

#include "cmdline/app.h"          // app_info, default_app, init
#include "cmdline/diagnostics.h"  // sysError, usageError, traces
#include "cmdline/display.h"      // version, help and usage screens
#include "cmdline/errors.h"       // Error, Trace, Failure, SysError
#include "cmdline/options.h"      // option tables, getopt
#include "cmdline/printer.h"      // print_msg, warnings, the display stream
