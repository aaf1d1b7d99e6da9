# Renders one manual page with groff and fails on any warning.
#
#   cmake -DPAGE=<page.1> -P lint_manpage.cmake
#
# groff -ww turns on every warning and prints each on standard error, so any
# text there is a fault, and so is a non-zero status. groff is looked up when
# the test runs, not when the tree is configured, so installing it later is
# enough; without it the script prints the line that the test's
# SKIP_REGULAR_EXPRESSION turns into a skipped test.
if(NOT PAGE)
  message(FATAL_ERROR "usage: cmake -DPAGE=<page.1> -P lint_manpage.cmake")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/groff.cmake)
require_groff()

execute_process(
  COMMAND "${GROFF}" -man -ww -z "${PAGE}"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE warnings)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  # Indented lines reach the log as they are; CMake rewraps the others, and
  # the tests of this check match the text.
  string(REGEX REPLACE "\n$" "" warnings "${warnings}")
  string(REPLACE "\n" "\n    " warnings "${warnings}")
  message(FATAL_ERROR "groff warns about a manual page:\n  page: ${PAGE}\n  status: ${status}\n    ${warnings}\n")
endif()
