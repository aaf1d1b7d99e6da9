# Installs a build tree into a scratch folder, or unpacks the Debian package,
# and checks what a user gets.
#
#   cmake -DBUILD_DIR=<build tree> -DSOURCE_DIR=<repository> -DSCRATCH=<dir>
#         -DVERSION=<version> [-DSTRIP=ON] [-DUMASK=<mask>]
#         -P check_install.cmake
#   cmake -DDEB=<tessary_*.deb> -DSOURCE_DIR=<repository> -DSCRATCH=<dir>
#         -P check_install.cmake
#
# Without DEB the tree is installed with `cmake --install` into a prefix,
# with --strip when STRIP is on, under the umask UMASK when given. With DEB
# the package is unpacked with `dpkg -x`, as a user's machine would install
# it, and /usr inside it is the prefix; it must hold nothing outside /usr.
#
# Either way the prefix must hold exactly the layout of cmake/Install.cmake
# (the package with Debian's own documents and its manual pages compressed);
# every folder and file must be readable by everyone, and only the programs
# executable; stripped programs (STRIP, and the package) keep no .comment,
# .note or symbol table; the installed lexbridge must print its version; the
# installed programs must pass debian/tests/sample, the package's own test
# (the sample converted as expected, the installed tables byte for byte what
# the installed cpgen writes now, which catches tables left over from an
# older cpgen), and the installed CMake package debian/tests/cmake-package
# (a project that enables no language converts the sample with it); and man must read the installed pages (skipped, with a note,
# where man is missing).
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR OR NOT SCRATCH OR (NOT DEB AND (NOT BUILD_DIR OR NOT VERSION)))
  message(FATAL_ERROR "usage: cmake -DBUILD_DIR=<dir> -DSOURCE_DIR=<dir> -DSCRATCH=<dir> "
    "-DVERSION=<version> [-DSTRIP=ON] [-DUMASK=<mask>] -P check_install.cmake\n"
    "   or: cmake -DDEB=<file> -DSOURCE_DIR=<dir> -DSCRATCH=<dir> -P check_install.cmake")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/run_step.cmake)

file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
set(tables cp932.dat cp936.dat cp949.dat)
set(pages lexbridge.1 cpgen.1)
set(expected bin/cpgen bin/lexbridge)
foreach(table IN LISTS tables)
  list(APPEND expected share/tessary/${table})
endforeach()

if(DEB)
  run("dpkg-deb --field" dpkg-deb --field "${DEB}" Version)
  string(STRIP "${run_output}" VERSION)
  run("dpkg -x" dpkg -x "${DEB}" "${SCRATCH}/root")
  set(prefix "${SCRATCH}/root/usr")
  set(checked "the package ${DEB}")
  set(stripped ON)
  list(APPEND expected
    share/doc/tessary/README.md.gz
    share/doc/tessary/changelog.gz
    share/doc/tessary/copyright
    share/lintian/overrides/tessary)
  foreach(page IN LISTS pages)
    list(APPEND expected share/man/man1/${page}.gz)
  endforeach()
  file(GLOB_RECURSE everything LIST_DIRECTORIES false RELATIVE "${SCRATCH}/root" "${SCRATCH}/root/*")
  list(FILTER everything EXCLUDE REGEX "^usr/")
  if(everything)
    message(FATAL_ERROR "${checked} holds files outside /usr: ${everything}")
  endif()
else()
  set(prefix "${SCRATCH}/prefix")
  set(checked "the install into ${prefix}")
  set(stripped ${STRIP})
  set(install "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}")
  if(STRIP)
    list(APPEND install --strip)
    string(APPEND checked ", stripped")
  endif()
  if(UMASK)
    list(PREPEND install sh -c "umask ${UMASK} && exec \"$@\"" sh)
    string(APPEND checked ", under umask ${UMASK}")
  endif()
  run("cmake --install" ${install})
  list(APPEND expected share/doc/tessary/README.md)
  foreach(page IN LISTS pages)
    list(APPEND expected share/man/man1/${page})
  endforeach()
endif()

foreach(file TessaryConfig.cmake TessaryConfigVersion.cmake TessaryConvert.cmake
    tessary_filter.cmake)
  list(APPEND expected lib/cmake/Tessary/${file})
endforeach()

file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${prefix}" "${prefix}/*")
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

# Modes: folders (the prefix among them) and programs rwxr-xr-x, every other
# file rw-r--r--.
file(GLOB_RECURSE folders LIST_DIRECTORIES true RELATIVE "${prefix}" "${prefix}/*")
list(REMOVE_ITEM folders ${installed})
list(APPEND folders .)
foreach(path IN LISTS folders installed)
  if(path IN_LIST folders OR path MATCHES "^bin/")
    set(wanted 755)
  else()
    set(wanted 644)
  endif()
  run("stat" stat -c %a "${prefix}/${path}")
  string(STRIP "${run_output}" mode)
  if(NOT mode STREQUAL wanted)
    if(path STREQUAL ".")
      set(path "The prefix")
    endif()
    message(FATAL_ERROR "${path} in ${checked} has mode ${mode}, not ${wanted}")
  endif()
endforeach()

if(stripped)
  find_program(READELF readelf REQUIRED)
  foreach(program lexbridge cpgen)
    run("readelf -S" "${READELF}" -W -S "${prefix}/bin/${program}")
    foreach(section .comment .note .symtab)
      string(REPLACE "." "\\." pattern "${section}")
      if(run_output MATCHES " ${pattern} ")
        message(FATAL_ERROR "bin/${program} in ${checked} still has the section ${section}")
      endif()
    endforeach()
  endforeach()
endif()

run("installed lexbridge --version" "${prefix}/bin/lexbridge" --version)
string(REPLACE "." "\\." version_pattern "${VERSION}")
if(NOT run_output MATCHES "^  Lexbridge ${version_pattern}: ")
  message(FATAL_ERROR "installed lexbridge --version does not name ${VERSION}:\n${run_output}")
endif()

foreach(test sample cmake-package)
  file(MAKE_DIRECTORY "${SCRATCH}/${test}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env "TESSARY_PREFIX=${prefix}" "AUTOPKGTEST_TMP=${SCRATCH}/${test}"
      sh debian/tests/${test}
    WORKING_DIRECTORY "${SOURCE_DIR}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "debian/tests/${test} fails on ${checked}:\n${errors}")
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
    file(GLOB path "${prefix}/share/man/man1/${page}*")
    execute_process(
      COMMAND "${MAN}" -l "${path}"
      RESULT_VARIABLE status
      OUTPUT_VARIABLE text
      ERROR_VARIABLE errors)
    if(NOT status EQUAL 0 OR NOT errors STREQUAL ""
        OR NOT text MATCHES "\nNAME\n +${program} - [^\n]+\n.*\nSYNOPSIS\n +${program} ")
      message(FATAL_ERROR "man -l cannot read the installed ${path} (status ${status}):\n"
        "${errors}${text}")
    endif()
  endforeach()
else()
  message("man is not installed: the installed pages were not read")
endif()
message("${checked} holds the expected files, and they work")
