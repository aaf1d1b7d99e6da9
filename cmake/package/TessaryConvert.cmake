# Converting Morvel resource files to Tessary files during a build, with
# Tessary::lexbridge. Two forms:
#
# tessary_convert(OUTPUT <file> INPUT <file> [DEFINES <symbol>...] [GLOSSES]
#                 [DEPENDS <file or target>...])
#
#   Adds a custom command that converts INPUT to OUTPUT. A relative OUTPUT is
#   taken under the current binary folder and a relative INPUT under the
#   current source folder, as add_custom_command does; like any custom command
#   it runs only when a target uses OUTPUT (as a source, or in the DEPENDS of
#   add_custom_target), and any number of targets may use it.
#
# tessary_convert(TARGET <target> INPUTS <file>... [OUTPUT_DIRECTORY <dir>]
#                 [DEFINES <symbol>...] [GLOSSES] [OUT_VAR <variable>]
#                 [DEPENDS <file or target>...])
#
#   Converts each of INPUTS into OUTPUT_DIRECTORY (relative to the current
#   binary folder, which is also the default) and adds the outputs to the
#   sources of <target>, so building the target converts them; <target> must
#   be defined in the calling folder, whose custom commands only its own
#   targets can run. An input under the current source folder keeps its path
#   below it, any other only its name, and its last extension becomes .txt:
#   ui/main.mrv gives <dir>/ui/main.txt, /elsewhere/help.mrv gives
#   <dir>/help.txt. Two inputs that would give one output are an error.
#   OUT_VAR receives the outputs' absolute paths, in the order of INPUTS.
#
# In both forms each symbol of DEFINES is passed as --define=<symbol>, one
# word each, without a shell; a generator expression that gives a list (such
# as $<TARGET_PROPERTY:tgt,SYMBOLS>) gives one --define= per element, and
# none when it is empty. GLOSSES passes --glosses. A conversion depends on
# its input, on the program and on DEPENDS, so it runs again when any of
# them changes.
#
# Each output is replaced whole (tessary_filter.cmake): every run writes a
# temporary file of its own beside the output and renames it into place, so
# runs for one output at the same time (targets built in parallel that share
# it) never break each other. A failed conversion fails the build with
# lexbridge's report on standard error and leaves the output as it was, never
# a partial file, so every build after it fails as well until the input is
# mended.
#
# Requires find_package(Tessary) in the calling folder, which imports the
# program.

function(tessary_convert)
  cmake_parse_arguments(PARSE_ARGV 0 arg "GLOSSES"
    "OUTPUT;INPUT;TARGET;OUTPUT_DIRECTORY;OUT_VAR" "DEFINES;DEPENDS;INPUTS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tessary_convert: unexpected arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  set(one_file_form FALSE)
  if(DEFINED arg_OUTPUT OR DEFINED arg_INPUT)
    set(one_file_form TRUE)
  endif()
  set(set_form FALSE)
  if(DEFINED arg_TARGET OR DEFINED arg_INPUTS OR DEFINED arg_OUTPUT_DIRECTORY
      OR DEFINED arg_OUT_VAR)
    set(set_form TRUE)
  endif()
  if(one_file_form AND set_form)
    message(FATAL_ERROR "tessary_convert: OUTPUT and INPUT (one file) do not go with "
      "TARGET, INPUTS, OUTPUT_DIRECTORY or OUT_VAR (a set of files)")
  endif()
  if(set_form)
    if(NOT arg_TARGET OR NOT arg_INPUTS)
      message(FATAL_ERROR "tessary_convert: both TARGET <target> and INPUTS <file>... are needed")
    endif()
  elseif(NOT arg_OUTPUT OR NOT arg_INPUT)
    message(FATAL_ERROR "tessary_convert: both OUTPUT <file> and INPUT <file> are needed, "
      "or TARGET <target> and INPUTS <file>...")
  endif()
  if(NOT TARGET Tessary::lexbridge)
    message(FATAL_ERROR "tessary_convert: Tessary::lexbridge is not imported in this folder; "
      "call find_package(Tessary) here first")
  endif()

  set(options "")
  if(arg_GLOSSES)
    list(APPEND options --glosses)
  endif()
  # One word per symbol, whatever it looks like: "-d" with a separate value
  # would take a symbol that starts with "-" for an option of its own. The
  # command expands lists, so a generator expression's list becomes one word
  # per element; FILTER drops its empty elements.
  foreach(symbol IN LISTS arg_DEFINES)
    if(symbol MATCHES "\\$<")
      set(kept "$<FILTER:${symbol},INCLUDE,.>")
      list(APPEND options "$<$<NOT:$<STREQUAL:${kept},>>:--define=$<JOIN:${kept},$<SEMICOLON>--define=>>")
    else()
      list(APPEND options "--define=${symbol}")
    endif()
  endforeach()

  if(one_file_form)
    _tessary_add_conversion("${arg_INPUT}" "${arg_OUTPUT}")
    return()
  endif()

  if(NOT TARGET ${arg_TARGET})
    message(FATAL_ERROR "tessary_convert: there is no target ${arg_TARGET}; "
      "define it first (for example with add_custom_target(${arg_TARGET} ALL))")
  endif()
  get_target_property(target_folder ${arg_TARGET} SOURCE_DIR)
  get_target_property(aliased ${arg_TARGET} ALIASED_TARGET)
  get_target_property(imported ${arg_TARGET} IMPORTED)
  if(aliased OR imported OR NOT target_folder STREQUAL CMAKE_CURRENT_SOURCE_DIR)
    message(FATAL_ERROR "tessary_convert: ${arg_TARGET} is not a target of this folder "
      "(${CMAKE_CURRENT_SOURCE_DIR}); only its own targets can run the conversions")
  endif()
  set(folder "${CMAKE_CURRENT_BINARY_DIR}")
  if(DEFINED arg_OUTPUT_DIRECTORY)
    get_filename_component(folder "${arg_OUTPUT_DIRECTORY}" ABSOLUTE
      BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  endif()

  set(outputs "")
  foreach(given IN LISTS arg_INPUTS)
    get_filename_component(input "${given}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    file(RELATIVE_PATH below "${CMAKE_CURRENT_SOURCE_DIR}" "${input}")
    if(below MATCHES "^\\.\\./|^\\.\\.$" OR IS_ABSOLUTE "${below}")
      get_filename_component(below "${input}" NAME)
    endif()
    get_filename_component(subfolder "${below}" DIRECTORY)
    get_filename_component(stem "${below}" NAME_WLE)
    if(subfolder)
      set(output "${folder}/${subfolder}/${stem}.txt")
    else()
      set(output "${folder}/${stem}.txt")
    endif()
    if(output IN_LIST outputs)
      list(FIND outputs "${output}" at)
      list(GET arg_INPUTS ${at} first)
      message(FATAL_ERROR "tessary_convert: ${first} and ${given} would both be "
        "converted to ${output}")
    endif()
    list(APPEND outputs "${output}")
    _tessary_add_conversion("${input}" "${output}")
  endforeach()
  target_sources(${arg_TARGET} PRIVATE ${outputs})
  if(arg_OUT_VAR)
    set(${arg_OUT_VAR} "${outputs}" PARENT_SCOPE)
  endif()
endfunction()

# Adds the custom command that converts `input` to `output`, with the
# `options` and `arg_DEPENDS` of the calling tessary_convert.
function(_tessary_add_conversion input output)
  set(filter "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/tessary_filter.cmake")
  get_filename_component(output "${output}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  get_filename_component(input "${input}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  set(program "$<TARGET_FILE:Tessary::lexbridge>")
  file(RELATIVE_PATH shown "${CMAKE_BINARY_DIR}" "${output}")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" "-DINPUT=${input}" "-DOUTPUT=${output}" -P "${filter}"
      -- "${program}" ${options}
    DEPENDS "${input}" "${program}" "${filter}" ${arg_DEPENDS}
    COMMENT "Converting ${shown} with lexbridge"
    COMMAND_EXPAND_LISTS
    VERBATIM)
endfunction()
