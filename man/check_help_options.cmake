# Checks that every option on a program's help screen is in its manual page.
#
#   cmake -DPROGRAM=<program> -DPAGE=<page.1> -P check_help_options.cmake
#
# The options are taken from the rows below the "Usage:" line of `PROGRAM
# --help`: every short or long option as the table shows it, with its value
# name ("-d SYM", "--define=SYM", "--glosses"). The page is rendered as plain
# text with a line length so large that no paragraph wraps, so an option can
# never be split by a line break; each option must then occur in that text.
# Like the lint test, this one needs groff and reports itself skipped without.
if(NOT PROGRAM OR NOT PAGE)
  message(FATAL_ERROR
    "usage: cmake -DPROGRAM=<program> -DPAGE=<page.1> -P check_help_options.cmake")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/groff.cmake)
require_groff()

# A fixed width keeps the help table's layout the same wherever the test runs.
set(ENV{COLUMNS} 80)
execute_process(
  COMMAND "${PROGRAM}" --help
  RESULT_VARIABLE status
  OUTPUT_VARIABLE help
  ERROR_VARIABLE help_errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help ended with status ${status}:\n${help_errors}")
endif()
string(FIND "${help}" "Usage:" usage_at)
if(usage_at EQUAL -1)
  message(FATAL_ERROR "${PROGRAM} --help shows no \"Usage:\" line:\n${help}")
endif()
string(SUBSTRING "${help}" ${usage_at} -1 table)

# One option: a dash or two, a name, then "=VALUE" for a long option or
# " VALUE" (one space, a capitalised value name) for a short one. Each row
# gets a leading space so that the first cell matches like the others.
set(options "")
string(REPLACE "\n" ";" rows "${table}")
foreach(row IN LISTS rows)
  string(REGEX MATCHALL " --?[A-Za-z0-9][-A-Za-z0-9]*(=[A-Za-z0-9_]+)?( [A-Z][A-Z0-9_]*)?"
    found " ${row}")
  foreach(option IN LISTS found)
    string(STRIP "${option}" option)
    list(APPEND options "${option}")
  endforeach()
endforeach()
if(options STREQUAL "")
  message(FATAL_ERROR "no options found in the output of ${PROGRAM} --help:\n${help}")
endif()

render_manpage("${PAGE}" manual)

set(missing "")
foreach(option IN LISTS options)
  string(FIND "${manual}" "${option}" at)
  if(at EQUAL -1)
    list(APPEND missing "${option}")
  endif()
endforeach()
if(missing)
  list(JOIN missing ", " missing)
  # Indented lines reach the log as they are; CMake rewraps the others, and
  # the tests of this check match the text.
  message(FATAL_ERROR "options of --help missing from the manual page:\n  ${missing}\n"
    "  page: ${PAGE}\n  program: ${PROGRAM}\n")
endif()
list(JOIN options ", " options)
message("all options are documented: ${options}")
