# Installs a build tree into a scratch prefix and checks what a user gets.
#
#   cmake -DBUILD_DIR=<build tree> -DPREFIX=<scratch dir> -P check_install.cmake
#
# Every file of the layout in Install.cmake must be there; the installed
# programs must run from the prefix; and the installed tables must be byte for
# byte what the installed cpgen writes now, which catches tables left over
# from an older cpgen.
if(NOT BUILD_DIR OR NOT PREFIX)
  message(FATAL_ERROR "usage: cmake -DBUILD_DIR=<dir> -DPREFIX=<dir> -P check_install.cmake")
endif()

file(REMOVE_RECURSE "${PREFIX}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE status
  OUTPUT_QUIET
  ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (status ${status}):\n${errors}")
endif()

set(tables cp932.dat cp936.dat cp949.dat)
set(expected
  bin/lexbridge
  bin/cpgen
  share/man/man1/lexbridge.1
  share/man/man1/cpgen.1
  share/doc/tessary/README.md
  share/doc/tessary/LICENSE)
foreach(table IN LISTS tables)
  list(APPEND expected share/tessary/${table})
endforeach()
set(missing "")
foreach(file IN LISTS expected)
  if(NOT EXISTS "${PREFIX}/${file}")
    list(APPEND missing "${file}")
  endif()
endforeach()
if(missing)
  list(JOIN missing ", " missing)
  message(FATAL_ERROR "not installed under ${PREFIX}: ${missing}")
endif()

execute_process(
  COMMAND "${PREFIX}/bin/lexbridge" --version
  RESULT_VARIABLE status
  OUTPUT_VARIABLE version)
if(NOT status EQUAL 0 OR NOT version MATCHES "Lexbridge 1\\.45: ")
  message(FATAL_ERROR "installed lexbridge --version: status ${status}, output:\n${version}")
endif()

set(fresh "${PREFIX}/fresh-tables")
file(MAKE_DIRECTORY "${fresh}")
execute_process(
  COMMAND "${PREFIX}/bin/cpgen" "${fresh}"
  RESULT_VARIABLE status
  ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "installed cpgen failed (status ${status}):\n${errors}")
endif()
foreach(table IN LISTS tables)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E compare_files
      "${PREFIX}/share/tessary/${table}" "${fresh}/${table}"
    RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    message(FATAL_ERROR "installed ${table} differs from what the installed cpgen writes")
  endif()
endforeach()
