# Hardening of the programs that ship, as a Debian package built with
# DEB_BUILD_MAINT_OPTIONS=hardening=+all would have them (dpkg-buildflags):
#
#   compile  -fstack-protector-strong   canaries in functions with arrays
#            -fstack-clash-protection   probes each page of a large stack frame
#            -fcf-protection            indirect-branch and return tracking (CET)
#            -D_FORTIFY_SOURCE=2        checked memcpy, read, snprintf, ...
#            -Wformat -Werror=format-security
#   link     -z relro -z now            relocations made read-only at start-up
#            PIE                        the program loads at a random address
#
# Included from the top-level CMakeLists.txt before any target, so every
# target of the tree gets them. On by default, so the release preset, `make
# install` and `make package` are hardened; the sanitizer builds (the asan
# preset, the fuzz targets) turn it off: their instrumentation checks more,
# and it does not intercept every checked call that _FORTIFY_SOURCE makes.
# bench/README.md has what the flags cost.
if(TESSARY_FUZZ)
  set(tessary_hardening_default OFF)
else()
  set(tessary_hardening_default ON)
endif()
option(TESSARY_HARDENING "Build with the hardening flags of a Debian package"
  ${tessary_hardening_default})
if(NOT TESSARY_HARDENING)
  return()
endif()

include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
# CMake compiles the static libraries -fPIC, as if for a shared object whose
# functions another library could replace, which the compiler then may not
# inline nor call directly. They only ever go into these programs, where
# nothing is replaced: without this, the lexer's first stage (BM_Classify)
# calls a helper it otherwise inlines and runs 22% more instructions.
add_compile_options(-fno-semantic-interposition)

add_compile_options(-fstack-protector-strong -fstack-clash-protection -fcf-protection
  -Wformat -Werror=format-security)
# glibc checks only optimised code and warns at -O0, so a Debug build goes
# without.
add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
add_link_options(LINKER:-z,relro LINKER:-z,now)
