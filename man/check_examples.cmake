# Runs the worked example of the README or of lexbridge's manual page through
# the built program and fails when the documented output is not what it writes.
#
#   cmake -DPROGRAM=<lexbridge> -DDOC=<README.md or lexbridge.1> -P check_examples.cmake
#
# Both documents show the same example: an input, the output of `lexbridge -d
# en`, and the last line of the output once -g is added. The README holds them
# in fenced blocks after fixed lead-in sentences; the manual page is rendered
# as plain text first (which needs groff, as the other manual checks do) and
# holds them in indented blocks between its own lead-in sentences.
if(NOT PROGRAM OR NOT DOC)
  message(FATAL_ERROR "usage: cmake -DPROGRAM=<lexbridge> -DDOC=<file> -P check_examples.cmake")
endif()

# Sets `out` to the text of `doc` between `begin` and `end` (both excluded).
function(text_between out doc begin end)
  string(FIND "${doc}" "${begin}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${DOC} no longer holds the lead-in \"${begin}\"")
  endif()
  string(LENGTH "${begin}" length)
  math(EXPR at "${at} + ${length}")
  string(SUBSTRING "${doc}" ${at} -1 rest)
  string(FIND "${rest}" "${end}" stop)
  if(stop EQUAL -1)
    message(FATAL_ERROR "${DOC}: nothing ends the text after \"${begin}\"")
  endif()
  string(SUBSTRING "${rest}" 0 ${stop} text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Sets `out` to `block` without the indentation that all its non-blank lines
# share and without blank lines around it, ending in one newline.
function(unindent out block)
  string(REGEX REPLACE "^( *\n)+" "" block "${block}")
  string(REGEX REPLACE "[ \n]+$" "" block "${block}")
  string(REPLACE "\n" ";" lines "${block}")
  set(indent 1000)
  foreach(line IN LISTS lines)
    if(line MATCHES "^( *)[^ ]")
      string(LENGTH "${CMAKE_MATCH_1}" n)
      if(n LESS indent)
        set(indent ${n})
      endif()
    endif()
  endforeach()
  set(result "")
  foreach(line IN LISTS lines)
    string(SUBSTRING "${line}" ${indent} -1 line)
    string(APPEND result "${line}\n")
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/groff.cmake)
get_filename_component(name "${DOC}" NAME)
if(name STREQUAL "README.md")
  file(READ "${DOC}" doc)
  text_between(input "${doc}" "Given `screens.mrv`:\n\n```\n" "```")
  text_between(output "${doc}" "`lexbridge -d en < screens.mrv` writes:\n\n```\n" "```")
  text_between(glossed "${doc}" "and with `-g` added the last line is `" "`.")
else()
  require_groff()
  render_manpage("${DOC}" doc)
  text_between(input "${doc}" "Given this input:\n" "the output is:")
  text_between(output "${doc}" "the output is:\n" "With -g added")
  text_between(glossed "${doc}" "the last line reads:\n" "\n")
  unindent(input "${input}")
  unindent(output "${output}")
  unindent(glossed "${glossed}")
  string(STRIP "${glossed}" glossed)
endif()

# Named after the document's path, so that checks running side by side never
# share an input file.
string(MD5 doc_id "${DOC}")
set(input_file "${CMAKE_CURRENT_BINARY_DIR}/example-${doc_id}.mrv")
file(WRITE "${input_file}" "${input}")
if(input STREQUAL "" OR output STREQUAL "" OR glossed STREQUAL "")
  message(FATAL_ERROR "${DOC}: the example's input or one of its outputs is empty")
endif()

# Runs the program with `args` on the example input; sets `out` to its output.
function(convert out)
  execute_process(
    COMMAND "${PROGRAM}" ${ARGN}
    INPUT_FILE "${input_file}"
    RESULT_VARIABLE status
    OUTPUT_VARIABLE converted
    ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "lexbridge ${ARGN} on the example of ${DOC} ended with ${status}:\n${errors}")
  endif()
  set(${out} "${converted}" PARENT_SCOPE)
endfunction()

# Indented lines reach the log as they are; CMake rewraps the others, and the
# tests of this check match the text.
function(indented out text)
  string(REGEX REPLACE "\n$" "" text "${text}")
  string(REPLACE "\n" "\n    " text "    ${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

convert(actual -d en)
if(NOT actual STREQUAL output)
  indented(shown_output "${output}")
  indented(shown_actual "${actual}")
  message(FATAL_ERROR "a worked example shows the wrong output:\n  document: ${DOC}\n"
    "  documented:\n${shown_output}\n  lexbridge -d en writes:\n${shown_actual}\n")
endif()

convert(actual -g -d en)
string(REGEX REPLACE "\n$" "" actual "${actual}")
string(REGEX REPLACE "^.*\n" "" last_line "${actual}")
if(NOT last_line STREQUAL glossed)
  message(FATAL_ERROR "a worked example shows the wrong last line with -g:\n"
    "  document: ${DOC}\n  documented:\n    ${glossed}\n  lexbridge writes:\n    ${last_line}\n")
endif()
message("the example of ${DOC} matches lexbridge")
