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
# A packager's flags come first: each of these is added only where the
# packager's CXXFLAGS (or LDFLAGS, for the link) say nothing of its kind, so
# `CXXFLAGS="-O2 -D_FORTIFY_SOURCE=3"` keeps level 3 and gets the rest, a
# Debian build (debian/rules, with every flag from dpkg-buildflags) gets
# nothing twice, and `-fno-stack-protector` stays as the packager wrote it.
#
# Included from the top-level CMakeLists.txt before any target, so every
# target of the tree gets them. On by default, so the release preset and
# `make install` are hardened; the sanitizer builds (the asan preset, the
# fuzz targets) turn it off: their instrumentation checks more, and it does
# not intercept every checked call that _FORTIFY_SOURCE makes.
# bench/README.md has what the flags cost; cmake/check_hardening.cmake tests
# which flags a build gets.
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

# What the packager gave: the flags CMake took from CXXFLAGS and LDFLAGS (or
# from -DCMAKE_CXX_FLAGS=...), and those of the build type.
string(TOUPPER "${CMAKE_BUILD_TYPE}" tessary_build_type)
set(tessary_packager_compile_flags
  "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${tessary_build_type}}")
set(tessary_packager_link_flags
  "${CMAKE_EXE_LINKER_FLAGS} ${CMAKE_EXE_LINKER_FLAGS_${tessary_build_type}}")

# Adds the compile (COMPILE) or link (LINK) options that follow `pattern`,
# unless the packager's flags of that step already match the pattern.
function(tessary_harden step pattern)
  if(step STREQUAL "COMPILE")
    set(given "${tessary_packager_compile_flags}")
  else()
    set(given "${tessary_packager_link_flags}")
  endif()
  if(given MATCHES "${pattern}")
    return()
  endif()
  if(step STREQUAL "COMPILE")
    add_compile_options(${ARGN})
  else()
    add_link_options(${ARGN})
  endif()
endfunction()

tessary_harden(COMPILE "-f(no-)?stack-protector" -fstack-protector-strong)
# mingw-w64's GCC 12 crashes on stack clash protection, and its PE linker
# has no -z options; its stack protector and checked calls live in libssp.
if(MINGW)
  # A library, not an option: it must follow the objects on the link line.
  if(NOT tessary_packager_link_flags MATCHES "-lssp")
    link_libraries(ssp)
  endif()
else()
  tessary_harden(COMPILE "-f(no-)?stack-clash-protection" -fstack-clash-protection)
endif()
tessary_harden(COMPILE "-f(no-)?cf-protection" -fcf-protection)
tessary_harden(COMPILE "-W(no-)?(error=)?format" -Wformat -Werror=format-security)
# glibc checks only optimised code and warns at -O0, so a Debug build goes
# without.
tessary_harden(COMPILE "_FORTIFY_SOURCE" $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
if(NOT MINGW)
  tessary_harden(LINK "z[ ,]?(no)?relro" LINKER:-z,relro)
  tessary_harden(LINK "z[ ,]?(now|lazy)" LINKER:-z,now)
endif()

if(NOT "${tessary_packager_compile_flags} ${tessary_packager_link_flags}"
    MATCHES "-f(no-)?(pie|PIE|pic|PIC)|(^| )-(no-)?pie")
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()
