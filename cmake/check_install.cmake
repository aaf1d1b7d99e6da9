# Installs a build tree into a scratch folder and checks what a user gets.
#
#   cmake -DBUILD_DIR=<build tree> -DSOURCE_DIR=<repository> -DSCRATCH=<dir>
#         -DVERSION=<version> -DLIBDIR=<libdir> [-DCPACK=<cpack>] -P check_install.cmake
#
# Without CPACK the tree is installed with `cmake --install` into a prefix.
# With CPACK the Debian package is built from the tree into the scratch
# folder (never where `make package` writes it) and unpacked with `dpkg -x`,
# as a user's machine would install it, and /usr inside it is the prefix;
# without dpkg the script prints the line that the test's
# SKIP_REGULAR_EXPRESSION turns into a skipped test.
#
# Either way the prefix must hold exactly the layout of Install.cmake, with
# the manual pages and the changelog compressed reproducibly (gzip -9n); the
# installed lexbridge must print its version and convert the shipped sample
# as examples/sample-demo.out shows; the installed tables must be byte for
# byte what the installed cpgen writes now, which catches tables left over
# from an older cpgen; and man must read the installed pages (skipped, with a
# note, where man is missing).
if(NOT BUILD_DIR OR NOT SOURCE_DIR OR NOT SCRATCH OR NOT VERSION OR NOT LIBDIR)
  message(FATAL_ERROR "usage: cmake -DBUILD_DIR=<dir> -DSOURCE_DIR=<dir> -DSCRATCH=<dir> "
    "-DVERSION=<version> -DLIBDIR=<libdir> [-DCPACK=<cpack>] -P check_install.cmake")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/run_step.cmake)

file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
if(CPACK)
  find_program(DPKG dpkg)
  if(NOT DPKG)
    message("dpkg is not installed: package not checked")
    return()
  endif()
  run("cpack" "${CPACK}" --config "${BUILD_DIR}/CPackConfig.cmake" -B "${SCRATCH}/cpack")
  file(GLOB debs "${SCRATCH}/cpack/tessary_${VERSION}_*.deb")
  list(LENGTH debs count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "cpack wrote ${count} packages tessary_${VERSION}_*.deb: ${debs}")
  endif()
  run("dpkg -x" "${DPKG}" -x "${debs}" "${SCRATCH}/root")
  set(prefix "${SCRATCH}/root/usr")
  set(checked "the package ${debs}")
else()
  set(prefix "${SCRATCH}/prefix")
  run("cmake --install" "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}")
  set(checked "the install into ${prefix}")
endif()

set(tables cp932.dat cp936.dat cp949.dat)
set(pages lexbridge.1 cpgen.1)
set(expected
  bin/cpgen
  bin/lexbridge
  ${LIBDIR}/cmake/Tessary/TessaryConfig.cmake
  ${LIBDIR}/cmake/Tessary/TessaryConfigVersion.cmake
  ${LIBDIR}/cmake/Tessary/TessaryConvert.cmake
  ${LIBDIR}/cmake/Tessary/tessary_filter.cmake
  share/doc/tessary/README.md
  share/doc/tessary/changelog.gz
  share/doc/tessary/copyright)
foreach(page IN LISTS pages)
  list(APPEND expected share/man/man1/${page}.gz)
endforeach()
foreach(table IN LISTS tables)
  list(APPEND expected share/tessary/${table})
endforeach()
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${prefix}" "${prefix}/*")
if(CPACK)
  file(GLOB_RECURSE everything LIST_DIRECTORIES false RELATIVE "${SCRATCH}/root" "${SCRATCH}/root/*")
  list(FILTER everything EXCLUDE REGEX "^usr/")
  if(everything)
    message(FATAL_ERROR "${checked} holds files outside /usr: ${everything}")
  endif()
endif()
set(missing ${expected})
list(REMOVE_ITEM missing ${installed})
set(extra ${installed})
list(REMOVE_ITEM extra ${expected})
if(missing OR extra)
  list(JOIN missing ", " missing)
  list(JOIN extra ", " extra)
  message(FATAL_ERROR "${checked} is not the expected layout:\n"
    "  missing: ${missing}\n  not expected: ${extra}")
endif()

# gzip -9n writes no name and a zero time (bytes 3 to 7), and marks the
# highest level in byte 8, which lintian looks for.
set(compressed share/doc/tessary/changelog.gz)
foreach(page IN LISTS pages)
  list(APPEND compressed share/man/man1/${page}.gz)
endforeach()
foreach(file IN LISTS compressed)
  file(READ "${prefix}/${file}" head LIMIT 9 HEX)
  if(NOT head STREQUAL "1f8b08000000000002")
    message(FATAL_ERROR "${file} in ${checked} is not compressed as gzip -9n would: "
      "its first bytes are ${head}")
  endif()
endforeach()

run("installed lexbridge --version" "${prefix}/bin/lexbridge" --version)
string(REPLACE "." "\\." version_pattern "${VERSION}")
if(NOT run_output MATCHES "^  Lexbridge ${version_pattern}: ")
  message(FATAL_ERROR "installed lexbridge --version does not name ${VERSION}:\n${run_output}")
endif()

run("installed lexbridge -d demo on examples/sample.mrv"
  "${prefix}/bin/lexbridge" -d demo
  INPUT_FILE "${SOURCE_DIR}/examples/sample.mrv"
  OUTPUT_FILE "${SCRATCH}/sample-demo.out")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E compare_files
    "${SOURCE_DIR}/examples/sample-demo.out" "${SCRATCH}/sample-demo.out"
  RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
  message(FATAL_ERROR "the installed lexbridge converts examples/sample.mrv otherwise "
    "than examples/sample-demo.out shows: see ${SCRATCH}/sample-demo.out")
endif()

set(fresh "${SCRATCH}/fresh-tables")
file(MAKE_DIRECTORY "${fresh}")
run("installed cpgen" "${prefix}/bin/cpgen" "${fresh}")
foreach(table IN LISTS tables)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E compare_files
      "${prefix}/share/tessary/${table}" "${fresh}/${table}"
    RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    message(FATAL_ERROR "installed ${table} differs from what the installed cpgen writes")
  endif()
endforeach()

find_program(MAN man)
if(MAN)
  # Plain text at a fixed width, whatever the terminal and locale.
  set(ENV{LC_ALL} C)
  set(ENV{MANWIDTH} 80)
  unset(ENV{MAN_KEEP_FORMATTING})
  foreach(page IN LISTS pages)
    string(REGEX REPLACE "\\.1$" "" program "${page}")
    execute_process(
      COMMAND "${MAN}" -l "${prefix}/share/man/man1/${page}.gz"
      RESULT_VARIABLE status
      OUTPUT_VARIABLE text
      ERROR_VARIABLE errors)
    if(NOT status EQUAL 0 OR NOT errors STREQUAL ""
        OR NOT text MATCHES "\nNAME\n +${program} - [^\n]+\n.*\nSYNOPSIS\n +${program} ")
      message(FATAL_ERROR "man -l cannot read the installed ${page}.gz (status ${status}):\n"
        "${errors}${text}")
    endif()
  endforeach()
else()
  message("man is not installed: the installed pages were not read")
endif()
message("${checked} holds the expected files, and they work")
