# Shared by the manual page checks (included by the check_*.cmake scripts).
#
# require_groff() finds groff into GROFF, or prints the line that the tests'
# SKIP_REGULAR_EXPRESSION turns into a skipped test and ends the calling
# script. render_manpage(PAGE OUT) renders a page as plain text with a line
# length so large that no paragraph wraps, without bold, underline or
# overstrike, and fails the check when groff cannot render it.

macro(require_groff)
  find_program(GROFF groff)
  if(NOT GROFF)
    message("groff is not installed: manual page not checked")
    return()
  endif()
endmacro()

function(render_manpage page out_var)
  execute_process(
    COMMAND "${GROFF}" -man -Tascii -rLL=100000n -P-c -P-b -P-o -P-u "${page}"
    RESULT_VARIABLE status
    OUTPUT_VARIABLE text
    ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "groff could not render ${page}:\n${errors}")
  endif()
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()
