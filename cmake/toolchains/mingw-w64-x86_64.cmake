# Cross-builds Windows x86-64 programs with Debian's mingw-w64 (the posix
# thread model, which std::thread needs) and runs them under wine: the
# tests, and the table step of the build, go through the emulator below.
#
#   cmake --preset mingw      (or -DCMAKE_TOOLCHAIN_FILE=this file)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(tessary_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${tessary_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${tessary_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${tessary_mingw}-windres)
set(CMAKE_AR ${tessary_mingw}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${tessary_mingw}-gcc-ranlib-posix CACHE FILEPATH "")
set(CMAKE_STRIP ${tessary_mingw}-strip CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${tessary_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs run alone: the C++ runtime, libgcc and winpthread are linked
# in, so no DLL of the compiler has to lie beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# wine64 with a prefix of the build's own (wine-run.sh), so that a clean
# clone needs no set-up and nothing outside the build folder is touched.
set(CMAKE_CROSSCOMPILING_EMULATOR
  ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${CMAKE_BINARY_DIR}/wine-prefix)
