# Builds the project in consumer/ against an install of the tree, as a
# project that converts its resources during its build would.
#
#   cmake -DBUILD_DIR=<build tree> -DCONSUMER=<cmake/consumer> -DSCRATCH=<dir>
#         -DVERSION=<version> -DGENERATORS=<generator>[|<generator>...]
#         -DREADME=<README.md> -P check_consumer.cmake
#
# The tree is installed into a scratch prefix, which is then moved, so the
# package must find its files from its own place; the paths hold spaces, so
# nothing may split them. With each generator the consumer is configured with
# CMAKE_PREFIX_PATH set to the moved prefix and built:
#   1. the conversions write the expected outputs (the 20 pages of the set
#      form among them, in the folders of the naming rule, with the symbols of
#      the generator expression), pages.txt lists the pages' outputs in the
#      order of the inputs, found.txt shows the imported programs and
#      TESSARY_TABLES_DIR inside the moved prefix, and the tables that
#      Tessary::cpgen wrote equal the installed ones; a build with nothing
#      changed converts nothing, one after the installed lexbridge changed
#      converts everything again, and one after the file that the set form
#      depends on changed converts the pages;
#   2. ten times over, the output that three targets share is removed and
#      the three are built at once (-j3): every build passes and leaves the
#      complete output, with no temporary file;
#   3. with an unterminated #else appended to the input, the build fails
#      and shows lexbridge's report, twice in a row (a failed run must not
#      leave an output that looks up to date), and the outputs stay the
#      complete ones of step 1 with no temporary file beside them;
#   4. with the #else closed, the build passes and writes the new outputs.
# Projects that misuse the package must fail to configure, with a message
# that says what is wrong: an unknown component, two inputs of the set form
# that give one output, a set form for a target that does not exist.
# The README's CMake example, in a project that enables no language, must
# convert its two inputs into the folders it names and list them in its
# OUT_VAR. Then the make rule of the README converts the same inputs with the
# installed lexbridge on PATH, through the same three steps; on the bad input
# make must delete the partial output.
if(NOT BUILD_DIR OR NOT CONSUMER OR NOT SCRATCH OR NOT VERSION OR NOT GENERATORS OR NOT README)
  message(FATAL_ERROR "usage: cmake -DBUILD_DIR=<dir> -DCONSUMER=<dir> -DSCRATCH=<dir> "
    "-DVERSION=<version> -DGENERATORS=<generator>[|<generator>...] -DREADME=<file> "
    "-P check_consumer.cmake")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/run_step.cmake)

# Fails the check unless `file` holds exactly `expected`.
function(expect_contents file expected)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "${step}: ${file} is missing")
  endif()
  file(READ "${file}" actual)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${step}: ${file} holds\n${actual}\ninstead of\n${expected}")
  endif()
endfunction()

# Fails the check if a conversion's temporary file is left in `build`.
function(expect_no_temporaries)
  file(GLOB_RECURSE left LIST_DIRECTORIES false "${build}/*")
  list(FILTER left INCLUDE REGEX "/\\.[^/]+\\.(out|txt)\\.[A-Za-z0-9]+$")
  if(left)
    message(FATAL_ERROR "${step} left temporary files: ${left}")
  endif()
endfunction()

# Runs `command` (a build), which must fail and show lexbridge's report;
# `step` names it in the messages.
function(expect_failed_build)
  execute_process(COMMAND ${ARGN}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(status EQUAL 0)
    message(FATAL_ERROR "${step} passed:\n${output}${errors}")
  endif()
  # Make passes the report on standard error; Ninja gathers each command's
  # output and error and prints them together on standard output.
  string(FIND "${output}${errors}" "${report}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${step} failed without lexbridge's report:\n${output}${errors}")
  endif()
endfunction()

# Builds the consumer in `build`, which must pass and run `expected` of its
# conversions; `step` names the build in the messages.
function(expect_conversions step expected)
  run("${step}" "${CMAKE_COMMAND}" --build "${build}")
  string(REGEX MATCHALL "Converting [^\n]* with lexbridge" runs "${run_output}")
  list(LENGTH runs count)
  if(NOT count EQUAL expected)
    message(FATAL_ERROR "${step} ran ${count} conversions, not ${expected}:\n${run_output}")
  endif()
endfunction()

# Writes `content` into the input file `file` in a later second than the
# build that came before: make and Ninja take an output whose time equals
# its input's for up to date, and some file systems keep whole seconds.
function(edit_input file content)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E sleep 1)
  file(WRITE "${file}" "${content}")
endfunction()

# A make that runs the check must not hand its job server to the consumer's.
unset(ENV{MAKEFLAGS})
unset(ENV{MFLAGS})
unset(ENV{MAKELEVEL})

file(REMOVE_RECURSE "${SCRATCH}")
set(installed "${SCRATCH}/installed prefix")
set(prefix "${SCRATCH}/moved prefix")
run("cmake --install" "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${installed}")
file(RENAME "${installed}" "${prefix}")

file(READ "${CONSUMER}/screens.mrv" good_input)
file(READ "${CONSUMER}/expected-glosses.out" expected_glosses)
file(READ "${CONSUMER}/expected-plain.out" expected_plain)
set(bad_tail "#ifdef en\nStill open\n#else\nOther\n")
set(report "Fatal error: exception Razez.Error(\"Error: expected #endif.\")")
set(page_numbers 01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 17 18 19 20)
list(LENGTH page_numbers page_count)
math(EXPR conversions "${page_count} + 3")  # the pages, both screens, the shared one

string(REPLACE "|" ";" generators "${GENERATORS}")
foreach(generator IN LISTS generators)
  string(MAKE_C_IDENTIFIER "${generator}" tag)
  set(source "${SCRATCH}/${tag} source")
  set(build "${SCRATCH}/${tag} build")
  set(input "${source}/screens.mrv")
  file(MAKE_DIRECTORY "${source}")
  file(COPY "${CONSUMER}/CMakeLists.txt" "${CONSUMER}/screens.mrv" DESTINATION "${source}")
  file(WRITE "${source}/pages.dep" "")
  set(page_list "")
  foreach(n IN LISTS page_numbers)
    file(WRITE "${source}/pages/page-${n}.mrv" "${good_input}Page ${n}\n")
    string(PREPEND page_list "${build}/converted/pages/page-${n}.txt\n")
  endforeach()

  set(step "${generator}, first build")
  run("${step}: configuring the consumer" "${CMAKE_COMMAND}" -G "${generator}"
    -S "${source}" -B "${build}" "-DCMAKE_PREFIX_PATH=${prefix}" "-DTESSARY_VERSION=${VERSION}")
  expect_conversions("${step}" ${conversions})
  expect_contents("${build}/screens-glosses.out" "${expected_glosses}")
  expect_contents("${build}/plain/screens.out" "${expected_plain}")
  expect_contents("${build}/shared/screens.out" "${expected_plain}")
  foreach(n IN LISTS page_numbers)
    expect_contents("${build}/converted/pages/page-${n}.txt" "${expected_glosses}<0005> Page ${n}\n")
  endforeach()
  expect_contents("${build}/pages.txt" "${page_list}")
  expect_contents("${build}/found.txt"
    "lexbridge=${prefix}/bin/lexbridge\ncpgen=${prefix}/bin/cpgen\ntables=${prefix}/share/tessary\n")
  foreach(table cp932.dat cp936.dat cp949.dat)
    execute_process(
      COMMAND "${CMAKE_COMMAND}" -E compare_files
        "${build}/tables/${table}" "${prefix}/share/tessary/${table}"
      RESULT_VARIABLE differs)
    if(NOT differs EQUAL 0)
      message(FATAL_ERROR "${step}: Tessary::cpgen wrote another ${table} than the installed one")
    endif()
  endforeach()

  # Nothing changed: nothing runs. A newer program: everything runs. A newer
  # file that the set form depends on: its conversions run.
  expect_conversions("${generator}, build with nothing changed" 0)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E sleep 1)
  file(TOUCH "${prefix}/bin/lexbridge")
  expect_conversions("${generator}, build after the program changed" ${conversions})
  edit_input("${source}/pages.dep" "changed")
  expect_conversions("${generator}, build after a dependency of the pages changed" ${page_count})

  foreach(attempt RANGE 1 10)
    set(step "${generator}, parallel build ${attempt} of the shared output")
    file(REMOVE "${build}/shared/screens.out")
    run("${step}" "${CMAKE_COMMAND}" --build "${build}" -j 3)
    expect_contents("${build}/shared/screens.out" "${expected_plain}")
    expect_no_temporaries()
  endforeach()

  edit_input("${input}" "${good_input}${bad_tail}")
  foreach(attempt first second)
    set(step "${generator}, ${attempt} build of the bad input")
    expect_failed_build("${CMAKE_COMMAND}" --build "${build}")
    expect_contents("${build}/screens-glosses.out" "${expected_glosses}")
    expect_contents("${build}/plain/screens.out" "${expected_plain}")
    expect_contents("${build}/shared/screens.out" "${expected_plain}")
    expect_no_temporaries()
  endforeach()

  set(step "${generator}, build of the mended input")
  edit_input("${input}" "${good_input}${bad_tail}#endif\n")
  run("${step}" "${CMAKE_COMMAND}" --build "${build}")
  expect_contents("${build}/screens-glosses.out" "${expected_glosses}<0005> Still open\n")
  expect_contents("${build}/plain/screens.out" "${expected_plain}<0003> Other\n")
  expect_contents("${build}/shared/screens.out" "${expected_plain}<0003> Other\n")
  message("${generator}: the consumer converts, shares an output among parallel targets, "
    "fails on the bad input twice, and recovers")
endforeach()

# Configures a project of its own whose CMakeLists.txt holds `body` after
# its project(); the configure must fail and print `expected`.
function(expect_misuse name body expected)
  set(step "misuse: ${name}")
  set(folder "${SCRATCH}/misuse ${name}")
  file(WRITE "${folder}/CMakeLists.txt"
    "cmake_minimum_required(VERSION 3.25)\nproject(misuse LANGUAGES NONE)\n${body}\n")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${folder}" -B "${folder}/build" "-DCMAKE_PREFIX_PATH=${prefix}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  # CMake wraps the messages of FATAL_ERROR; the check reads them unwrapped.
  string(REGEX REPLACE "[ \n]+" " " printed "${output}${errors}")
  string(FIND "${printed}" "${expected}" at)
  if(status EQUAL 0 OR at EQUAL -1)
    message(FATAL_ERROR "${step}: the configure (status ${status}) did not fail with "
      "\"${expected}\":\n${output}${errors}")
  endif()
endfunction()

expect_misuse("unknown component"
  "find_package(Tessary REQUIRED COMPONENTS lexbridge nosuch)"
  "the Tessary package has no component \"nosuch\"; its components are lexbridge and cpgen")
# An optional component that is not there is no failure; the project fails
# on purpose once it has seen what it was given.
expect_misuse("unknown optional component" [[
find_package(Tessary REQUIRED COMPONENTS cpgen OPTIONAL_COMPONENTS nosuch)
message(FATAL_ERROR "found: ${Tessary_FOUND} cpgen: ${Tessary_cpgen_FOUND} nosuch: ${Tessary_nosuch_FOUND}")]]
  "found: 1 cpgen: TRUE nosuch: FALSE")
expect_misuse("two inputs for one output" [[
find_package(Tessary REQUIRED)
add_custom_target(pages)
tessary_convert(TARGET pages INPUTS help.mrv help.res)]]
  "tessary_convert: help.mrv and help.res would both be converted to")
expect_misuse("no such target" [[
find_package(Tessary REQUIRED)
tessary_convert(TARGET pages INPUTS help.mrv)]]
  "tessary_convert: there is no target pages")
expect_misuse("both forms at once" [[
find_package(Tessary REQUIRED)
tessary_convert(OUTPUT help.txt INPUT help.mrv INPUTS more.mrv)]]
  "tessary_convert: OUTPUT and INPUT (one file) do not go with")
message("the misuses of the package fail with messages that name them")

# The README's CMake example, as a project's CMakeLists.txt would hold it.
file(READ "${README}" readme)
set(lead_in "A project that converts its resource files writes:")
if(NOT readme MATCHES "${lead_in}\n\n```cmake\n([^`]+)```")
  message(FATAL_ERROR "${README} no longer holds a cmake block after \"${lead_in}\"")
endif()
set(step "the README's CMake example")
set(folder "${SCRATCH}/cmake example")
file(WRITE "${folder}/CMakeLists.txt" "cmake_minimum_required(VERSION 3.25)
project(readme_example LANGUAGES NONE)
${CMAKE_MATCH_1}file(WRITE \${CMAKE_CURRENT_BINARY_DIR}/converted.txt \"\${converted}\")
")
file(WRITE "${folder}/screens.mrv" "${good_input}")
file(WRITE "${folder}/ui/menus.mrv" "${good_input}")
run("${step}: configuring it" "${CMAKE_COMMAND}" -S "${folder}" -B "${folder}/build"
  "-DCMAKE_PREFIX_PATH=${prefix}")
run("${step}: building it" "${CMAKE_COMMAND}" --build "${folder}/build")
set(expected_en "<0000> Welcome to \\em{Tessary}!\n<0001> English only\n<0002> hat\n")
expect_contents("${folder}/build/screens.txt" "${expected_en}")
expect_contents("${folder}/build/ui/menus.txt" "${expected_en}")
expect_contents("${folder}/build/converted.txt"
  "${folder}/build/screens.txt;${folder}/build/ui/menus.txt")
message("the README's CMake example converts both inputs and lists them")

# The README's rule, as a user's Makefile would hold it.
set(lead_in "`.DELETE_ON_ERROR` makes make delete the target of a failed recipe:")
if(NOT readme MATCHES "${lead_in}\n\n```make\n([^`]+)```")
  message(FATAL_ERROR "${README} no longer holds a make block after \"${lead_in}\"")
endif()
set(rule "${CMAKE_MATCH_1}")

find_program(MAKE NAMES gmake make REQUIRED)
set(ENV{PATH} "${prefix}/bin:$ENV{PATH}")
set(folder "${SCRATCH}/make rule")
set(make "${MAKE}" -C "${folder}" screens.txt)
file(WRITE "${folder}/Makefile" "${rule}")

set(step "the README's make rule, first run")
file(WRITE "${folder}/screens.mrv" "${good_input}")
run("${step}" ${make})
expect_contents("${folder}/screens.txt" "${expected_plain}")

edit_input("${folder}/screens.mrv" "${good_input}${bad_tail}")
foreach(attempt first second)
  set(step "the README's make rule, ${attempt} run on the bad input")
  expect_failed_build(${make})
  if(EXISTS "${folder}/screens.txt")
    message(FATAL_ERROR "${step} left screens.txt")
  endif()
endforeach()

set(step "the README's make rule, run on the mended input")
edit_input("${folder}/screens.mrv" "${good_input}${bad_tail}#endif\n")
run("${step}" ${make})
expect_contents("${folder}/screens.txt" "${expected_plain}<0003> Other\n")
message("the README's make rule converts, fails on the bad input twice, and recovers")
