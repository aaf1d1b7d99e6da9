# Prints the emulator that a toolchain file sets, as one line of words:
#   cmake -DTOOLCHAIN=<file> -P emulator.cmake
include(${TOOLCHAIN})
list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " words)
message("${words}")
