# Debian arm64, cross-built on another Debian machine and run under qemu-user:
#   cmake -S . -B build/cross-arm64 --toolchain cmake/toolchains/aarch64-linux-gnu.cmake
set(TESSARY_CROSS_TRIPLET aarch64-linux-gnu)
set(TESSARY_CROSS_PROCESSOR aarch64)
set(TESSARY_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
