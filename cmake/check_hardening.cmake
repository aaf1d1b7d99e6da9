# Checks which hardening flags a build gets beside a packager's own
# (cmake/Hardening.cmake): each case configures the tree afresh in a scratch
# folder with the packager's CXXFLAGS and LDFLAGS of the table below, then
# reads the compile command of one source and the link command of lexbridge,
# and compiles that source, which must give no warning at all (a second
# _FORTIFY_SOURCE would give "redefined"). What a build must get depends on
# the target, which the compiler names (-dumpmachine); a cross build passes
# its toolchain file, which the scratch builds then use too.
#
#   cmake -DSOURCE_DIR=<repository> -DSCRATCH=<dir> -DCXX=<compiler>
#         [-DTOOLCHAIN=<toolchain file>] -P check_hardening.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR OR NOT SCRATCH OR NOT CXX)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<dir> -DSCRATCH=<dir> -DCXX=<compiler> "
    "[-DTOOLCHAIN=<file>] -P check_hardening.cmake")
endif()

set(source converter/input_stream.cc)
set(link_dir converter/CMakeFiles/lexbridge.dir)

# The compile flags of each target, and whether it links an ELF program
# (-z relro, -z now) or a Windows one (the static libssp).
execute_process(COMMAND "${CXX}" -dumpmachine OUTPUT_VARIABLE target
  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(every_target_flag -fstack-clash-protection -fcf-protection -mbranch-protection=standard)
if(target MATCHES "mingw32$")
  set(target_flags "")
  set(elf FALSE)
elseif(target MATCHES "^(x86_64|i[3-6]86)-")
  set(target_flags -fstack-clash-protection -fcf-protection)
  set(elf TRUE)
elseif(target MATCHES "^aarch64-")
  set(target_flags -fstack-clash-protection -mbranch-protection=standard)
  set(elf TRUE)
else()
  set(target_flags -fstack-clash-protection)
  set(elf TRUE)
endif()
set(ours -fstack-protector-strong ${target_flags} -Wformat -Werror=format-security)
list(JOIN target_flags " " target_cxxflags)
set(debian_cxxflags "-g -O2 -fstack-protector-strong -Wformat -Werror=format-security \
${target_cxxflags} -D_FORTIFY_SOURCE=2")
if(TOOLCHAIN)
  set(compiler_args "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}")
else()
  set(compiler_args "-DCMAKE_CXX_COMPILER=${CXX}")
endif()

# Each case: a name, the packager's CXXFLAGS, LDFLAGS, and how many times
# each flag must appear in the compile command ("compile:FLAG=N") or in the
# link command ("link:FLAG=N"); a flag the packager gives counts too.
set(cases
  "none|||compile:-D_FORTIFY_SOURCE=2=1|link:-Wl,-z,relro=1|link:-Wl,-z,now=1"
  "fortify level 3|-O2 -D_FORTIFY_SOURCE=3||compile:-D_FORTIFY_SOURCE=3=1|compile:-D_FORTIFY_SOURCE=2=0|link:-Wl,-z,relro=1|link:-Wl,-z,now=1"
  "dpkg-buildflags|${debian_cxxflags}|-Wl,-z,relro -Wl,-z,now|compile:-D_FORTIFY_SOURCE=2=1|link:-Wl,-z,relro=1|link:-Wl,-z,now=1"
  "packager turns off|-O2 -fno-stack-protector -U_FORTIFY_SOURCE|-Wl,-z,norelro|compile:-fstack-protector-strong=0|compile:-fno-stack-protector=1|compile:-D_FORTIFY_SOURCE=2=0|link:-Wl,-z,relro=0|link:-Wl,-z,norelro=1|link:-Wl,-z,now=1"
)

# Sets `out` to how many words of the command line `line` are `word`.
function(count_words line word out)
  separate_arguments(words UNIX_COMMAND "${line}")
  list(FILTER words INCLUDE REGEX "^${word}$")
  list(LENGTH words n)
  set(${out} ${n} PARENT_SCOPE)
endfunction()

set(failures "")
set(index 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(POP_FRONT fields name cxxflags ldflags)
  set(expectations "")
  # A Windows link has no -z steps: the packager gives none (the linker
  # would reject them), and the build adds none.
  foreach(expectation IN LISTS fields)
    if(NOT elf AND expectation MATCHES "^link:-Wl,-z,")
      string(REGEX REPLACE "=[0-9]+$" "=0" expectation "${expectation}")
    endif()
    list(APPEND expectations "${expectation}")
  endforeach()
  # Every case expects each of the target's flags once, unless it says
  # otherwise, and none of another target's.
  foreach(flag IN LISTS ours)
    if(NOT case MATCHES "compile:${flag}=")
      list(APPEND expectations "compile:${flag}=1")
    endif()
  endforeach()
  foreach(flag IN LISTS every_target_flag)
    if(NOT flag IN_LIST target_flags)
      list(APPEND expectations "compile:${flag}=0")
    endif()
  endforeach()
  if(elf)
    list(APPEND expectations "link:-l:libssp.a=0")
  else()
    list(APPEND expectations "link:-l:libssp.a=1")
  endif()

  if(NOT elf)
    string(REGEX REPLACE "-Wl,-z,[a-z]+" "" ldflags "${ldflags}")
    string(STRIP "${ldflags}" ldflags)
  endif()

  math(EXPR index "${index} + 1")
  set(build "${SCRATCH}/${index}")
  file(REMOVE_RECURSE "${build}")
  set(env --unset=CXXFLAGS --unset=LDFLAGS)
  if(NOT cxxflags STREQUAL "")
    list(APPEND env "CXXFLAGS=${cxxflags}")
  endif()
  if(NOT ldflags STREQUAL "")
    list(APPEND env "LDFLAGS=${ldflags}")
  endif()
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env ${env}
      "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${build}" -G "Unix Makefiles"
        ${compiler_args} -DCMAKE_BUILD_TYPE=Release
        -DTESSARY_TESTS=OFF -DTESSARY_BENCH=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "case \"${name}\": configuring failed (status ${status}):\n${output}")
  endif()

  file(READ "${build}/compile_commands.json" commands)
  string(JSON count LENGTH "${commands}")
  math(EXPR last "${count} - 1")
  set(compile "")
  foreach(i RANGE ${last})
    string(JSON file GET "${commands}" ${i} file)
    if(file MATCHES "/${source}$")
      string(JSON compile GET "${commands}" ${i} command)
      string(JSON directory GET "${commands}" ${i} directory)
    endif()
  endforeach()
  if(compile STREQUAL "")
    message(FATAL_ERROR "case \"${name}\": ${build}/compile_commands.json has no ${source}")
  endif()
  # The link command, with the files of objects and libraries that a
  # Windows link reads its arguments from.
  file(READ "${build}/${link_dir}/link.txt" link)
  file(GLOB response_files "${build}/${link_dir}/*.rsp")
  foreach(response_file IN LISTS response_files)
    file(READ "${response_file}" more)
    string(APPEND link " ${more}")
  endforeach()

  foreach(expectation IN LISTS expectations)
    string(REGEX MATCH "^(compile|link):(.*)=([0-9]+)$" _ "${expectation}")
    set(step ${CMAKE_MATCH_1})
    set(flag ${CMAKE_MATCH_2})
    set(wanted ${CMAKE_MATCH_3})
    count_words("${${step}}" "${flag}" got)
    if(NOT got EQUAL wanted)
      string(APPEND failures "case \"${name}\": ${flag} is ${got} times in the ${step} command, "
        "not ${wanted}:\n  ${${step}}\n")
    endif()
  endforeach()

  execute_process(COMMAND sh -c "${compile}" WORKING_DIRECTORY "${directory}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0 OR NOT output STREQUAL "")
    string(APPEND failures "case \"${name}\": compiling ${source} "
      "(status ${status}) printed:\n${output}")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
list(LENGTH cases count)
message("the ${count} cases of packager flags get the expected hardening flags for ${target}")
