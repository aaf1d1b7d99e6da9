# Debian s390x (big-endian), cross-built on another Debian machine and run
# under qemu-user:
#   cmake -S . -B build/cross-s390x --toolchain cmake/toolchains/s390x-linux-gnu.cmake
set(TESSARY_CROSS_TRIPLET s390x-linux-gnu)
set(TESSARY_CROSS_PROCESSOR s390x)
set(TESSARY_CROSS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
