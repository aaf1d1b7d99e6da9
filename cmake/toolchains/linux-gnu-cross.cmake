# What the Debian cross toolchains have in common: the GNU triplet's
# compiler (crossbuild-essential-<arch>), the target's libraries and headers
# under /usr/<triplet>, and qemu-user to run what is built, with the same
# folder as its root for the dynamic loader and the libraries. The loader
# would also take the libraries that the machine's own cache lists, which
# holds the target's libc once libc6:<arch> is installed (as a package build
# needs): a loader and a libc of two builds abort at start-up, so the path to
# the folder's own comes first. Included by a
# file per architecture that sets TESSARY_CROSS_TRIPLET, TESSARY_CROSS_PROCESSOR
# and TESSARY_CROSS_QEMU.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${TESSARY_CROSS_PROCESSOR})
set(CMAKE_CXX_COMPILER ${TESSARY_CROSS_TRIPLET}-g++)
set(CMAKE_STRIP ${TESSARY_CROSS_TRIPLET}-strip)

set(tessary_cross_root /usr/${TESSARY_CROSS_TRIPLET})
set(CMAKE_CROSSCOMPILING_EMULATOR ${TESSARY_CROSS_QEMU} -L ${tessary_cross_root}
  -E LD_LIBRARY_PATH=${tessary_cross_root}/lib)

# Libraries and packages (GoogleTest, when the tests are built) come from the
# target's multiarch folders; programs are the build machine's own.
set(CMAKE_LIBRARY_ARCHITECTURE ${TESSARY_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH ${tessary_cross_root})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
