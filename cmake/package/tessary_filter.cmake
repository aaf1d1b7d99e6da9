# Runs a filter program from one file to another and replaces the output
# whole: the program reads INPUT on its standard input and writes a temporary
# file beside OUTPUT, which is renamed over OUTPUT only when the program ends
# with status 0. The temporary is this run's own, named after OUTPUT with a
# dot before and six random letters or digits after (.screens.txt.k3R9qZ), so
# runs for one OUTPUT at the same time each write their own file and the last
# rename wins; a reader of OUTPUT finds a complete file, never a part.
#
#   cmake -DINPUT=<file> -DOUTPUT=<file> -P tessary_filter.cmake -- <program> [<argument>...]
#
# The program and its arguments follow the "--" one to a word, as they reach
# the program: no shell splits, quotes or expands them, and a ";" in one
# stays in it. Its standard error goes where this script's goes, so the
# program's own report of a failure reaches the build's log. A failure removes the temporary file and leaves
# OUTPUT as it was (absent, or the previous complete result, which stays older
# than whatever made the build run the program, so the next build runs it
# again) and fails this script.
if(NOT INPUT OR NOT OUTPUT)
  message(FATAL_ERROR
    "usage: cmake -DINPUT=<file> -DOUTPUT=<file> -P tessary_filter.cmake -- <program> [<argument>...]")
endif()

set(command "")
set(in_command FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(in_command)
    string(REPLACE ";" "\\;" word "${CMAKE_ARGV${i}}")
    list(APPEND command "${word}")
  elseif(CMAKE_ARGV${i} STREQUAL "--")
    set(in_command TRUE)
  endif()
endforeach()
if(command STREQUAL "")
  message(FATAL_ERROR "tessary_filter.cmake: no program follows \"--\"")
endif()

get_filename_component(out_dir "${OUTPUT}" DIRECTORY)
get_filename_component(out_name "${OUTPUT}" NAME)
file(MAKE_DIRECTORY "${out_dir}")
# A name that another run took already is drawn again: it would share the file.
string(RANDOM LENGTH 6 suffix)
set(partial "${out_dir}/.${out_name}.${suffix}")
while(EXISTS "${partial}")
  string(RANDOM LENGTH 6 suffix)
  set(partial "${out_dir}/.${out_name}.${suffix}")
endwhile()
execute_process(
  COMMAND ${command}
  INPUT_FILE "${INPUT}"
  OUTPUT_FILE "${partial}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${partial}")
  list(GET command 0 program)
  message(FATAL_ERROR "${program} failed on ${INPUT} (status ${status}); "
    "${OUTPUT} is left as it was")
endif()
file(RENAME "${partial}" "${OUTPUT}")
