# tessary_convert(OUTPUT <file> INPUT <file> [DEFINES <symbol>...] [GLOSSES])
#
# Adds a custom command that converts the Morvel resource file INPUT to the
# Tessary file OUTPUT with Tessary::lexbridge: each symbol of DEFINES is
# passed as --define=<symbol>, and GLOSSES passes --glosses. A relative OUTPUT
# is taken under the current binary folder and a relative INPUT under the
# current source folder, as add_custom_command does. The command depends on
# INPUT and on the program, so it runs again when either changes; like any
# custom command it runs only when a target uses OUTPUT (as a source, or in
# the DEPENDS of add_custom_target).
#
# OUTPUT is replaced whole (tessary_filter.cmake): a failed conversion fails
# the build with lexbridge's report on standard error and leaves OUTPUT as
# it was, never a partial file, so every build after it fails as well until
# INPUT is mended.
#
# Requires find_package(Tessary) in the calling folder, which imports the
# program.
function(tessary_convert)
  cmake_parse_arguments(PARSE_ARGV 0 arg "GLOSSES" "OUTPUT;INPUT" "DEFINES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tessary_convert: unexpected arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_OUTPUT OR NOT arg_INPUT)
    message(FATAL_ERROR "tessary_convert: both OUTPUT <file> and INPUT <file> are needed")
  endif()
  if(NOT TARGET Tessary::lexbridge)
    message(FATAL_ERROR "tessary_convert: Tessary::lexbridge is not imported in this folder; "
      "call find_package(Tessary) here first")
  endif()

  get_filename_component(output "${arg_OUTPUT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  get_filename_component(input "${arg_INPUT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  set(options "")
  if(arg_GLOSSES)
    list(APPEND options --glosses)
  endif()
  # One word per symbol, whatever it looks like: "-d" with a separate value
  # would take a symbol that starts with "-" for an option of its own.
  foreach(symbol IN LISTS arg_DEFINES)
    list(APPEND options "--define=${symbol}")
  endforeach()

  set(filter "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/tessary_filter.cmake")
  set(program "$<TARGET_FILE:Tessary::lexbridge>")
  file(RELATIVE_PATH shown "${CMAKE_BINARY_DIR}" "${output}")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" "-DINPUT=${input}" "-DOUTPUT=${output}" -P "${filter}"
      -- "${program}" ${options}
    DEPENDS "${input}" "${program}" "${filter}"
    COMMENT "Converting ${shown} with lexbridge"
    VERBATIM)
endfunction()
