# Which cpgen writes the tables that the build installs. It must run on the
# build machine:
#
#   a native build          the cpgen just built;
#   a cross build with      the cpgen just built, run through
#   an emulator             CMAKE_CROSSCOMPILING_EMULATOR (qemu-user, wine);
#   a cross build without   a cpgen for the build machine: the one named by
#   one (Debian's)          TESSARY_HOST_CPGEN, else one built here from the
#                           same sources with the build machine's compiler.
#
# The tables are written byte by byte from data compiled into the program,
# so every cpgen of these sources writes the same bytes on any machine; the
# cross checks (tests/cross/check_cross.sh) compare them.
#
# Sets TESSARY_TABLE_WRITER (the command, before the folder argument),
# TESSARY_TABLE_WRITER_DEPENDS and TESSARY_TABLE_WRITER_WHAT (for the
# build's message). Included by Install.cmake once the cpgen target exists.
set(TESSARY_HOST_CPGEN "" CACHE FILEPATH
  "A cpgen that runs on the build machine, for the tables of a cross build without an emulator")

if(NOT CMAKE_CROSSCOMPILING OR CMAKE_CROSSCOMPILING_EMULATOR)
  # A target name as the command: CMake runs the built program, through the
  # target's emulator (CROSSCOMPILING_EMULATOR, from the variable) if any.
  set(TESSARY_TABLE_WRITER cpgen)
  set(TESSARY_TABLE_WRITER_DEPENDS cpgen)
  if(CMAKE_CROSSCOMPILING)
    list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " emulator)
    set(TESSARY_TABLE_WRITER_WHAT "the built cpgen, run by ${emulator}")
  else()
    set(TESSARY_TABLE_WRITER_WHAT "the built cpgen")
  endif()
  return()
endif()

if(TESSARY_HOST_CPGEN)
  if(NOT EXISTS "${TESSARY_HOST_CPGEN}")
    message(FATAL_ERROR "TESSARY_HOST_CPGEN names ${TESSARY_HOST_CPGEN}, which does not exist")
  endif()
  set(TESSARY_TABLE_WRITER ${TESSARY_HOST_CPGEN})
  set(TESSARY_TABLE_WRITER_DEPENDS ${TESSARY_HOST_CPGEN})
  set(TESSARY_TABLE_WRITER_WHAT "${TESSARY_HOST_CPGEN} (TESSARY_HOST_CPGEN)")
  return()
endif()

# The build machine's compiler: the ordinary names on PATH, never in the
# target's root.
find_program(TESSARY_HOST_CXX NAMES c++ g++ clang++ NO_CMAKE_FIND_ROOT_PATH
  DOC "The build machine's C++ compiler, for the cpgen that writes the tables of a cross build")
if(NOT TESSARY_HOST_CXX OR NOT EXISTS "${TESSARY_HOST_CXX}")
  message(FATAL_ERROR "This cross build has no CMAKE_CROSSCOMPILING_EMULATOR, so the "
    "cpgen it builds cannot write the code page tables here, and no C++ compiler for this "
    "machine (c++, g++ or clang++) was found to build one that can "
    "(TESSARY_HOST_CXX is \"${TESSARY_HOST_CXX}\"). Set CMAKE_CROSSCOMPILING_EMULATOR "
    "(for example in the toolchain file), install a native compiler or give its full path "
    "with -DTESSARY_HOST_CXX=<compiler>, or name a cpgen that runs here with "
    "-DTESSARY_HOST_CPGEN=<path>.")
endif()

# The same sources, configured for the build machine without the tests and
# without the target's flags: the environment's CXXFLAGS and LDFLAGS (a
# Debian build exports the target's) and a toolchain file given to CMake
# through the environment are the target's, not this machine's.
include(ExternalProject)
set(host_dir ${PROJECT_BINARY_DIR}/host-cpgen)
set(host_cpgen ${host_dir}/build/codepages/cpgen)
ExternalProject_Add(tessary_host_cpgen
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  PREFIX ${host_dir}
  BINARY_DIR ${host_dir}/build
  CONFIGURE_COMMAND ${CMAKE_COMMAND} -E env --unset=CXXFLAGS --unset=LDFLAGS --unset=CPPFLAGS
      --unset=CXX --unset=CMAKE_TOOLCHAIN_FILE
    ${CMAKE_COMMAND} -S <SOURCE_DIR> -B <BINARY_DIR> -G ${CMAKE_GENERATOR}
      -DCMAKE_CXX_COMPILER=${TESSARY_HOST_CXX} -DCMAKE_BUILD_TYPE=Release
      -DTESSARY_TESTS=OFF -DTESSARY_BENCH=OFF -DTESSARY_HARDENING=OFF
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target cpgen
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${host_cpgen}
  INSTALL_COMMAND ""
  USES_TERMINAL_BUILD ON)
set(TESSARY_TABLE_WRITER ${host_cpgen})
set(TESSARY_TABLE_WRITER_DEPENDS tessary_host_cpgen ${host_cpgen})
set(TESSARY_TABLE_WRITER_WHAT "a cpgen built for this machine (${TESSARY_HOST_CXX})")
