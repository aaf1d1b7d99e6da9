# Replays the shell transcripts of a document and compares what the programs
# print with what the document shows.
#
#   cmake -DLEXBRIDGE=<lexbridge> -DCPGEN=<cpgen> -DDOC=<README.md or page.1>
#         -P check_transcripts.cmake
#
# A transcript is a line "$ lexbridge ARGS" or "$ cpgen ARGS" followed by the
# lines the command prints, standard output and standard error together; the
# next such line starts a new transcript. In
# the README it sits in a fenced block and its output runs to the fence; a
# manual page is rendered as plain text first (which needs groff) and the
# output runs while the lines keep at least the transcript's indentation and
# are not blank (so a transcript there cannot show a blank line). Each command
# runs with empty standard input in a scratch directory and must end with
# status 0 when it prints nothing on standard error, 2 when it does.
if(NOT LEXBRIDGE OR NOT CPGEN OR NOT DOC)
  message(FATAL_ERROR
    "usage: cmake -DLEXBRIDGE=<path> -DCPGEN=<path> -DDOC=<file> -P check_transcripts.cmake")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/groff.cmake)
get_filename_component(name "${DOC}" NAME)
if(name MATCHES "\\.md$")
  file(READ "${DOC}" text)
  set(indent "")
else()
  require_groff()
  render_manpage("${DOC}" text)
endif()

# CMake lists split at ";", so protect the one byte that could occur.
string(REPLACE ";" "<semicolon>" text "${text}")
string(REPLACE "\n" ";" lines "${text}")

string(MD5 doc_id "${DOC}")
set(scratch "${CMAKE_CURRENT_BINARY_DIR}/transcripts-${doc_id}")
file(REMOVE_RECURSE "${scratch}")
file(MAKE_DIRECTORY "${scratch}")
file(WRITE "${scratch}/empty-input" "")

set(count 0)
set(failures "")
set(command "")
# Runs the transcript gathered so far, if any, and records a mismatch.
macro(finish_transcript)
  if(NOT command STREQUAL "")
    math(EXPR count "${count} + 1")
    string(REGEX REPLACE "^(lexbridge|cpgen).*" "\\1" program "${command}")
    string(REGEX REPLACE "^(lexbridge|cpgen) *" "" arguments "${command}")
    separate_arguments(arguments UNIX_COMMAND "${arguments}")
    if(program STREQUAL "lexbridge")
      set(executable "${LEXBRIDGE}")
    else()
      set(executable "${CPGEN}")
    endif()
    execute_process(
      COMMAND "${executable}" ${arguments}
      WORKING_DIRECTORY "${scratch}"
      INPUT_FILE "${scratch}/empty-input"
      RESULT_VARIABLE status
      OUTPUT_VARIABLE printed
      ERROR_VARIABLE printed_errors)
    string(APPEND printed "${printed_errors}")
    if(printed_errors STREQUAL "")
      set(expected_status 0)
    else()
      set(expected_status 2)
    endif()
    string(REPLACE "<semicolon>" ";" shown "${shown}")
    if(NOT printed STREQUAL shown OR NOT status EQUAL expected_status)
      # Indented lines reach the log as they are; CMake rewraps the others,
      # and the tests of this check match the text.
      string(REGEX REPLACE "\n$" "" shown_lines "${shown}")
      string(REPLACE "\n" "\n    " shown_lines "    ${shown_lines}")
      string(REGEX REPLACE "\n$" "" printed_lines "${printed}")
      string(REPLACE "\n" "\n    " printed_lines "    ${printed_lines}")
      string(APPEND failures "\n  $ ${command}\n  documented:\n${shown_lines}\n"
        "  printed (status ${status}):\n${printed_lines}\n")
    endif()
  endif()
  set(command "")
  set(shown "")
endmacro()

set(transcript_line "^( *)\\$ ((lexbridge|cpgen)( .*)?)$")
foreach(line IN LISTS lines)
  if(NOT command STREQUAL "" AND line MATCHES "${transcript_line}")
    finish_transcript()
  endif()
  if(NOT command STREQUAL "")
    if(name MATCHES "\\.md$")
      set(ends_here FALSE)
      if(line MATCHES "^```")
        set(ends_here TRUE)
      endif()
    else()
      string(LENGTH "${indent}" width)
      string(SUBSTRING "${line}" 0 ${width} head)
      set(ends_here TRUE)
      string(STRIP "${line}" content)
      if(head STREQUAL indent AND NOT content STREQUAL "")
        set(ends_here FALSE)
        string(SUBSTRING "${line}" ${width} -1 line)
      endif()
    endif()
    if(ends_here)
      finish_transcript()
    else()
      string(APPEND shown "${line}\n")
      continue()
    endif()
  endif()
  if(line MATCHES "${transcript_line}")
    set(indent "${CMAKE_MATCH_1}")
    set(command "${CMAKE_MATCH_2}")
    set(shown "")
  endif()
endforeach()
finish_transcript()

if(count EQUAL 0)
  message(FATAL_ERROR "${DOC} holds no transcript of lexbridge or cpgen")
endif()
if(NOT failures STREQUAL "")
  message(FATAL_ERROR "transcripts that the programs do not reproduce:\n  document: ${DOC}${failures}")
endif()
message("all ${count} transcripts of ${DOC} match")
